/*
 * Checks the region and operator choices, the surcharge they add to a project's price, and the
 * list layout that goes with them. The price cases work on plain strings; the state cases share
 * one session holding two projects, whose lowered flag each selection or click updates. The view
 * that comes back carries what the window has to change, and an optional field without a value
 * leaves that part of the window alone.
 */
#include "client/filters.h"

#include <gtest/gtest.h>

#include "client/catalogue.h"
#include "text/charset.h"

namespace quorvel {
namespace {

TEST(Filters, SelectorItems) {
    const auto& regions = filters::regions();
    ASSERT_EQ(regions.size(), 34u);
    EXPECT_EQ(regions[0], "全国"_gbk);
    EXPECT_EQ(regions[1], "上海"_gbk);
    EXPECT_EQ(regions[31], "黑龙江"_gbk);
    EXPECT_EQ(regions[33], "台湾"_gbk);
    EXPECT_EQ(filters::operators(), (std::vector<std::string>{"全部号"_gbk, "移动号"_gbk, "联通号"_gbk, "电信号"_gbk}));
}

TEST(Filters, ShownPrice) {
    struct Case {
        std::string stored, region, operator_name, shown;
    };
    // The surcharges don't simply add up: a region alone costs 0.5 and an operator alone 0.2, but
    // both together cost 1, so "1" with 上海 and 移动号 gives "2", not 1.7. Only the leading number of
    // a stored text counts: "2.5元" is taken as 2.5 and becomes "2.7".
    const Case cases[] = {
        {"1", "上海"_gbk, "全部号"_gbk, "1.5"},         {"1", "全国"_gbk, "移动号"_gbk, "1.2"},
        {"1", "上海"_gbk, "移动号"_gbk, "2"},           {"1", "全国"_gbk, "全部号"_gbk, "1"},
        {"0.1", "全国"_gbk, "电信号"_gbk, "0.3"},    // not 0.30000000000000004
        {"1.50", "全国"_gbk, "全部号"_gbk, "1.50"},  // neutral choices: the stored text as written
        {"1.50", "黑龙江"_gbk, "全部号"_gbk, "2"},      {"免费"_gbk, "全国"_gbk, "全部号"_gbk, "免费"_gbk},
        {"免费"_gbk, "北京"_gbk, "联通号"_gbk, "1"},  // no leading number counts as 0
        {"2.5元"_gbk, "全国"_gbk, "联通号"_gbk, "2.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filters::shown_price(c.stored, c.region, c.operator_name), c.shown) << c.stored;
    EXPECT_EQ(filters::price_text("1.5"), "单价:1.5码币"_gbk);
}

class FilterState : public ::testing::Test {
protected:
    void SetUp() override {
        // The two literals join into one answer, so row 0 costs 1 and row 1 costs 0.1. A fatal
        // failure in SetUp keeps the test body from running on a half-filled session.
        ASSERT_EQ(catalogue::apply_answer(session, R"("project": "微信", "pid":"11", "jine": "1")"_gbk
                                                   R"("project": "发短信A", "pid":"12", "jine": "0.1")"_gbk),
                  2);
    }
    // Both places used below end at 279 (63 + 216 and 93 + 186): a lowered list loses at the top
    // what it gives up in height.
    static void expect_place(const filters::View& view, int top, int height) {
        const auto place = filters::list_place(view.lowered);
        EXPECT_EQ(place.top, top);
        EXPECT_EQ(place.height, height);
    }
    SessionState session;
};

TEST_F(FilterState, ProjectSelectionSwitchesLayoutAndShowsStoredPrice) {
    auto view = filters::select_project(session, 1);
    EXPECT_EQ(session.list_lowered, 1);
    EXPECT_TRUE(view.lowered);
    expect_place(view, 93, 186);
    EXPECT_EQ(view.send_sms_row_visible, true);
    EXPECT_EQ(view.price_text, "单价:0.1码币"_gbk);

    view = filters::select_project(session, 0);
    EXPECT_EQ(session.list_lowered, 0);
    EXPECT_FALSE(view.lowered);
    expect_place(view, 63, 216);
    EXPECT_EQ(view.send_sms_row_visible, false);
    EXPECT_EQ(view.price_text, "单价:1码币"_gbk);
}

TEST_F(FilterState, FilterClickFlipsLayoutWithoutTouchingTheSendSmsRow) {
    // On: the price text stays as it was.
    auto view = filters::toggle_filter(session, 0);
    EXPECT_EQ(session.list_lowered, 1);
    expect_place(view, 93, 186);
    EXPECT_FALSE(view.send_sms_row_visible.has_value());
    EXPECT_FALSE(view.price_text.has_value());
    // Off: back to the ordinary place and the stored price without surcharge.
    view = filters::toggle_filter(session, 0);
    EXPECT_EQ(session.list_lowered, 0);
    expect_place(view, 63, 216);
    EXPECT_FALSE(view.send_sms_row_visible.has_value());
    EXPECT_EQ(view.price_text, "单价:1码币"_gbk);
    // Off after a send-SMS project lowered the list.
    filters::select_project(session, 1);
    // The selection already set the flag to 1, so this first click switches it off rather than on.
    view = filters::toggle_filter(session, 1);
    EXPECT_FALSE(view.lowered);
    EXPECT_FALSE(view.send_sms_row_visible.has_value());
    EXPECT_EQ(view.price_text, "单价:0.1码币"_gbk);
}

TEST_F(FilterState, WithoutProjectThePriceIsRefusedOrLeftAlone) {
    SessionState empty;  // no catalogue yet: 10000 empty rows, no selector item
    const auto answer = filters::show_price(empty, -1, "上海"_gbk, "全部号"_gbk);
    EXPECT_EQ(answer.refusal, "请先选择项目!"_gbk);
    EXPECT_TRUE(answer.price_text.empty());

    // The first click lowers the list and the second restores it, which is when a stored price
    // would be shown; index -1 has none to show.
    filters::toggle_filter(empty, -1);
    const auto view = filters::toggle_filter(empty, -1);
    EXPECT_EQ(empty.list_lowered, 0);
    EXPECT_FALSE(view.price_text.has_value());

    const auto priced = filters::show_price(session, 1, "全国"_gbk, "移动号"_gbk);
    EXPECT_TRUE(priced.refusal.empty());
    EXPECT_EQ(priced.price_text, "单价:0.3码币"_gbk);
}

}  // namespace
}  // namespace quorvel
