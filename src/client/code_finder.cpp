#include "client/code_finder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "parse/regex_matcher.h"
#include "text/charset.h"
#include "text/gbk_chars.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace quorvel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_letter(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` stands at byte `at` of `text`: its ASCII letters in either case, its double-byte
// characters byte for byte (a second byte may look like a letter and must not be folded).
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || word.size() > text.size() - at) return false;
    bool second_byte = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const bool wide = static_cast<unsigned char>(word[i]) >= 0x80;
        const bool exact = second_byte || wide;
        second_byte = !second_byte && wide;
        if (exact ? text[at + i] != word[i] : lower(text[at + i]) != lower(word[i])) return false;
    }
    return true;
}

// Words after which the code follows (or before which it stands).
const std::vector<std::string>& code_words() {
    static const std::vector<std::string> words{
        "验证码"_gbk, "校验码"_gbk, "动态码"_gbk, "确认码"_gbk,   "激活码"_gbk, "安全码"_gbk,
        "认证码"_gbk, "授权码"_gbk, "短信码"_gbk, "动态密码"_gbk, "code",
    };
    return words;
}

// Words right before a number that make it something else than a code.
const std::vector<std::string>& other_number_words() {
    static const std::vector<std::string> words{
        "尾号"_gbk, "卡号"_gbk, "单号"_gbk, "编号"_gbk, "工号"_gbk, "电话"_gbk, "致电"_gbk, "拨打"_gbk,
        "热线"_gbk, "客服"_gbk, "余额"_gbk, "积分"_gbk, "tel",      "call",     "no.",
    };
    return words;
}

// Units right after a number: a date, a time, a count, an amount of data.
const std::vector<std::string>& unit_words() {
    static const std::vector<std::string> words{
        "角"_gbk, "年"_gbk, "月"_gbk, "日"_gbk, "号"_gbk, "时"_gbk, "点"_gbk, "分"_gbk,
        "秒"_gbk, "天"_gbk, "周"_gbk, "次"_gbk, "个"_gbk, "条"_gbk, "人"_gbk, "万"_gbk,
        "亿"_gbk, "岁"_gbk, "％"_gbk, "%",      "mb",     "gb",     "kb",     "积分"_gbk,
    };
    return words;
}

// A number with one of these right before it is an amount of money.
const std::vector<std::string>& amount_words_before() {
    static const std::vector<std::string> words{
        "￥"_gbk,   "$",        "rmb",    "usd",      "cny",      "hkd",      "eur",      "人民币"_gbk, "美元"_gbk,
        "港币"_gbk, "价格"_gbk, "价"_gbk, "金额"_gbk, "消费"_gbk, "支付"_gbk, "付款"_gbk, "扣款"_gbk,   "收款"_gbk,
        "转账"_gbk, "费用"_gbk, "费"_gbk, "price",    "amount",   "total",    "cost",     "paid",
    };
    return words;
}

// ... or right after it.
const std::vector<std::string>& amount_words_after() {
    static const std::vector<std::string> words{
        "元"_gbk, "圆"_gbk, "块"_gbk, "人民币"_gbk, "美元"_gbk, "港币"_gbk, "￥"_gbk,  "$",    "rmb",
        "usd",    "cny",    "hkd",    "eur",        "yuan",     "dollar",   "dollars", "euro", "euros",
    };
    return words;
}

// Skipped between a number and the word before or after it.
const std::vector<std::string>& filler_words() {
    static const std::vector<std::string> words{" ", "\t", ":", "#", "　"_gbk, "："_gbk, "为"_gbk, "是"_gbk};
    return words;
}

// Ends of a sentence: a code after a word belongs to that word only up to here.
const std::vector<std::string>& sentence_ends() {
    static const std::vector<std::string> words{"。"_gbk, "！"_gbk, "？"_gbk, "；"_gbk, "!", "?", ";", ". "};
    return words;
}

// The head of a message the rules read: at most kFinderBytes, whole characters, and not
// ending inside a run of letters and digits that goes on (a code cut in two is no code).
std::string_view finder_head(std::string_view sms) {
    if (sms.size() <= kFinderBytes) return sms;
    std::size_t end = 0;
    std::size_t run = 0;  // where the run of single-byte letters and digits before `end` starts
    while (end < sms.size()) {
        const std::size_t size = gbk_char_size(sms, end);
        if (end + size > kFinderBytes) break;
        if (size != 1 || !is_alnum(sms[end])) run = end + size;
        end += size;
    }
    return sms.substr(0, is_alnum(sms[end]) ? run : end);
}

// The code, blanks and "-" aside, is the rented number, a run of four or more of its
// characters, or holds the whole number.
bool piece_of_number(std::string_view code, std::string_view number) {
    if (number.empty()) return false;
    std::string bare;
    for (char c : code)
        if (c != ' ' && c != '\t' && c != '-') bare += c;
    if (bare.size() >= 4 && number.find(bare) != std::string_view::npos) return true;
    return number.size() >= 4 && bare.find(number) != std::string::npos;
}

// The message cut into characters and ASCII words, with the questions the rules ask of them.
// Everything is found in one walk over the text; later questions are binary searches, so the
// whole reading is linear in the text (give or take a logarithm).
class Message {
public:
    struct Token {
        std::size_t begin = 0;  // byte positions
        std::size_t end = 0;
        std::size_t first_char = 0;  // char indices
        std::size_t last_char = 0;
        int digits = 0;
        int letters = 0;
        bool digits_only() const { return letters == 0; }
        std::size_t size() const { return end - begin; }
    };
    struct Candidate {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string code;
        bool letters = false;  // a code of letters and digits: counts only after a word
    };
    struct Span {
        std::size_t begin = 0;  // bytes, [begin, end)
        std::size_t end = 0;
    };

    // `find_codes` false: only the characters, for questions about a given place.
    Message(std::string_view text, std::string_view number, bool find_codes = true) : text_(text), number_(number) {
        for (std::size_t at = 0; at < text_.size(); at += gbk_char_size(text_, at)) starts_.push_back(at);
        boundary_.assign(text_.size() + 1, false);
        for (std::size_t at : starts_) boundary_[at] = true;
        boundary_[text_.size()] = true;
        if (!find_codes) return;
        find_words();
        cut_tokens();
        find_signatures();
        find_candidates();
    }

    const std::vector<Candidate>& candidates() const { return candidates_; }
    // The candidates of digits alone, in order.
    const std::vector<std::size_t>& digit_candidates() const { return digit_candidates_; }
    // The code words, in order.
    const std::vector<Span>& code_words_found() const { return code_words_; }

    // The end of the sentence that goes on at `at`: where the next sentence mark begins.
    std::size_t sentence_end(std::size_t at) const {
        const auto next = first_mark_from(at);
        return next == marks_.size() ? text_.size() : marks_[next].begin;
    }
    // The start of the sentence that holds `at`: after the last mark that begins before it.
    std::size_t sentence_start(std::size_t at) const {
        const std::size_t before = first_mark_from(at);
        return before == 0 ? 0 : furthest_mark_end_[before - 1];
    }

    // The bytes [begin, end) are an amount: a currency sign or word right before or after.
    bool amount_at(std::size_t begin, std::size_t end) const {
        if (begin >= end || end > text_.size()) return false;
        return word_before(char_index(begin), amount_words_before()) ||
               word_after(char_index(end) - 1, amount_words_after());
    }

private:
    std::size_t first_mark_from(std::size_t at) const {
        const auto it = std::lower_bound(marks_.begin(), marks_.end(), at,
                                         [](const Span& s, std::size_t v) { return s.begin < v; });
        return static_cast<std::size_t>(it - marks_.begin());
    }

    std::string_view char_at(std::size_t char_index) const {
        const std::size_t at = starts_[char_index];
        return text_.substr(at, gbk_char_size(text_, at));
    }

    bool ascii_at(std::size_t char_index, bool (*test)(char)) const {
        const std::size_t at = starts_[char_index];
        return gbk_char_size(text_, at) == 1 && test(text_[at]);
    }

    void find_words() {
        // The first bytes the words and marks can start with: most characters start none.
        std::array<bool, 256> starts_word{};
        for (const auto* list : {&code_words(), &sentence_ends()})
            for (const std::string& word : *list) {
                const char first = lower(word.front());
                starts_word[static_cast<unsigned char>(first)] = true;
                if (is_letter(first)) starts_word[static_cast<unsigned char>(first - 'a' + 'A')] = true;
            }
        for (std::size_t at : starts_) {
            if (!starts_word[static_cast<unsigned char>(text_[at])]) continue;
            for (const std::string& word : code_words())
                if (word_at(text_, at, word)) code_words_.push_back({at, at + word.size()});
            for (const std::string& mark : sentence_ends())
                if (text_.compare(at, mark.size(), mark) == 0) {
                    marks_.push_back({at, at + mark.size()});
                    const std::size_t end = at + mark.size();
                    furthest_mark_end_.push_back(furthest_mark_end_.empty() ? end
                                                                            : std::max(furthest_mark_end_.back(), end));
                }
        }
    }

    void cut_tokens() {
        for (std::size_t i = 0; i < starts_.size();) {
            if (!ascii_at(i, is_alnum)) {
                ++i;
                continue;
            }
            Token t;
            t.first_char = i;
            t.begin = starts_[i];
            for (; i < starts_.size() && ascii_at(i, is_alnum); ++i) {
                if (is_digit(text_[starts_[i]]))
                    ++t.digits;
                else
                    ++t.letters;
            }
            t.last_char = i - 1;
            t.end = i < starts_.size() ? starts_[i] : text_.size();
            tokens_.push_back(t);
        }
    }

    bool blank_char(std::size_t char_index) const {
        const std::string_view ch = char_at(char_index);
        return ch == " " || ch == "\t" || ch == "\r" || ch == "\n" || ch == "　"_gbk;
    }

    // 【...】 or [...] at either end of the message: the sender's name, never the code; unless
    // it comes right after a code word ("验证码【123456】").
    void find_signatures() {
        std::size_t first = 0, last = starts_.size();
        while (first < last && blank_char(first)) ++first;
        while (last > first && blank_char(last - 1)) --last;
        if (first == last) return;
        const std::size_t lead = starts_[first];
        const std::string_view text = text_.substr(lead, (last < starts_.size() ? starts_[last] : text_.size()) - lead);
        const auto add = [&](std::size_t begin, std::size_t end) {
            if (!word_before(char_index(begin), code_words())) signatures_.push_back({begin, end});
        };
        for (const auto& [open, close] :
             {std::pair{"【"_gbk, "】"_gbk}, std::pair<std::string, std::string>{"[", "]"}}) {
            if (text.starts_with(open)) {
                const std::size_t end = find_text(text, close, 1);
                if (end != 0) add(lead, lead + end - 1 + close.size());
            }
            if (text.ends_with(close)) {
                const std::size_t begin = find_last_text(text, open);
                if (begin != 0) add(lead + begin - 1, lead + text.size());
            }
        }
    }

    std::size_t char_index(std::size_t byte) const {
        return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), byte) - starts_.begin());
    }

    bool in_signature(std::size_t begin, std::size_t end) const {
        return std::any_of(signatures_.begin(), signatures_.end(),
                           [&](const Span& s) { return begin >= s.begin && end <= s.end; });
    }

    // The single character between two tokens, when they are that close.
    std::optional<char> joiner(const Token& a, const Token& b) const {
        if (b.first_char != a.last_char + 2) return std::nullopt;
        const std::size_t at = starts_[a.last_char + 1];
        if (gbk_char_size(text_, at) != 1) return std::nullopt;
        return text_[at];
    }

    void add_candidate(const Token& first, const Token& last, std::string code, bool letters) {
        if (excluded(first, last, code)) return;
        if (!letters) digit_candidates_.push_back(candidates_.size());
        candidates_.push_back({first.begin, last.end, std::move(code), letters});
    }

    void find_candidates() {
        for (std::size_t i = 0; i < tokens_.size();) {
            const Token& first = tokens_[i];
            if (!first.digits_only()) {
                if (first.digits > 0 && first.size() >= 4 && first.size() <= 8)
                    add_candidate(first, first, std::string(text_.substr(first.begin, first.size())), true);
                ++i;
                continue;
            }
            // Digits joined to digits make one number: a decimal, a date, a time, a telephone;
            // two groups of 3 or 4 split by a blank are one code.
            std::size_t j = i + 1;
            bool split = false;
            for (; j < tokens_.size() && tokens_[j].digits_only(); ++j) {
                const auto c = joiner(tokens_[j - 1], tokens_[j]);
                if (!c) break;
                const bool groups = tokens_[j - 1].digits >= 3 && tokens_[j - 1].digits <= 4 &&
                                    tokens_[j].digits >= 3 && tokens_[j].digits <= 4;
                if (*c == ' ' && groups) {
                    split = true;
                    continue;
                }
                if (*c == '.' || *c == ',' || *c == ':' || *c == '/' || *c == '-') continue;
                break;
            }
            const std::size_t count = j - i;
            const Token& last = tokens_[j - 1];
            if (count == 1 && first.digits >= 4 && first.digits <= 8) {
                add_candidate(first, last, std::string(text_.substr(first.begin, first.size())), false);
            } else if (count == 2 && first.digits >= 3 && first.digits <= 4 && last.digits >= 3 && last.digits <= 4) {
                const char c = *joiner(first, last);
                if (c == '-' || (c == ' ' && split))
                    add_candidate(first, last,
                                  std::string(text_.substr(first.begin, first.size())) +
                                      std::string(text_.substr(last.begin, last.size())),
                                  false);
            }
            i = j;
        }
    }

    bool excluded(const Token& first, const Token& last, const std::string& code) const {
        if (piece_of_number(code, number_)) return true;
        if (in_signature(first.begin, last.end)) return true;
        // Part of a masked number ("138****5678").
        if (first.begin > 0 && text_[first.begin - 1] == '*') return true;
        if (last.end < text_.size() && text_[last.end] == '*') return true;
        return word_before(first.first_char, other_number_words()) ||
               word_before(first.first_char, amount_words_before()) || word_after(last.last_char, unit_words()) ||
               word_after(last.last_char, amount_words_after());
    }

    bool is_filler(std::size_t char_index) const {
        const std::string_view ch = char_at(char_index);
        return std::find(filler_words().begin(), filler_words().end(), ch) != filler_words().end();
    }

    // One of `words` ends right before the character, fillers between.
    bool word_before(std::size_t char_index, const std::vector<std::string>& words) const {
        std::size_t i = char_index;
        while (i > 0 && is_filler(i - 1)) --i;
        const std::size_t end = i < starts_.size() ? starts_[i] : text_.size();
        if (end == 0) return false;
        const char last = lower(text_[end - 1]);
        for (const std::string& word : words) {
            if (word.size() > end || lower(word.back()) != last) continue;
            const std::size_t begin = end - word.size();
            if (!boundary_[begin] || !word_at(text_, begin, word)) continue;
            // An ASCII word is a word of its own: "hotel 1234" holds no "tel".
            if (is_letter(word.front()) && begin > 0 && boundary_[begin - 1] && is_letter(text_[begin - 1])) continue;
            return true;
        }
        return false;
    }

    // One of `words` starts right after the character, blanks between.
    bool word_after(std::size_t char_index, const std::vector<std::string>& words) const {
        std::size_t i = char_index + 1;
        while (i < starts_.size() && (text_[starts_[i]] == ' ' || text_[starts_[i]] == '\t')) ++i;
        if (i >= starts_.size()) return false;
        const std::size_t at = starts_[i];
        const char first = lower(text_[at]);
        for (const std::string& word : words) {
            if (lower(word.front()) != first || !word_at(text_, at, word)) continue;
            // An ASCII unit is a word of its own: "5 mb", not "5 mbox".
            const std::size_t after = at + word.size();
            if (is_letter(word.back()) && after < text_.size() && is_letter(text_[after])) continue;
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::string_view number_;
    std::vector<std::size_t> starts_;  // byte position of each character
    std::vector<bool> boundary_;       // byte position -> a character starts there (or the end)
    std::vector<Span> code_words_;
    std::vector<Span> marks_;                     // sentence marks, in order
    std::vector<std::size_t> furthest_mark_end_;  // the furthest end of marks_[0..i]
    std::vector<Token> tokens_;
    std::vector<Span> signatures_;
    std::vector<Candidate> candidates_;
    std::vector<std::size_t> digit_candidates_;
};

}  // namespace

std::string code_by_digits(std::string_view sms, std::string_view number) {
    const Message message(finder_head(sms), number);
    const auto& candidates = message.candidates();
    const auto& words = message.code_words_found();
    // The first code after a word, in its sentence. Candidates do not overlap, so their ends
    // are in order too: only the first one after the word can end within the sentence.
    for (const auto& word : words) {
        const auto next = std::lower_bound(candidates.begin(), candidates.end(), word.end,
                                           [](const auto& c, std::size_t at) { return c.begin < at; });
        if (next != candidates.end() && next->end <= message.sentence_end(word.end)) return next->code;
    }
    // The nearest one of digits alone before a word, in its sentence.
    const auto& digits = message.digit_candidates();
    for (const auto& word : words) {
        const auto after = std::upper_bound(digits.begin(), digits.end(), word.begin,
                                            [&](std::size_t at, std::size_t c) { return at < candidates[c].end; });
        if (after == digits.begin()) continue;
        const auto& nearest = candidates[*(after - 1)];
        if (nearest.begin >= message.sentence_start(word.begin)) return nearest.code;
    }
    return digits.empty() ? std::string() : candidates[digits.front()].code;
}

PatternCode code_by_pattern(std::string_view sms, std::string_view pattern, std::string_view number) {
    const std::string_view head = finder_head(sms);
    RegexMatcher matcher;
    matcher.set_time_limit(kPatternTimeLimit);
    if (!matcher.execute(pattern, head, true, false, false)) return {false, {}};
    const auto span = matcher.submatch_span(1, matcher.submatch_count() > 0 ? 1 : 0);
    if (!span || span->first == span->second) return {};
    std::string code(head.substr(span->first, span->second - span->first));
    if (piece_of_number(code, number) || Message(head, {}, false).amount_at(span->first, span->second)) return {};
    return {true, std::move(code)};
}

FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern) {
    FoundCode found;
    found.text_cut = sms.size() > kFinderBytes;
    if (!pattern.empty()) {
        PatternCode by_pattern = code_by_pattern(sms, pattern, number);
        found.code = std::move(by_pattern.code);
        found.rule = found.code.empty() ? CodeRule::none : CodeRule::pattern;
        found.bad_pattern = !by_pattern.valid;
        return found;
    }
    found.code = code_by_digits(sms, number);
    found.rule = found.code.empty() ? CodeRule::none : CodeRule::digits;
    return found;
}

std::string code_rule_note(CodeRule rule, bool bad_pattern) {
    if (bad_pattern) return ui_text("core", "验证码规则有误,没有找到验证码");
    switch (rule) {
    case CodeRule::keyword: return ui_text("core", "验证码由关键字找到");
    case CodeRule::digits: return ui_text("core", "验证码由数字规则找到");
    case CodeRule::pattern: return ui_text("core", "验证码由自定义规则找到");
    case CodeRule::none: break;
    }
    return {};
}

std::string code_rule_note(const FoundCode& found) {
    std::string note = code_rule_note(found.rule, found.bad_pattern);
    if (!found.text_cut) return note;
    return note + (note.empty() ? "" : "\n") + ui_text("core", "短信过长,只在前64KB中找验证码").gbk();
}

}  // namespace quorvel
