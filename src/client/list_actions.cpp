/*
 * Turns a user action on a number row, or the service's answer to one, into a decision and its
 * message, working only on the values passed in: plan_copy settles text and messages first, and
 * copy_message picks one once the copy's result is known.
 */
#include "client/list_actions.h"

#include "text/charset.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace quorvel {

// Only the combined action looks at `row_selected`; nullopt means nothing to copy and carries no
// message.
std::optional<CopyPlan> plan_copy(CopyAction action, bool row_selected, const std::string& number,
                                  const std::string& code) {
    switch (action) {
    case CopyAction::number:
        if (number.empty()) return std::nullopt;
        return CopyPlan{number, ui_text("core", "手机号复制成功"), ui_text("core", "手机号复制失败")};
    case CopyAction::code:
        if (code.empty()) return std::nullopt;
        return CopyPlan{code, ui_text("core", "验证码复制成功"), ui_text("core", "验证码复制失败")};
    case CopyAction::number_and_code:
        // The code may be empty: the number and the bar are copied alone.
        if (!row_selected || number.empty()) return std::nullopt;
        // With number "123" and no code this gives "123|".
        return CopyPlan{number + "|" + code, ui_text("core", "手机号加验证码复制成功"),
                        ui_text("core", "手机号加验证码复制失败")};
    }
    return std::nullopt;
}

// The reference points into `plan`, so it must not outlive it.
const std::string& copy_message(const CopyPlan& plan, bool copied) {
    return copied ? plan.success_message : plan.failure_message;
}

// An answer that the number does not exist also removes the row.
bool blacklist_removes_row(const std::string& answer) {
    static const std::string done = "拉黑成功"_gbk;
    static const std::string unknown = "不存在"_gbk;
    return contains_text(answer, done, true) || contains_text(answer, unknown, true);
}

// Empty means no refusal; a missing selection is reported before an empty message.
std::string sms_refusal(bool row_selected, const std::string& message) {
    if (!row_selected) return ui_text("core", "选中你要发送的手机号!");
    if (message.empty()) return ui_text("core", "发短信内容不能为空!");
    return {};
}

}  // namespace quorvel
