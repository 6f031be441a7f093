#include "session/session_state.h"
#include "support/project_columns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

TEST(SessionState, StartsEmptyWithFullProjectTable) {
    const SessionState state;
    EXPECT_EQ(state.token(), "");
    EXPECT_EQ(state.user_name(), "");
    EXPECT_EQ(state.max_numbers.load(), 0);
    EXPECT_EQ(state.always_on_top, 0);
    EXPECT_EQ(state.list_lowered, 0);
    EXPECT_EQ(state.client_version, "");
    EXPECT_EQ(state.matcher.match_count(), 0);

    const ProjectTable& projects = state.projects;
    ASSERT_EQ(projects.size(), 10000u);
    for (std::size_t i = 0; i < projects.size(); ++i) {
        ASSERT_EQ(projects.row_number(i), 0) << i;
        ASSERT_TRUE(projects.name(i).empty() && projects.id(i).empty() && projects.price(i).empty()) << i;
    }
}

TEST(SessionState, ResizeDiscardsContents) {
    ProjectTable table(1);
    ASSERT_TRUE(table.append("x", "7", "1.5"));
    EXPECT_EQ(test::row_numbers(table), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(test::names(table), (std::vector<std::string>{"", "x"}));
    table.resize(3);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(test::row_numbers(table), std::vector<std::int32_t>(3, 0));
    EXPECT_EQ(test::names(table), std::vector<std::string>(3));
    EXPECT_EQ(test::prices(table), std::vector<std::string>(3));
}

TEST(SessionState, SecondLoginReplacesBothTexts) {
    SessionState state;
    state.set_login("0123456789abcdef0123456789abcdef", "first");
    state.set_login("fedcba9876543210fedcba9876543210", "second");
    EXPECT_EQ(state.token(), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(state.user_name(), "second");
    const LoginTexts login = state.login();
    EXPECT_EQ(login.token, state.token());
    EXPECT_EQ(login.user_name, "second");
}

// Readers on several threads while the window thread logs in again and again: every read is
// a whole text of one of the logins (long texts, so they live on the heap and a read of a
// released one would show under the sanitizers), and a pair read together always matches.
TEST(SessionState, ConcurrentReadsDuringReplacement) {
    SessionState state;
    const std::string tokens[2] = {std::string(32, 'a'), std::string(32, 'b')};
    const std::string names[2] = {std::string(40, 'x'), std::string(50, 'y')};
    // Done before the readers start, since they would count the empty initial texts as bad.
    state.set_login(tokens[0], names[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // A login may fall between these two calls, so each text is judged alone; only
                // login() must match as a pair.
                const std::string token = state.token();
                const std::string name = state.user_name();
                const LoginTexts login = state.login();
                const bool pair_matches = (login.token == tokens[0] && login.user_name == names[0]) ||
                                          (login.token == tokens[1] && login.user_name == names[1]);
                if ((token != tokens[0] && token != tokens[1]) || (name != names[0] && name != names[1]) ||
                    !pair_matches)
                    ++bad_reads;
                state.max_numbers.fetch_add(1);
                ++reads;
            }
        });
    // The last pass has i = 19999, an odd number, so login 1 is the one left for the checks at the
    // end.
    for (int i = 0; i < 20000; ++i) state.set_login(tokens[i % 2], names[i % 2]);
    while (reads.load() < 1000) std::this_thread::yield();
    stop = true;
    // A reader raises the two counters one after the other, so they are sure to agree only once
    // all readers have ended.
    for (auto& t : readers) t.join();

    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(state.max_numbers.load(), reads.load());
    EXPECT_EQ(state.token(), tokens[1]);
    EXPECT_EQ(state.user_name(), names[1]);
}

}  // namespace
}  // namespace quorvel
