// The pure parts of the number list's menu "取号" and of sending an SMS: what is copied, which
// message follows, when a blacklisted row goes, why a send is refused. Texts are GBK; the
// window does the clipboard, the requests (off its thread) and the message boxes.
#pragma once

#include <optional>
#include <string>

namespace quorvel {

enum class CopyAction { number, code, number_and_code };

struct CopyPlan {
    std::string text;             // what goes on the clipboard
    std::string success_message;  // shown after the clipboard took the text
    std::string failure_message;  // shown when it did not
};

// What one of the three copy items does with the selected row's cells (empty cells when no
// row is selected). Nothing: nothing is copied and no message is shown.
std::optional<CopyPlan> plan_copy(CopyAction action, bool row_selected, const std::string& number,
                                  const std::string& code);
// The message after the copy attempt.
const std::string& copy_message(const CopyPlan& plan, bool copied);

// The row leaves the list when the service says it is blacklisted or unknown there.
bool blacklist_removes_row(const std::string& answer);

// Why 按钮5 does not send, or the empty text when it may.
std::string sms_refusal(bool row_selected, const std::string& message);

}  // namespace quorvel
