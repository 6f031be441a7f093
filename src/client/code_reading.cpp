#include "client/code_reading.h"

#include <algorithm>

namespace quorvel {

SmsReading::SmsReading(std::string_view utf8) : chars_(read_sms_chars(utf8)) {
    word_of_char_.assign(chars_.size(), kNoWord);
    for (const WordMatch& w : find_code_words(chars_)) {
        words_.push_back(w);
        for (std::uint32_t i = w.begin; i < w.end; ++i) word_of_char_[i] = static_cast<std::uint8_t>(w.kind);
        if (w.kind == WordKind::code) code_words_.push_back(w);
        if (w.kind == WordKind::code || w.kind == WordKind::context) context_words_.push_back(w);
        if (w.kind == WordKind::promo) promo_ = true;
    }
    for (const SmsChar& ch : chars_) {
        upper_ += ch.cp >= U'A' && ch.cp <= U'Z';
        lower_ += ch.cp >= U'a' && ch.cp <= U'z';
    }
    mark_links();
    cut_tokens();
    sum_weights();
    find_signatures();
    std::size_t words = 0, ideo = 0;
    for (const Token& t : tokens_) ++(t.kind == TokenKind::ideo ? ideo : words);
    short_ = words + ideo / 3 <= 3;
}

bool SmsReading::word_split(std::size_t at) const {
    // Where a word that may stand against a number (code1234, Rp50000, 2048MB) begins or ends.
    if (at == 0 || at >= chars_.size()) return false;
    const std::uint8_t before = word_of_char_[at - 1], after = word_of_char_[at];
    if (before == after && (before == kNoWord || !starts_word(at))) return false;
    const auto splits = [](std::uint8_t w) {
        return is(w, WordKind::code) || is(w, WordKind::other) || is(w, WordKind::currency) || is(w, WordKind::unit) ||
               is(w, WordKind::month);
    };
    return splits(before) || splits(after);
}

bool SmsReading::starts_word(std::size_t at) const {
    const auto it = std::lower_bound(words_.begin(), words_.end(), at,
                                     [](const WordMatch& w, std::size_t v) { return w.begin < v; });
    return it != words_.end() && it->begin == at;
}

void SmsReading::mark_links() {
    in_link_.assign(chars_.size(), false);
    for (std::size_t i = 0; i < chars_.size();) {
        if (chars_[i].is_space() || chars_[i].kind == CharKind::ideo) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool letters = false, slash = false, dot = false, at = false, scheme = false, lower = false, upper = false,
             digit = false, plain = true;
        while (end < chars_.size() && !chars_[end].is_space() && chars_[end].kind != CharKind::ideo) {
            const char32_t c = chars_[end].cp;
            letters |= chars_[end].kind == CharKind::ascii;
            lower |= c >= U'a' && c <= U'z';
            upper |= c >= U'A' && c <= U'Z';
            digit |= chars_[end].kind == CharKind::digit;
            slash |= c == U'/';
            dot |= c == U'.';
            at |= c == U'@';
            plain &=
                chars_[end].kind == CharKind::digit || chars_[end].kind == CharKind::ascii || c == U'+' || c == U'/';
            if (c == U':' && end + 2 < chars_.size() && chars_[end + 1].cp == U'/' && chars_[end + 2].cp == U'/')
                scheme = true;
            ++end;
        }
        const bool www = end - i > 4 && chars_[i].fold == U'w' && chars_[i + 1].fold == U'w' &&
                         chars_[i + 2].fold == U'w' && chars_[i + 3].cp == U'.';
        const bool hash = plain && end - i == 11 && lower && upper && digit;
        if (scheme || www || (letters && slash && dot) || (at && dot && letters) || hash)
            std::fill(in_link_.begin() + static_cast<long>(i), in_link_.begin() + static_cast<long>(end), true);
        i = end;
    }
}

void SmsReading::cut_tokens() {
    const std::size_t n = chars_.size();
    for (std::size_t i = 0; i < n;) {
        const SmsChar& c = chars_[i];
        Token t;
        t.first = static_cast<std::uint32_t>(i);
        if (c.kind == CharKind::ideo) {
            t.kind = TokenKind::ideo;
            ++i;
        } else if (c.kind == CharKind::digit || c.kind == CharKind::ascii || c.kind == CharKind::latin) {
            bool latin = false, letters = false;
            do {
                latin |= chars_[i].kind == CharKind::latin;
                letters |= chars_[i].kind != CharKind::digit;
                ++i;
            } while (i < n &&
                     (chars_[i].kind == CharKind::digit || chars_[i].kind == CharKind::ascii ||
                      chars_[i].kind == CharKind::latin) &&
                     !word_split(i));
            t.kind = latin ? TokenKind::word : letters ? TokenKind::ascii : TokenKind::digits;
        } else if (c.kind == CharKind::letter) {
            do ++i;
            while (i < n &&
                   (chars_[i].kind == CharKind::letter || (chars_[i].kind == CharKind::latin && chars_[i].fold == 0)) &&
                   !word_split(i));
            t.kind = TokenKind::word;
        } else {
            ++i;
            continue;
        }
        t.end = static_cast<std::uint32_t>(i);
        t.word = word_of_char_[t.first];
        tokens_.push_back(t);
    }
}

bool SmsReading::hard_break(std::size_t i) const {
    const char32_t c = chars_[i].cp;
    if (c == U'。' || c == U'！' || c == U'？' || c == U'!' || c == U'?' || c == U';' || c == U'；' || c == U'؟' ||
        c == U'۔')
        return true;
    // A full stop after an abbreviation (Rs. 500, No. 1234) ends no sentence.
    return c == U'.' && (i + 1 >= chars_.size() || chars_[i + 1].is_space()) &&
           !(i > 0 && (is(word_of_char_[i - 1], WordKind::currency) || is(word_of_char_[i - 1], WordKind::other) ||
                       is(word_of_char_[i - 1], WordKind::month) || is(word_of_char_[i], WordKind::other)));
}

void SmsReading::sum_weights() {
    const std::size_t n = chars_.size();
    weight_.assign(n + 1, 0);
    breaks_.assign(n + 1, 0);
    std::size_t next_token = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w = 0;
        if (next_token < tokens_.size() && tokens_[next_token].first == i) {
            const Token& t = tokens_[next_token++];
            if (!weightless(t.word)) w = t.kind == TokenKind::ideo ? 1 : 2;
        } else if (chars_[i].kind == CharKind::line && (i == 0 || chars_[i - 1].kind != CharKind::line)) {
            w = 1;
        }
        weight_[i + 1] = weight_[i] + w;
        breaks_[i + 1] = breaks_[i] + (hard_break(i) ? 1 : 0);
    }
}

std::string SmsReading::text_of(std::uint32_t from, std::uint32_t to) const {
    std::string s;
    for (std::uint32_t i = from; i < to; ++i)
        if (chars_[i].cp < 0x80) s += static_cast<char>(chars_[i].cp);
    return s;
}

void SmsReading::find_signatures() {
    std::size_t first = 0, last = chars_.size();
    while (first < last && chars_[first].is_space()) ++first;
    while (last > first && chars_[last - 1].is_space()) --last;
    if (first == last) return;
    const auto closes = [](char32_t open, char32_t close) {
        return (open == U'【' && close == U'】') || (open == U'[' && close == U']') ||
               (open == U'〔' && close == U'〕') || (open == U'「' && close == U'」');
    };
    const char32_t open = chars_[first].cp;
    if (open == U'【' || open == U'[' || open == U'〔' || open == U'「') {
        std::size_t close = first + 1;
        while (close < last && !closes(open, chars_[close].cp)) ++close;
        if (close < last && !word_right_before(first)) signatures_.push_back({first + 1, close});
    }
    const char32_t close = chars_[last - 1].cp;
    if (close == U'】' || close == U']' || close == U'〕' || close == U'」') {
        std::size_t at = last - 1;
        while (at > first && !closes(chars_[at - 1].cp, close)) --at;
        if (at > first && !word_right_before(at - 1)) signatures_.push_back({at, last});
    }
}

bool SmsReading::in_signature(std::uint32_t begin, std::uint32_t end) const {
    return std::any_of(signatures_.begin(), signatures_.end(),
                       [&](const auto& s) { return begin >= s.first && end <= s.second; });
}

bool SmsReading::word_right_before(std::size_t at) const {
    while (at > 0 && (chars_[at - 1].is_space() || cp(at - 1) == U':')) --at;
    return at > 0 && is(word_of_char_[at - 1], WordKind::code);
}

std::u32string SmsReading::folded(const Token& t) const {
    std::u32string s;
    for (std::uint32_t i = t.first; i < t.end; ++i)
        if (chars_[i].fold != 0) s += chars_[i].fold;
    return s;
}

bool SmsReading::gap_has(std::size_t from, std::size_t to, char32_t ch) const {
    for (std::size_t i = from; i < to; ++i)
        if (chars_[i].cp == ch) return true;
    return false;
}

bool SmsReading::only_blanks_or(std::size_t from, std::size_t to, char32_t ch) const {
    for (std::size_t i = from; i < to; ++i)
        if (chars_[i].kind != CharKind::blank && chars_[i].cp != ch && chars_[i].cp != U':') return false;
    return true;
}

bool SmsReading::only_blanks(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i)
        if (chars_[i].kind != CharKind::blank) return false;
    return true;
}

bool SmsReading::gap_has_clause_end(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) {
        const char32_t ch = chars_[i].cp;
        // Not the comma of a number's thousands (5,000.00).
        const bool thousands = ch == U',' && i > 0 && i + 1 < chars_.size() && chars_[i - 1].kind == CharKind::digit &&
                               chars_[i + 1].kind == CharKind::digit;
        if ((ch == U',' && !thousands) || ch == U'，' || ch == U'、' || ch == U'|' || ch == U'(' || ch == U')' ||
            ch == U'（' || ch == U'）' || ch == U'،')
            return true;
    }
    return false;
}

bool SmsReading::context_in_sentence(std::uint32_t begin, std::uint32_t end) const {
    const auto near = [&](const WordMatch& w) {
        return (w.kind == WordKind::code || w.kind == WordKind::context) &&
               (w.end <= begin ? !break_between(w.end, begin) : !break_between(end, w.begin));
    };
    // Only the nearest words on either side can share its sentence.
    const auto after = std::lower_bound(context_words_.begin(), context_words_.end(), end,
                                        [](const WordMatch& w, std::uint32_t v) { return w.begin < v; });
    return (after != context_words_.end() && near(*after)) || (after != context_words_.begin() && near(*(after - 1)));
}

bool SmsReading::mostly_capitals(std::uint32_t begin, std::uint32_t end) const {
    std::size_t upper = upper_, lower = lower_;
    for (std::size_t i = begin; i < end; ++i) {
        upper -= chars_[i].cp >= U'A' && chars_[i].cp <= U'Z';
        lower -= chars_[i].cp >= U'a' && chars_[i].cp <= U'z';
    }
    return upper >= 6 && upper > 4 * lower;
}

}  // namespace quorvel
