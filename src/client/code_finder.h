// Finding the verification code in an SMS that does not hold the person's keyword: the code
// finder, which knows how such messages are worded in many languages, or a pattern of the
// person's own. The finder reads UTF-8; GBK texts are converted at its edge (the *_gbk
// entries). What it gives is what a person pastes: ASCII digits (whatever digits the message
// used), letters as sent.
//
// Every rule looks at the first kFinderBytes of a message only and takes time linear in
// that, so a hostile message of any size costs the window no more than a frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What the rules look at of a longer message: its head, cut between characters and never
// inside a run of letters and digits.
inline constexpr std::size_t kFinderBytes = 64 * 1024;
// The processor time a pattern of the person's own may take on one message; longer counts
// as a pattern that does not work.
inline constexpr std::chrono::milliseconds kPatternTimeLimit{15};

// Which rule gave the code shown for a row.
enum class CodeRule {
    none,       // no code: the text as the service sent it, or nothing found
    keyword,    // cut by the keyword
    code_word,  // the finder: beside a word such as 验证码, code, код, رمز
    lone,       // the finder: a number of 4 to 8 digits standing alone in a message about signing in
    pattern,    // the person's own pattern, without the keyword
};

struct FoundCode {
    std::string code;  // empty: no code
    CodeRule rule = CodeRule::none;
    bool bad_pattern = false;  // the person's pattern does not compile or ran out of time
    bool text_cut = false;     // the message is longer than kFinderBytes: only its head was read
    // No code because the finder was left with these, and nothing told them apart.
    std::vector<std::string> candidates;
};

// The finder. Codes of 3 to 10 digits where a code word points at them (4 to 8 standing
// alone); of 3 to 10 letters and digits (or capital letters) right by a code word; spaced
// and dashed codes joined ("4821-7730" gives 48217730, "7 k 2 m q" gives 7k2mq), a dash
// inside a code of letters kept ("HX-4N7"), a prefix of letters dropped ("G-482915" gives
// 482915). Never the rented number nor a run of four or more of its digits, an amount, a
// date, a time, a telephone number, nor a number that a word makes something else (an
// order, a reference, a card's or an account's tail, a tracking or a voucher number).
// A notice that holds no code gives none; so do two candidates that nothing tells apart.
FoundCode find_code_utf8(std::string_view sms, std::string_view number);
// The same for a GBK text (`number` is ASCII in either).
FoundCode find_code_gbk(std::string_view sms, std::string_view number);

struct PatternCode {
    bool valid = true;  // false: the pattern does not compile, or ran out of time
    std::string code;   // empty: no match, an empty one, or one refused below
};
// A pattern of the person's own (GBK, as the settings hold it), in the JScript dialect with
// its defaults (letter case counts, one match, ^ and $ at the ends of the text), on a GBK
// text: the text of its first group when it has groups, else the whole match. Refused like
// the finder refuses them: an amount (a currency sign or word right before or after it),
// and, when `number` is given, the rented number or a run of four or more of its characters
// (blanks and "-" aside).
PatternCode code_by_pattern(std::string_view sms, std::string_view pattern, std::string_view number = {});

// The person's pattern when there is one, else the finder. GBK text.
FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern);
// The same for a UTF-8 text (the pattern is GBK, as the settings hold it).
FoundCode find_code_without_keyword_utf8(std::string_view sms, std::string_view number, std::string_view pattern);

// What a row's tooltip says about the rule that found its code (GBK); empty for none.
std::string code_rule_note(CodeRule rule, bool bad_pattern = false);
// The same, the candidates when there were several, and a line saying so when the message
// was read only in part.
std::string code_rule_note(const FoundCode& found);

}  // namespace quorvel
