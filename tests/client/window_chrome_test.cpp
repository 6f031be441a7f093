// The count box guard and the menu "账号".
#include "client/window_chrome.h"

#include <gtest/gtest.h>

#include "http/endpoints.h"
#include "support/base_address_guard.h"
#include "text/charset.h"

namespace quorvel {
namespace {

// A replacement is returned only when the text does not begin with a positive number: "5abc" is
// kept for its leading 5, while "abc" and "-3" become "1". No value means the box is left alone.
TEST(WindowChrome, CountBoxFallsBackToOne) {
    const std::pair<std::string, bool> cases[] = {
        {"0", true},       {"-3", true},     {"abc", true},
        {"", true},        {"-0", true},     {"1", false},     // "1" itself stays, so setting it does not fire again
        {"500", false},    {"99999", false}, {"5abc", false},  // left as typed
        {"５"_gbk, false},                                     // full-width digits count
    };
    for (const auto& [text, reset] : cases) {
        const auto replacement = count_box_replacement(text);
        EXPECT_EQ(replacement.has_value(), reset) << text;
        if (replacement) {
            EXPECT_EQ(*replacement, "1") << text;
        }
    }
}

TEST(WindowChrome, AccountMenuItemsAndTheirPages) {
    // The base addresses are global to the process; the guard puts them back when the test ends.
    test::BaseAddressGuard restore;
    // The two bases differ, so a page built on the wrong one would not match.
    set_base_addresses("http://127.0.0.1:18999", "http://127.0.0.1:1");
    const std::pair<std::string, std::string> expected[] = {
        {"注册"_gbk, "http://127.0.0.1:18999/zhuce2.html"}, {"登陆"_gbk, ""}, {"充值"_gbk, "http://127.0.0.1:18999/"},
        {"进入官网"_gbk, "http://127.0.0.1:18999/"},        {"退出"_gbk, ""},
    };
    const auto& items = account_menu_items();
    // Must hold before the fixed indexes 1 and 4 are used below. An empty page marks an entry that
    // opens no web page, and those two are told apart by their action.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, expected[i].first) << i;
        EXPECT_EQ(account_menu_page(items[i].action), expected[i].second) << i;
    }
    EXPECT_EQ(items[1].action, AccountMenuAction::open_login);
    EXPECT_EQ(items[4].action, AccountMenuAction::quit);
    EXPECT_EQ(quit_question(), "确定退出?"_gbk);
}

}  // namespace
}  // namespace quorvel
