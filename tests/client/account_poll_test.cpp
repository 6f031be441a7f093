// The account-status poll: max_numbers from the points, the four status-bar texts against
// quorvel-sim and with the service down, and the scheduler that keeps ticks from piling up.
#include "client/account_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "http/charset.h"
#include "http/endpoints.h"
#include "sim_process.h"

namespace quorvel {
namespace {

using test::SimProcess;

struct BaseAddressGuard {
    std::string service = service_base(), update = update_base();
    ~BaseAddressGuard() { set_base_addresses(service, update); }
};

TEST(AccountPoll, MaxNumbersIsTheWholeTenthOfThePointsAtLeastFive) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"49", 5},      {"73", 7},        {"120", 12},   {"59", 5},  {"60", 6},
        {"", 5},        {"abc", 5},       {"0", 5},      {"-300", 5},
        {"129.9", 12},  // leading integer only
        {"88分"_gbk, 8}, {"1234567", 123456},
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
    const std::string token = endpoints::login(name, "pw");
    ASSERT_EQ(token.size(), 32u);
    SessionState state;
    state.set_login(token, name);

    auto status = account_poll(state);
    ASSERT_TRUE(status);
    const std::array<std::string, 4> expected{"账号:张三"_gbk, "码币:33.5"_gbk, "积分:120"_gbk,
                                              "最大获取号码数量:12"_gbk};
    EXPECT_EQ(status->texts, expected);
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
    EXPECT_EQ(status->texts[2], "积分:49"_gbk);
    EXPECT_EQ(status->texts[3], "最大获取号码数量:5"_gbk);

    // Service down: empty answers show the bare labels, and 5.
    ASSERT_TRUE(sim.configure("points=730"));
    ASSERT_TRUE(account_poll(state));
    ASSERT_EQ(state.max_numbers.load(), 73);
    sim.stop();
    status = account_poll(state);
    ASSERT_TRUE(status);
    const std::array<std::string, 4> down{"账号:张三"_gbk, "码币:"_gbk, "积分:"_gbk, "最大获取号码数量:5"_gbk};
    EXPECT_EQ(status->texts, down);
    EXPECT_EQ(state.max_numbers.load(), 5);
}

TEST(AccountPoll, StoppedPollLeavesStateAndStatusBarAlone) {
    SimProcess sim({"--fault", "slow:5000@/jf.html"});
    ASSERT_TRUE(sim.running());
    BaseAddressGuard guard;
    set_base_addresses(sim.base_url(), sim.base_url());
    SessionState state;
    state.set_login(endpoints::login("demo", "demo123"), "demo");
    state.max_numbers = 9;

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the balance request is in flight
        stop = true;
    });
    const auto status = account_poll(state, &stop);
    stopper.join();
    EXPECT_FALSE(status);
    EXPECT_EQ(state.max_numbers.load(), 9);
}

TEST(AccountPollScheduler, ATickDuringAPollStartsNone) {
    AccountPollScheduler scheduler;
    EXPECT_TRUE(scheduler.try_begin());
    EXPECT_TRUE(scheduler.running());
    EXPECT_FALSE(scheduler.try_begin());
    EXPECT_FALSE(scheduler.try_begin());
    scheduler.end();
    EXPECT_FALSE(scheduler.running());
    EXPECT_TRUE(scheduler.try_begin());
}

TEST(AccountPollScheduler, ConcurrentTicksNeverRunTwoPolls) {
    AccountPollScheduler scheduler;
    std::atomic<int> inside{0}, most{0}, polls{0}, skipped{0};
    std::vector<std::thread> ticks;
    for (int t = 0; t < 8; ++t)
        ticks.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (!scheduler.try_begin()) {
                    ++skipped;
                    std::this_thread::yield();
                    continue;
                }
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));  // the "requests"
                ++polls;
                --inside;
                scheduler.end();
            }
        });
    for (auto& t : ticks) t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(polls.load(), 0);
    EXPECT_GT(skipped.load(), 0);  // ticks did collide, and were turned away
    EXPECT_EQ(polls.load() + skipped.load(), 8 * 200);
}

}  // namespace
}  // namespace quorvel
