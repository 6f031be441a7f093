// Finding the verification code in an SMS that does not hold the person's keyword: a rule
// of digits that knows the usual shapes of such messages, or a pattern of the person's own.
// Texts are GBK.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Which rule gave the code shown for a row.
enum class CodeRule {
    none,     // the text as the service sent it
    keyword,  // cut by the keyword
    digits,   // the digits rule, without the keyword
    pattern,  // the person's own pattern, without the keyword
};

// The digits rule. The code is a run of 4 to 8 ASCII digits that stands alone: not glued to
// letters, not part of a longer number (a decimal, a date, a time, a telephone number joined
// by ".", ",", ":", "/" or "-"), not a price, a date or a count (a currency sign before it, a
// unit such as 元, 年, 分钟 or % after it), not a card tail, telephone, order or balance (尾号,
// 电话, 订单号, 余额 ... before it), not in the sender's signature (【...】 at either end of the
// message), and neither the rented number nor its tail. Two groups of 3 or 4 digits split by
// one blank or "-" ("123 456") make one code, joined.
// Where a word such as 验证码, 校验码, 动态码 or "code" stands, the first code after it in the
// same sentence wins (there a code may also hold letters: "AB12CD"); else the nearest one
// before it in the same sentence; else the first one in the message. Empty when there is
// none: a wrong number is worse than none.
std::string code_by_digits(std::string_view sms, std::string_view number);

struct PatternCode {
    bool valid = true;  // false: the pattern does not compile
    std::string code;   // empty: no match, or an empty one
};
// A pattern of the person's own, in the JScript dialect with its defaults (letter case
// counts, one match, ^ and $ at the ends of the text): the text of its first group when it
// has groups, else the whole match.
PatternCode code_by_pattern(std::string_view sms, std::string_view pattern);

struct FoundCode {
    std::string code;  // empty: nothing found
    CodeRule rule = CodeRule::none;
    bool bad_pattern = false;  // the person's pattern does not compile
};
// The person's pattern when there is one, else the digits rule.
FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern);

// What a row's tooltip says about the rule that found its code (GBK); empty for none.
std::string code_rule_note(CodeRule rule, bool bad_pattern = false);

}  // namespace quorvel
