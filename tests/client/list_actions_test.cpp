/*
 * Checks the decisions behind the actions on a list row as plain functions of strings and flags,
 * without a window: what a copy yields, whether a blacklist answer removes the row, and why an SMS
 * is refused. Messages and server answers are compared as GBK bytes.
 */
#include "client/list_actions.h"

#include <gtest/gtest.h>

#include "text/charset.h"

namespace quorvel {
namespace {

TEST(ListActions, CopyItemsCopyTheirCellsOrNothing) {
    struct Case {
        const char* name;
        CopyAction action;
        bool selected;
        std::string number;
        std::string code;
        bool copies;
        std::string text;
        std::string success;
        std::string failure;
    };
    // Copying both needs a number but not a code: an empty code still gives "13800000000|" with
    // its separator. Without a selected row nothing is copied, even if the cells hold text.
    const Case cases[] = {
        {"number", CopyAction::number, true, "13800000000", "1234", true, "13800000000", "手机号复制成功"_gbk,
         "手机号复制失败"_gbk},
        {"empty number", CopyAction::number, true, "", "1234", false, "", "", ""},
        {"code", CopyAction::code, true, "13800000000", "1234", true, "1234", "验证码复制成功"_gbk,
         "验证码复制失败"_gbk},
        {"no row selected: empty cells", CopyAction::code, false, "", "", false, "", "", ""},
        {"both", CopyAction::number_and_code, true, "13800000000", "1234", true, "13800000000|1234",
         "手机号加验证码复制成功"_gbk, "手机号加验证码复制失败"_gbk},
        {"both, empty code", CopyAction::number_and_code, true, "13800000000", "", true, "13800000000|",
         "手机号加验证码复制成功"_gbk, "手机号加验证码复制失败"_gbk},
        {"both, empty number", CopyAction::number_and_code, true, "", "1234", false, "", "", ""},
        {"both, no row selected", CopyAction::number_and_code, false, "13800000000", "1234", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto plan = plan_copy(c.action, c.selected, c.number, c.code);
        // An empty plan means that there is neither text nor message, so the loop moves on before
        // it dereferences the plan.
        ASSERT_EQ(plan.has_value(), c.copies) << c.name;
        if (!plan) continue;
        EXPECT_EQ(plan->text, c.text) << c.name;
        EXPECT_EQ(copy_message(*plan, true), c.success) << c.name;
        EXPECT_EQ(copy_message(*plan, false), c.failure) << c.name;
    }
}

TEST(ListActions, BlacklistAnswerDecidesWhetherTheRowGoes) {
    // The phrase counts wherever it stands in the answer, as the longer success text shows. A
    // number the server does not know goes from the list too.
    const std::pair<std::string, bool> cases[] = {
        {"拉黑成功"_gbk, true},
        {"号码13800000000拉黑成功!"_gbk, true},
        {"号码不存在"_gbk, true},
        {"", false},  // failed request: the row stays
        {"登录超时,请重新登录"_gbk, false},
        {"拉黑失败"_gbk, false},
    };
    for (const auto& [answer, removes] : cases)
        EXPECT_EQ(blacklist_removes_row(answer), removes) << gbk_to_utf8(answer);
}

// An empty result means that the SMS may be sent; otherwise it is the message for the user.
TEST(ListActions, SmsIsRefusedWithoutRowOrText) {
    EXPECT_EQ(sms_refusal(false, ""), "选中你要发送的手机号!"_gbk);  // the row is checked first
    EXPECT_EQ(sms_refusal(false, "hi"), "选中你要发送的手机号!"_gbk);
    EXPECT_EQ(sms_refusal(true, ""), "发短信内容不能为空!"_gbk);
    EXPECT_EQ(sms_refusal(true, "  "), "");  // blanks are a text and are sent
    EXPECT_EQ(sms_refusal(true, "你好"_gbk), "");
}

}  // namespace
}  // namespace quorvel
