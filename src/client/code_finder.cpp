#include "client/code_finder.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "parse/regex_matcher.h"
#include "text/charset.h"
#include "text/gbk_chars.h"
#include "text/text.h"

namespace quorvel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
        "尾号"_gbk, "卡号"_gbk, "单号"_gbk, "编号"_gbk, "工号"_gbk, "电话"_gbk, "致电"_gbk,
        "拨打"_gbk, "热线"_gbk, "客服"_gbk, "余额"_gbk, "金额"_gbk, "积分"_gbk, "￥"_gbk,
        "$",        "rmb",      "tel",      "call",     "no.",
    };
    return words;
}

// Units right after a number: a price, a date, a time, an amount.
const std::vector<std::string>& unit_words() {
    static const std::vector<std::string> words{
        "元"_gbk, "圆"_gbk,   "块"_gbk, "角"_gbk, "年"_gbk, "月"_gbk, "日"_gbk, "号"_gbk, "时"_gbk, "点"_gbk,
        "分"_gbk, "秒"_gbk,   "天"_gbk, "周"_gbk, "次"_gbk, "个"_gbk, "条"_gbk, "人"_gbk, "万"_gbk, "亿"_gbk,
        "岁"_gbk, "积分"_gbk, "％"_gbk, "%",      "mb",     "gb",     "kb",     "yuan",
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

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// The SMS cut into characters and ASCII words, with the questions the rule asks of them.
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

    Message(std::string_view text, std::string_view number) : text_(text), number_(number) {
        for (std::size_t at = 0; at < text_.size();) {
            starts_.push_back(at);
            at += gbk_char_size(text_, at);
        }
        boundary_.assign(text_.size() + 1, false);
        for (std::size_t at : starts_) boundary_[at] = true;
        boundary_[text_.size()] = true;
        cut_tokens();
        find_signatures();
        find_candidates();
    }

    const std::vector<Candidate>& candidates() const { return candidates_; }

    // Byte positions of the code words, in order, as [begin, end).
    std::vector<std::pair<std::size_t, std::size_t>> code_words_found() const {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (const std::string& word : code_words()) {
            for (std::size_t at = find_text(text_, word, 1, true); at != 0; at = find_text(text_, word, at + 1, true))
                if (boundary_[at - 1]) found.emplace_back(at - 1, at - 1 + word.size());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The end of the sentence that holds `at`, and its start.
    std::size_t sentence_end(std::size_t at) const {
        std::size_t end = text_.size();
        for (const std::string& mark : sentence_ends()) {
            const std::size_t found = find_text(text_, mark, at + 1);
            if (found != 0 && found - 1 < end) end = found - 1;
        }
        return end;
    }
    std::size_t sentence_start(std::size_t at) const {
        std::size_t start = 0;
        for (const std::string& mark : sentence_ends()) {
            for (std::size_t found = find_text(text_, mark, 1); found != 0 && found - 1 < at;
                 found = find_text(text_, mark, found + 1))
                start = std::max(start, found - 1 + mark.size());
        }
        return start;
    }

private:
    bool ascii_at(std::size_t char_index, bool (*test)(char)) const {
        const std::size_t at = starts_[char_index];
        return gbk_char_size(text_, at) == 1 && test(text_[at]);
    }

    void cut_tokens() {
        const auto alnum = [](char c) { return is_digit(c) || is_letter(c); };
        for (std::size_t i = 0; i < starts_.size();) {
            if (!ascii_at(i, alnum)) {
                ++i;
                continue;
            }
            Token t;
            t.first_char = i;
            t.begin = starts_[i];
            for (; i < starts_.size() && ascii_at(i, alnum); ++i) {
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

    // 【...】 or [...] at either end of the message: the sender's name, never the code; unless
    // it comes right after a code word ("验证码【123456】").
    void find_signatures() {
        const std::string text = trim_space(text_);
        const std::size_t lead = text.empty() ? 0 : text_.find(text);
        const auto add = [&](std::size_t begin, std::size_t end) {
            if (!word_before(char_index(begin), code_words())) signatures_.emplace_back(begin, end);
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
                           [&](const auto& s) { return begin >= s.first && end <= s.second; });
    }

    // The single character between two tokens, when they are that close.
    std::optional<char> joiner(const Token& a, const Token& b) const {
        if (b.first_char != a.last_char + 2) return std::nullopt;
        const std::size_t at = starts_[a.last_char + 1];
        if (gbk_char_size(text_, at) != 1) return std::nullopt;
        return text_[at];
    }

    void find_candidates() {
        for (std::size_t i = 0; i < tokens_.size();) {
            const Token& first = tokens_[i];
            if (!first.digits_only()) {
                std::string code(text_.substr(first.begin, first.size()));
                if (first.digits > 0 && first.size() >= 4 && first.size() <= 8 && !excluded(first, first, code))
                    candidates_.push_back({first.begin, first.end, std::move(code), true});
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
            std::optional<std::string> code;
            if (count == 1 && first.digits >= 4 && first.digits <= 8) {
                code = std::string(text_.substr(first.begin, first.size()));
            } else if (count == 2 && first.digits >= 3 && first.digits <= 4 && last.digits >= 3 && last.digits <= 4) {
                const char c = *joiner(first, last);
                if (c == '-' || (c == ' ' && split))
                    code = std::string(text_.substr(first.begin, first.size())) +
                           std::string(text_.substr(last.begin, last.size()));
            }
            if (code && !excluded(first, last, *code)) candidates_.push_back({first.begin, last.end, *code, false});
            i = j;
        }
    }

    bool excluded(const Token& first, const Token& last, const std::string& code) const {
        if (!number_.empty() && code.size() <= number_.size() && number_.ends_with(code)) return true;
        if (in_signature(first.begin, last.end)) return true;
        // Part of a masked number ("138****5678").
        if (first.begin > 0 && text_[first.begin - 1] == '*') return true;
        if (last.end < text_.size() && text_[last.end] == '*') return true;
        return word_before(first.first_char, other_number_words()) || word_after(last.last_char, unit_words());
    }

    bool is_filler(std::size_t char_index) const {
        const std::size_t at = starts_[char_index];
        const std::string_view ch = text_.substr(at, gbk_char_size(text_, at));
        return std::find(filler_words().begin(), filler_words().end(), ch) != filler_words().end();
    }

    // One of `words` ends right before the character, fillers between.
    bool word_before(std::size_t char_index, const std::vector<std::string>& words) const {
        std::size_t i = char_index;
        while (i > 0 && is_filler(i - 1)) --i;
        const std::size_t end = i < starts_.size() ? starts_[i] : text_.size();
        for (const std::string& word : words) {
            if (word.size() > end || !boundary_[end - word.size()]) continue;
            if (ascii_equal_ignoring_case(text_.substr(end - word.size(), word.size()), word)) return true;
        }
        return false;
    }

    // One of `words` starts right after the character, blanks between.
    bool word_after(std::size_t char_index, const std::vector<std::string>& words) const {
        std::size_t i = char_index + 1;
        while (i < starts_.size() && (text_[starts_[i]] == ' ' || text_[starts_[i]] == '\t')) ++i;
        if (i >= starts_.size()) return false;
        const std::size_t at = starts_[i];
        for (const std::string& word : words) {
            if (!ascii_equal_ignoring_case(text_.substr(at, word.size()), word)) continue;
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
    std::vector<Token> tokens_;
    std::vector<std::pair<std::size_t, std::size_t>> signatures_;
    std::vector<Candidate> candidates_;
};

}  // namespace

std::string code_by_digits(std::string_view sms, std::string_view number) {
    const Message message(sms, number);
    const auto& candidates = message.candidates();
    const auto words = message.code_words_found();
    // The first code after a word, in its sentence.
    for (const auto& [begin, end] : words) {
        const std::size_t until = message.sentence_end(end);
        for (const auto& c : candidates)
            if (c.begin >= end && c.end <= until) return c.code;
    }
    // The nearest one before a word, in its sentence.
    for (const auto& [begin, end] : words) {
        const std::size_t from = message.sentence_start(begin);
        const std::string* nearest = nullptr;
        for (const auto& c : candidates)
            if (!c.letters && c.begin >= from && c.end <= begin) nearest = &c.code;
        if (nearest) return *nearest;
    }
    for (const auto& c : candidates)
        if (!c.letters) return c.code;
    return {};
}

PatternCode code_by_pattern(std::string_view sms, std::string_view pattern) {
    RegexMatcher matcher;
    if (!matcher.execute(pattern, sms, true, false, false)) return {false, {}};
    if (matcher.match_count() < 1) return {};
    return {true, matcher.submatch_count() > 0 ? matcher.submatch_text(1, 1) : matcher.match_text(1)};
}

FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern) {
    if (!pattern.empty()) {
        const PatternCode found = code_by_pattern(sms, pattern);
        return {found.code, found.code.empty() ? CodeRule::none : CodeRule::pattern, !found.valid};
    }
    std::string code = code_by_digits(sms, number);
    const CodeRule rule = code.empty() ? CodeRule::none : CodeRule::digits;
    return {std::move(code), rule, false};
}

std::string code_rule_note(CodeRule rule, bool bad_pattern) {
    if (bad_pattern) return "验证码规则有误,没有找到验证码"_gbk;
    switch (rule) {
    case CodeRule::keyword: return "验证码由关键字找到"_gbk;
    case CodeRule::digits: return "验证码由数字规则找到"_gbk;
    case CodeRule::pattern: return "验证码由自定义规则找到"_gbk;
    case CodeRule::none: break;
    }
    return {};
}

}  // namespace quorvel
