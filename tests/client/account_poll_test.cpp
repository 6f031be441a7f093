// The account-status poll: max_numbers from the points, the four status-bar texts against
// quorvel-sim and with the service down, and the scheduler that keeps ticks from piling up.
#include "client/account_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/endpoints.h"
#include "support/base_address_guard.h"
#include "support/sim_process.h"
#include "text/charset.h"

namespace quorvel {
namespace {

using test::SimProcess;

using test::BaseAddressGuard;

TEST(AccountPoll, MaxNumbersIsTheWholeTenthOfThePointsAtLeastFive) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"49", 5},
        {"73", 7},
        {"120", 12},
        {"59", 5},
        {"60", 6},
        {"", 5},
        {"abc", 5},
        {"0", 5},
        {"-300", 5},
        {"129.9", 12},  // leading integer only
        {"88分"_gbk, 8},
        {"1234567", 123456},
        {"99999999999", 214748364},  // saturates at the 32-bit range instead of wrapping
    };
    for (const auto& [points, expected] : cases) EXPECT_EQ(max_numbers_for_points(points), expected) << points;
}

TEST(AccountPoll, StatusTextsAgainstTheServiceAndWithTheServiceDown) {
    SimProcess sim({"--account", "张三:pw", "--balance", "33.5", "--points", "120"});
    ASSERT_TRUE(sim.running());
    BaseAddressGuard guard;
    set_base_addresses(sim.base_url(), sim.base_url());
    const std::string name = "张三"_gbk;
    const std::string token = endpoints::login(name, "pw").text;
    ASSERT_EQ(token.size(), 32u);
    SessionState state;
    state.set_login(token, name);

    AccountStatusBoard board;
    EXPECT_EQ(board.texts(), initial_status_texts());
    auto status = account_poll(state);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->reached);
    board.apply(*status);
    const std::array<ShownText, 4> expected{"账号:张三"_gbk, "码币:33.5"_gbk, "积分:120"_gbk,
                                            "最大获取号码数量:12"_gbk};
    EXPECT_EQ(board.texts(), expected);
    EXPECT_TRUE(board.online());
    EXPECT_EQ(state.max_numbers.load(), 12);
    // Balance first, then points. The request log reaches the test through a pipe: wait for
    // the last line before reading it.
    ASSERT_TRUE(sim.wait_for_log("GET /zhjf.html"));
    const auto log = sim.log();
    const auto balance = std::find_if(log.begin(), log.end(), [](auto& l) { return l.find("GET /jf.html") == 0; });
    const auto points = std::find_if(log.begin(), log.end(), [](auto& l) { return l.find("GET /zhjf.html") == 0; });
    ASSERT_NE(balance, log.end());
    ASSERT_NE(points, log.end());
    EXPECT_LT(balance, points);

    ASSERT_TRUE(sim.configure("points=49"));
    status = account_poll(state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status.texts[2], "积分:49"_gbk);
    EXPECT_EQ(status->status.texts[3], "最大获取号码数量:5"_gbk);

    // Service down: the last known figures stay, the account part says it is offline, and
    // the limit is not lowered by a failed exchange.
    ASSERT_TRUE(sim.configure("points=730"));
    status = account_poll(state);
    ASSERT_TRUE(status && status->reached);
    board.apply(*status);
    ASSERT_EQ(state.max_numbers.load(), 73);
    // The points alone lost: offline too, and the limit is not lowered.
    ASSERT_TRUE(sim.configure("fault=drop@/zhjf.html#1"));
    const auto half = account_poll(state);
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->reached);
    EXPECT_EQ(state.max_numbers.load(), 73);
    sim.stop();
    status = account_poll(state);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->reached);
    board.apply(*status);
    const std::array<ShownText, 4> down{"账号:张三(离线)"_gbk, "码币:33.5"_gbk, "积分:730"_gbk,
                                        "最大获取号码数量:73"_gbk};
    EXPECT_EQ(board.texts(), down);
    EXPECT_FALSE(board.online());
    EXPECT_EQ(state.max_numbers.load(), 73);

    // Back again: the figures of the answer, and online.
    ASSERT_TRUE(sim.restart());
    set_base_addresses(sim.base_url(), sim.base_url());
    state.set_login(endpoints::login(name, "pw").text, name);
    status = account_poll(state);
    ASSERT_TRUE(status && status->reached);
    board.apply(*status);
    EXPECT_EQ(board.texts(), expected);
    EXPECT_TRUE(board.online());
}

TEST(AccountPoll, StoppedPollLeavesStateAndStatusBarAlone) {
    SimProcess sim({"--log-arrivals", "--fault", "slow:5000@/jf.html"});
    ASSERT_TRUE(sim.running());
    BaseAddressGuard guard;
    set_base_addresses(sim.base_url(), sim.base_url());
    SessionState state;
    state.set_login(endpoints::login("demo", "demo123").text, "demo");
    state.max_numbers = 9;

    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point stopped_at;
    std::thread stopper([&] {
        // The balance request has come in; its answer is 5 s away.
        EXPECT_TRUE(sim.wait_for_arrival("/jf.html"));
        stopped_at = std::chrono::steady_clock::now();
        stop = true;
    });
    const auto status = account_poll(state, &stop);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_LT(ended - stopped_at, std::chrono::seconds(3)) << "the stop cut the balance request short";
    EXPECT_FALSE(status);
    EXPECT_EQ(state.max_numbers.load(), 9);
}

TEST(AccountPoller, ATickDuringAPollStartsNoneAndTheNextTickAfterItDoes) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int results = 0;
    AccountPoller poller(
        [&](const std::atomic<bool>*) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return release; });
            return std::optional<AccountPollResult>(AccountPollResult{});
        },
        [&](std::optional<AccountPollResult> status) {
            std::lock_guard lock(mutex);
            results += status ? 1 : 0;
            changed.notify_all();
        });
    EXPECT_TRUE(poller.start());
    EXPECT_TRUE(poller.running());
    EXPECT_FALSE(poller.start()) << "a tick while the poll runs";
    EXPECT_FALSE(poller.start());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return results == 1; }));
    }
    // The result is handed over just before the poll counts as ended.
    for (int i = 0; i < 1000 && poller.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(poller.running());
    EXPECT_TRUE(poller.start()) << "the first tick after the poll ended";
}

TEST(AccountPoller, ConcurrentTicksNeverRunTwoPolls) {
    std::atomic<int> inside{0}, most{0}, polls{0}, skipped{0};
    AccountPoller poller(
        [&](const std::atomic<bool>*) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // the "requests"
            ++polls;
            --inside;
            return std::optional<AccountPollResult>();
        },
        [](std::optional<AccountPollResult>) {});
    std::vector<std::thread> ticks;
    std::atomic<int> started{0};
    for (int t = 0; t < 8; ++t)
        ticks.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (poller.start())
                    ++started;
                else
                    ++skipped;
                std::this_thread::yield();
            }
        });
    for (auto& t : ticks) t.join();
    while (poller.running()) std::this_thread::yield();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(polls.load(), 0);
    EXPECT_GT(skipped.load(), 0);  // ticks did collide, and were turned away
    EXPECT_EQ(started.load(), polls.load());
    EXPECT_EQ(started.load() + skipped.load(), 8 * 200);
}

TEST(AccountPoller, StopEndsAPollInFlightWithNoResultAndStartsNoneAfter) {
    std::atomic<bool> in_poll{false};
    std::atomic<int> nothing{0}, something{0};
    auto poller = std::make_unique<AccountPoller>(
        [&](const std::atomic<bool>* stop) {
            in_poll = true;
            while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::optional<AccountPollResult>(AccountPollResult{});
        },
        [&](std::optional<AccountPollResult> status) { ++(status ? something : nothing); });
    ASSERT_TRUE(poller->start());
    while (!in_poll) std::this_thread::yield();
    poller->stop();
    EXPECT_FALSE(poller->start());
    poller.reset();  // joins
    EXPECT_EQ(nothing.load(), 1);
    EXPECT_EQ(something.load(), 0);
}

}  // namespace
}  // namespace quorvel
