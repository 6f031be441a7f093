// Finding the verification code in an SMS that does not hold the person's keyword: a rule
// of digits that knows the usual shapes of such messages, or a pattern of the person's own.
// Texts are GBK.
//
// Every rule looks at the first kFinderBytes of a message only and takes time linear in
// that, so a hostile message of any size costs the window no more than a frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// What the rules look at of a longer message: its head, cut between characters and never
// inside a run of letters and digits.
inline constexpr std::size_t kFinderBytes = 64 * 1024;
// The processor time a pattern of the person's own may take on one message; longer counts
// as a pattern that does not work.
inline constexpr std::chrono::milliseconds kPatternTimeLimit{15};

// Which rule gave the code shown for a row.
enum class CodeRule {
    none,     // the text as the service sent it
    keyword,  // cut by the keyword
    digits,   // the digits rule, without the keyword
    pattern,  // the person's own pattern, without the keyword
};

// The digits rule. The code is a run of 4 to 8 ASCII digits that stands alone: not glued to
// letters, not part of a longer number (a decimal, a date, a time, a telephone number joined
// by ".", ",", ":", "/" or "-"), not a price, a date or a count (a currency sign or word
// before or after it, a unit such as 元, 年, 分钟 or % after it), not a card tail, telephone,
// order or balance (尾号, 电话, 订单号, 余额 ... before it), not in the sender's signature
// (【...】 at either end of the message), and never the rented number nor a run of four or
// more of its characters. Two groups of 3 or 4 digits split by one blank or "-" ("123 456")
// make one code, joined.
// Where a word such as 验证码, 校验码, 动态码 or "code" stands, the first code after it in the
// same sentence wins (there a code may also hold letters: "AB12CD"); else the nearest one
// before it in the same sentence; else the first one in the message. Empty when there is
// none: a wrong number is worse than none.
std::string code_by_digits(std::string_view sms, std::string_view number);

struct PatternCode {
    bool valid = true;  // false: the pattern does not compile, or ran out of time
    std::string code;   // empty: no match, an empty one, or one refused below
};
// A pattern of the person's own, in the JScript dialect with its defaults (letter case
// counts, one match, ^ and $ at the ends of the text): the text of its first group when it
// has groups, else the whole match. Refused like the digits rule refuses them: an amount
// (a currency sign or word right before or after it), and, when `number` is given, the
// rented number or a run of four or more of its characters (blanks and "-" aside).
PatternCode code_by_pattern(std::string_view sms, std::string_view pattern, std::string_view number = {});

struct FoundCode {
    std::string code;  // empty: nothing found
    CodeRule rule = CodeRule::none;
    bool bad_pattern = false;  // the person's pattern does not compile or ran out of time
    bool text_cut = false;     // the message is longer than kFinderBytes: only its head was read
};
// The person's pattern when there is one, else the digits rule.
FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern);

// What a row's tooltip says about the rule that found its code (GBK); empty for none.
std::string code_rule_note(CodeRule rule, bool bad_pattern = false);
// The same, and a line saying so when the message was read only in part.
std::string code_rule_note(const FoundCode& found);

}  // namespace quorvel
