#include "client/code_finder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "client/code_reading.h"
#include "parse/regex_matcher.h"
#include "text/charset.h"
#include "text/gbk_chars.h"
#include "text/shown_text.h"

namespace quorvel {
namespace {

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The head of a UTF-8 message the finder reads: at most kFinderBytes, whole characters, not
// ending inside a run of letters and digits that goes on (a code cut in two is no code).
std::string_view utf8_head(std::string_view sms) {
    if (sms.size() <= kFinderBytes) return sms;
    std::size_t end = kFinderBytes;
    while (end > 0 && (static_cast<unsigned char>(sms[end]) & 0xC0) == 0x80) --end;
    if (ascii_alnum(sms[end]))
        while (end > 0 && ascii_alnum(sms[end - 1])) --end;
    return sms.substr(0, end);
}

// The same for GBK.
std::string_view gbk_head(std::string_view sms) {
    if (sms.size() <= kFinderBytes) return sms;
    std::size_t end = 0;
    std::size_t run = 0;  // where the run of single-byte letters and digits before `end` starts
    while (end < sms.size()) {
        const std::size_t size = gbk_char_size(sms, end);
        if (end + size > kFinderBytes) break;
        if (size != 1 || !ascii_alnum(sms[end])) run = end + size;
        end += size;
    }
    return sms.substr(0, ascii_alnum(sms[end]) ? run : end);
}

// The rented number as its digits are compared: without "+", blanks, dashes and brackets.
std::string digits_of(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')') digits += c;
    return digits;
}

// The code is the rented number, a run of four or more of its characters, or holds it whole:
// blanks and "-" aside, and the number both as given and without its "+" and brackets.
bool piece_of_number(std::string_view code, std::string_view number) {
    std::string bare;
    for (char c : code)
        if (c != ' ' && c != '\t' && c != '-') bare += c;
    std::string given;
    for (char c : number)
        if (c != ' ' && c != '\t' && c != '-') given += c;
    for (const std::string& form : {given, digits_of(number)}) {
        if (form.empty()) continue;
        if (bare == form) return true;
        if (bare.size() >= 4 && form.find(bare) != std::string::npos) return true;
        if (form.size() >= 4 && bare.find(form) != std::string::npos) return true;
    }
    return false;
}

enum class CandidateKind : std::uint8_t { digits, mixed, letters };

struct Candidate {
    std::uint32_t first_token = 0;  // [first_token, end_token)
    std::uint32_t end_token = 0;
    std::uint32_t begin = 0;  // characters, [begin, end)
    std::uint32_t end = 0;
    std::string code;
    CandidateKind kind = CandidateKind::digits;
};

// The candidates a tooltip lists at most.
constexpr std::size_t kMaxCandidates = 10;

// Words that say only "is": an order number after one of them is still an order number.
bool copula(std::u32string_view folded) {
    static const std::u32string_view words[] = {U"is",   U"是",    U"为",     U"為",  U"您的", U"您", U"你的", U"的",
                                                U"your", U"la",    U"adalah", U"ist", U"est",  U"es", U"e",    U"seu",
                                                U"sua",  U"votre", U"ihre",   U"ваш", U"anda", U"هو", U"הוא",  U"は"};
    return std::find(std::begin(words), std::end(words), folded) != std::end(words);
}

// Capital words that are no codes of letters.
bool common_capitals(std::string_view word) {
    static const std::string_view words[] = {
        "OTP",     "SMS",     "PIN",    "TAN",     "APP",     "YOU",      "THE",      "AND",          "FOR",
        "NOT",     "ARE",     "USE",    "CODE",    "YOUR",    "THIS",     "WITH",     "FROM",         "HAVE",
        "WILL",    "NEVER",   "SHARE",  "VALID",   "LOGIN",   "ENTER",    "DONT",     "STOP",         "HELP",
        "INFO",    "BANK",    "CARD",   "KODE",    "ANDA",    "JANGAN",   "BERIKAN",  "KEPADA",       "SIAPAPUN",
        "OTPNYA",  "RAHASIA", "UNTUK",  "ADALAH",  "INI",     "ITU",      "DAN",      "MOHON",        "CODIGO",
        "CÓDIGO",  "SENHA",   "CODE:",  "KOD",     "KODU",    "ONAY",     "NUMARA",   "ID",           "URL",
        "LINK",    "HTTP",    "HTTPS",  "WWW",     "COM",     "NET",      "ORG",      "EXPIRES",      "MINUTES",
        "MINS",    "SECONDS", "HOURS",  "TODAY",   "NOW",     "ONLY",     "ONCE",     "TIME",         "VERIFY",
        "CONFIRM", "ACCOUNT", "NUMBER", "REPLY",   "TEXT",    "CALL",     "FREE",     "ALL",          "VND",
        "USD",     "EUR",     "RUB",    "INR",     "IDR",     "GMT",      "UTC",      "AM",           "PM",
        "WEB",     "OK",      "YES",    "NO",      "MSG",     "PASSWORD", "SECURITY", "VERIFICATION", "IMPORTANT",
        "WARNING", "NOTICE",  "DO",     "IS",      "NEW",     "HERE",     "BELOW",    "READY",        "SENT",
        "ONLINE",  "SITE",    "TEAM",   "SUPPORT", "SERVICE", "MOBILE",   "PHONE",    "EMAIL",        "SIGN",
        "VIA",
    };
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The candidates of a message, what refuses each, and how well a code word points at it.
class CodeSearch : private SmsReading {
public:
    CodeSearch(std::string_view utf8, std::string_view number) : SmsReading(utf8), number_(number) {
        for (std::uint32_t i = 0; i < tokens_.size();) i = candidates_from(i);
    }

    FoundCode result() const;

private:
    void add(std::uint32_t first, std::uint32_t end, std::string code, CandidateKind kind) {
        if (code.size() < 3 || code.size() > 12) return;
        if (kind == CandidateKind::digits && code.size() > 10) return;
        Candidate c;
        c.first_token = first;
        c.end_token = end;
        c.begin = tokens_[first].first;
        c.end = tokens_[end - 1].end;
        c.code = std::move(code);
        c.kind = kind;
        if (!refused(c)) candidates_.push_back(std::move(c));
    }

    bool code_token(const Token& t) const {
        return (t.kind == TokenKind::digits || t.kind == TokenKind::ascii) && !is(t.word, WordKind::code);
    }

    // The candidates that start at token i; returns the token after them.
    std::uint32_t candidates_from(std::uint32_t i) {
        const Token& first = tokens_[i];
        if (!code_token(first) || in_link_[first.first]) return i + 1;
        // Single characters, one blank apart: a code spelled out ("7 k 2 m q").
        if (first.size() == 1) {
            std::uint32_t j = i + 1;
            while (j < tokens_.size() && code_token(tokens_[j]) && tokens_[j].size() == 1 &&
                   joiner(tokens_[j - 1], tokens_[j]) == U' ')
                ++j;
            if (j - i >= 4 && j - i <= 10) {
                std::string code;
                bool digit = false, letter = false, lower = false;
                for (std::uint32_t k = i; k < j; ++k) {
                    const char c = static_cast<char>(chars_[tokens_[k].first].cp);
                    code += c;
                    digit |= c >= '0' && c <= '9';
                    letter |= !(c >= '0' && c <= '9');
                    lower |= c >= 'a' && c <= 'z';
                }
                if (digit && !letter) return digit_sequence(i);
                if (digit || !lower) {
                    add(i, j, code, digit ? CandidateKind::mixed : CandidateKind::letters);
                    return j;
                }
            }
        }
        // Parts joined by single dashes, some with letters: HX-4N7, G-482915.
        std::uint32_t j = i + 1;
        bool letters = first.kind == TokenKind::ascii;
        while (j < tokens_.size() && code_token(tokens_[j]) && joiner(tokens_[j - 1], tokens_[j]) == U'-') {
            letters |= tokens_[j].kind == TokenKind::ascii;
            ++j;
        }
        if (!letters) return digit_sequence(i);
        if (j - i >= 2) {
            dashed(i, j);
            return j;
        }
        single_word(i);
        return i + 1;
    }

    void dashed(std::uint32_t i, std::uint32_t j) {
        // A prefix of letters before digits: the digits are the code.
        const std::string prefix = token_text(tokens_[i]);
        if (tokens_[i].size() <= 5 &&
            std::none_of(prefix.begin(), prefix.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            bool digits_after = true;
            std::string digits;
            for (std::uint32_t k = i + 1; k < j; ++k) {
                digits_after &= tokens_[k].kind == TokenKind::digits;
                digits += token_text(tokens_[k]);
            }
            if (digits_after) {
                if (digits.size() >= 3 && digits.size() <= 10) add(i + 1, j, digits, CandidateKind::digits);
                return;
            }
        }
        std::string code;
        std::size_t alnum = 0;
        for (std::uint32_t k = i; k < j; ++k) {
            const std::string part = token_text(tokens_[k]);
            const bool has_digit = std::any_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
            const bool has_lower = std::any_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; });
            if (!has_digit && has_lower) return;  // a word: "6-digit", "Wi-Fi"
            if (!code.empty()) code += '-';
            code += part;
            alnum += part.size();
        }
        if (alnum >= 3 && alnum <= 10) add(i, j, code, CandidateKind::mixed);
    }

    void single_word(std::uint32_t i) {
        const Token& t = tokens_[i];
        const std::string text = token_text(t);
        if (text.size() < 3 || text.size() > 10) return;
        std::size_t digits = 0, lower = 0;
        for (char c : text) {
            digits += c >= '0' && c <= '9';
            lower += c >= 'a' && c <= 'z';
        }
        if (digits == 0) {
            if (lower == 0 && t.word == kNoWord && !common_capitals(text)) add(i, i + 1, text, CandidateKind::letters);
            return;
        }
        if (unit_or_mask(text)) return;
        // A word with a number in it (iPhone13, Win10, covid19), not a code of random characters.
        std::size_t run = 0, longest = 0;
        for (char c : text) longest = std::max(longest, run = c >= 'a' && c <= 'z' ? run + 1 : 0);
        if (longest >= 3) return;
        add(i, i + 1, text, CandidateKind::mixed);
    }

    // 2nd, 10am, 24h, 5mins, 2048MB, 10h30, xx1234, x2: no codes.
    static bool unit_or_mask(const std::string& text) {
        std::size_t lead = 0;
        while (lead < text.size() && text[lead] >= '0' && text[lead] <= '9') ++lead;
        std::string rest;
        for (std::size_t i = lead; i < text.size(); ++i) rest += static_cast<char>(text[i] | 0x20);
        static const std::string_view suffixes[] = {"st",   "nd", "rd", "th",  "am",   "pm",  "h",   "hr", "hrs", "min",
                                                    "mins", "m",  "s",  "sec", "secs", "d",   "g",   "gb", "mb",  "kb",
                                                    "tb",   "k",  "km", "kg",  "x",    "p",   "ml",  "l",  "w",   "v",
                                                    "y",    "ms", "mm", "cm",  "hz",   "ghz", "mhz", "kw", "mah", "ph"};
        if (lead > 0 && std::find(std::begin(suffixes), std::end(suffixes), rest) != std::end(suffixes)) return true;
        // A time written 10h30.
        if (lead > 0 && lead <= 2 && text.size() > lead + 1 && (text[lead] | 0x20) == 'h' &&
            std::all_of(text.begin() + static_cast<long>(lead) + 1, text.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
        // Masked digits and numbered things: xx1234, x2, v2, no1234.
        std::size_t letters = 0;
        while (letters < text.size() && !(text[letters] >= '0' && text[letters] <= '9')) ++letters;
        const std::string head = text.substr(0, letters);
        const bool rest_digits = std::all_of(text.begin() + static_cast<long>(letters), text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
        if (rest_digits && letters > 0 &&
            (std::all_of(head.begin(), head.end(), [](char c) { return (c | 0x20) == 'x'; }) || head == "v" ||
             head == "V" || head == "No" || head == "NO" || head == "no"))
            return true;
        return false;
    }

    // Digits joined by single blanks, dashes, points, commas, colons or slashes: one number.
    std::uint32_t digit_sequence(std::uint32_t i) {
        std::uint32_t j = i + 1;
        bool other_joiner = false, dash = false;
        while (j < tokens_.size() && tokens_[j].kind == TokenKind::digits && !is(tokens_[j].word, WordKind::code)) {
            const char32_t c = joiner(tokens_[j - 1], tokens_[j]);
            if (c == U' ' || c == U'-')
                dash |= c == U'-';
            else if (c == U'.' || c == U',' || c == U':' || c == U'/')
                other_joiner = true;
            else
                break;
            ++j;
        }
        // A decimal, a date, a time, an amount with its thousands.
        if (other_joiner) return j;
        // A telephone number: +7 900 ..., (415) 555-0133.
        const std::uint32_t begin = tokens_[i].first;
        if (begin > 0 && cp(begin - 1) == U'+') return j;
        // An area code: (415) 555-0133.
        const std::uint32_t end = tokens_[j - 1].end;
        if (begin > 0 && cp(begin - 1) == U'(' && cp(end) == U')' &&
            (chars_.size() > end + 1 &&
             (chars_[end + 1].kind == CharKind::digit ||
              (cp(end + 1) == U' ' && chars_.size() > end + 2 && chars_[end + 2].kind == CharKind::digit))))
            return j;
        if (begin > 0) {
            std::size_t k = begin - 1;
            if (cp(k) == U' ' && k > 0) --k;
            if (cp(k) == U')' && k > 0 && chars_[k - 1].kind == CharKind::digit) return j;
        }
        std::vector<std::size_t> groups;
        std::size_t total = 0;
        for (std::uint32_t k = i; k < j; ++k) {
            groups.push_back(tokens_[k].size());
            total += tokens_[k].size();
        }
        const std::size_t count = groups.size();
        if (count == 1) {
            add(i, j, token_text(tokens_[i]), CandidateKind::digits);
            return j;
        }
        const std::size_t shortest = *std::min_element(groups.begin(), groups.end());
        const std::size_t longest = *std::max_element(groups.begin(), groups.end());
        // Thousands written with blanks: 5 000 000, 1 500.
        const bool thousands = !dash && groups[0] <= 3 &&
                               std::all_of(groups.begin() + 1, groups.end(), [](std::size_t g) { return g == 3; }) &&
                               (groups[0] < 3 || count >= 3);
        if (thousands || total > 10 || (count >= 3 && total >= 9)) return j;
        const bool spelled = longest == 1 && count >= 4;
        const bool grouped = shortest >= 2 && longest <= 5 && longest - shortest <= 1 && total >= 4;
        if (spelled || grouped) {
            std::string code;
            for (std::uint32_t k = i; k < j; ++k) code += token_text(tokens_[k]);
            add(i, j, code, CandidateKind::digits);
            return j;
        }
        // Dashes that join numbers of other lengths make a date or a telephone number; groups
        // a blank apart that do not belong together are numbers of their own.
        if (!dash)
            for (std::uint32_t k = i; k < j; ++k) add(k, k + 1, token_text(tokens_[k]), CandidateKind::digits);
        return j;
    }

    bool refused(const Candidate& c) const {
        // Letters too: the number is compared as it was given, whatever it holds.
        if (piece_of_number(c.code, number_)) return true;
        if (in_link_[c.begin] || in_signature(c.begin, c.end)) return true;
        // Masked digits: 138****5678, •••• 1234.
        const auto mask = [](char32_t ch) {
            return ch == U'*' || ch == U'•' || ch == U'…' || ch == U'x' || ch == U'X' || ch == U'·' || ch == U'＊';
        };
        if ((c.begin > 0 && mask(cp(c.begin - 1))) || mask(cp(c.end))) return true;
        if (c.begin > 1 && chars_[c.begin - 1].is_space() && mask(cp(c.begin - 2)) && mask(cp(c.begin - 3)))
            return true;
        if (c.begin > 0 &&
            (cp(c.begin - 1) == U'@' || cp(c.begin - 1) == U'/' || cp(c.begin - 1) == U'=' || cp(c.begin - 1) == U'&'))
            return true;
        // A label: "N26: 7304", "Maybank2u: TAC 773014".
        if (cp(c.end) == U':' || cp(c.end) == U'：') return true;
        // A telephone number written with its leading 0.
        if (c.kind == CandidateKind::digits && c.code.size() >= 9 && c.code.front() == '0') return true;
        if (year_of_a_date(c)) return true;
        return word_before_refuses(c) || word_after_refuses(c);
    }

    // A year beside a month's name: "January 4, 2027", "4 Jan 2027", "2027 年 1 月".
    bool year_of_a_date(const Candidate& c) const {
        if (c.kind != CandidateKind::digits || c.code.size() != 4 ||
            !(c.code.starts_with("19") || c.code.starts_with("20")))
            return false;
        const std::uint32_t from = c.first_token >= 3 ? c.first_token - 3 : 0;
        const std::uint32_t to = std::min<std::uint32_t>(c.end_token + 3, static_cast<std::uint32_t>(tokens_.size()));
        for (std::uint32_t k = from; k < to; ++k)
            if (is(tokens_[k].word, WordKind::month)) return true;
        return false;
    }

    // Back from the candidate: a word that makes it something else (within two words, fillers
    // aside), a currency or a month right before it. Not a word that a code word names the
    // code by ("Код для подтверждения оплаты: 7730", "clave de operación es 7310").
    bool word_before_refuses(const Candidate& c) const {
        int words = 0;
        bool label = false;  // a colon or an "is" between the word and the candidate
        std::uint32_t from = c.begin;
        for (std::uint32_t k = c.first_token; k-- > 0;) {
            const Token& t = tokens_[k];
            if (break_between(t.end, c.begin) || gap_has_clause_end(t.end, from)) return false;
            const bool adjacent = k + 1 == c.first_token && only_blanks_or(t.end, c.begin, U'$');
            label |= gap_has(t.end, from, U':') || gap_has(t.end, from, U'：');
            from = t.first;
            if (is(t.word, WordKind::code)) return false;
            // A number between: the word is that number's ("card ending 4471 is 482913").
            if (t.kind == TokenKind::digits) return false;
            if (is(t.word, WordKind::other) && words <= 2) return !(label && code_word_before(k));
            if ((is(t.word, WordKind::currency) || is(t.word, WordKind::month)) && adjacent) return true;
            if (weightless(t.word)) {
                label |= is(t.word, WordKind::filler) && copula(folded(t));
                continue;
            }
            if (++words > 2) return false;
        }
        return false;
    }

    // A code word within five words before token k, in the same clause.
    bool code_word_before(std::uint32_t k) const {
        int words = 0;
        std::uint32_t from = tokens_[k].first;
        while (k-- > 0) {
            const Token& t = tokens_[k];
            if (break_between(t.end, from) || gap_has_clause_end(t.end, from)) return false;
            from = t.first;
            if (is(t.word, WordKind::code)) return true;
            if (!weightless(t.word) && ++words > 5) return false;
        }
        return false;
    }

    // After it: a currency, a unit or a month right after; a word that makes it something
    // else after "is" and the like (12345678是您的订单号).
    bool word_after_refuses(const Candidate& c) const {
        std::uint32_t from = c.end;
        for (std::uint32_t k = c.end_token; k < tokens_.size(); ++k) {
            const Token& t = tokens_[k];
            if (!only_blanks(from, t.first)) return false;
            from = t.end;
            const bool next = k == c.end_token;
            if (next && (is(t.word, WordKind::currency) || is(t.word, WordKind::unit) || is(t.word, WordKind::month)))
                return true;
            if (is(t.word, WordKind::other)) return true;
            if (!is(t.word, WordKind::filler) || !copula(folded(t))) return false;
        }
        return false;
    }

    // How well a code word points at the candidate: the nearer, the better; after the word
    // better than before it; nothing across a sentence's end.
    int score(const Candidate& c) const {
        int best = -1000;
        const auto after = std::lower_bound(code_words_.begin(), code_words_.end(), c.begin + 1,
                                            [](const WordMatch& w, std::uint32_t v) { return w.end < v; });
        // The last code word that ends at or before the candidate's start.
        if (after != code_words_.begin()) {
            const WordMatch& w = *(after - 1);
            const std::uint32_t between = weight_between(w.end, c.begin);
            if (w.end <= c.begin && !break_between(w.end, c.begin) && static_cast<int>(between) <= limit(c, true))
                best = std::max(best, 100 - 6 * static_cast<int>(between));
        }
        const auto next = std::lower_bound(code_words_.begin(), code_words_.end(), c.end,
                                           [](const WordMatch& w, std::uint32_t v) { return w.begin < v; });
        if (next != code_words_.end() && limit(c, false) >= 0) {
            const std::uint32_t between = weight_between(c.end, next->begin);
            if (!break_between(c.end, next->begin) && static_cast<int>(between) <= limit(c, false))
                best = std::max(best, 92 - 6 * static_cast<int>(between));
        }
        return best;
    }

    // The most weight between a code word and a candidate of this kind; -1: never on this side.
    static int limit(const Candidate& c, bool after) {
        if (c.kind == CandidateKind::letters) return after ? 2 : -1;
        const std::size_t digits = c.code.size();
        if (c.kind == CandidateKind::mixed) return after ? 6 : 2;
        if (digits == 3 || digits >= 9) return after ? 4 : 2;
        return after ? 12 : 8;
    }

    std::string number_;
    std::vector<Candidate> candidates_;
};

// The best-scored code; none when another one scores alike, or nearly so with the same shape
// (a list of backup codes, two codes for two purposes). Codes of letters only count where
// no code with digits is near a code word (a brand in capitals often stands by one).
FoundCode CodeSearch::result() const {
    FoundCode found;
    struct Scored {
        const Candidate* candidate;
        int score;
    };
    std::vector<Scored> scored;
    bool digits_scored = false;
    for (const Candidate& c : candidates_) {
        if (c.kind != CandidateKind::digits && promo_) continue;
        if (c.kind == CandidateKind::letters && mostly_capitals(c.begin, c.end)) continue;
        const int s = score(c);
        if (s <= -1000) continue;
        scored.push_back({&c, s});
        digits_scored |= c.kind != CandidateKind::letters;
    }
    if (digits_scored)
        std::erase_if(scored, [](const Scored& s) { return s.candidate->kind == CandidateKind::letters; });
    const auto best = std::max_element(scored.begin(), scored.end(),
                                       [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<std::string> top;
    if (best != scored.end()) {
        for (const Scored& s : scored) {
            const bool alike =
                s.score == best->score || (s.score >= best->score - 24 && s.candidate->kind == best->candidate->kind &&
                                           s.candidate->code.size() == best->candidate->code.size());
            if (alike && top.size() < kMaxCandidates &&
                std::find(top.begin(), top.end(), s.candidate->code) == top.end())
                top.push_back(s.candidate->code);
        }
        if (top.size() == 1) {
            found.code = top.front();
            found.rule = CodeRule::code_word;
            return found;
        }
        found.candidates = std::move(top);
        return found;
    }
    if (promo_) return found;
    // No code word points at one: a number of 4 to 8 digits standing alone, in a sentence about
    // signing in or confirming, or in a message that holds little else.
    for (const Candidate& c : candidates_)
        if (top.size() < kMaxCandidates && c.kind == CandidateKind::digits && c.code.size() >= 4 &&
            c.code.size() <= 8 && (short_message() || context_in_sentence(c.begin, c.end)) &&
            std::find(top.begin(), top.end(), c.code) == top.end())
            top.push_back(c.code);
    if (top.size() == 1) {
        found.code = top.front();
        found.rule = CodeRule::lone;
    } else if (top.size() > 1) {
        found.candidates = std::move(top);
    }
    return found;
}

// Currency words right before or after the bytes [begin, end) of a UTF-8 text.
bool amount_around(std::string_view utf8, std::size_t begin, std::size_t end) {
    const std::vector<SmsChar> chars = read_sms_chars(utf8);
    const std::vector<WordMatch> words = find_code_words(chars);
    std::size_t first = 0;
    while (first < chars.size() && chars[first].byte < begin) ++first;
    std::size_t last = first;
    while (last < chars.size() && chars[last].byte < end) ++last;
    std::size_t before = first;
    while (before > 0 && chars[before - 1].is_space()) --before;
    std::size_t after = last;
    while (after < chars.size() && chars[after].is_space()) ++after;
    for (const WordMatch& w : words)
        if (w.kind == WordKind::currency && (w.end == before || w.begin == after)) return true;
    for (const WordMatch& w : words)
        if (w.kind == WordKind::other && w.end == before) {
            // Only the words of money: price, amount, 价格 ...
            std::u32string word;
            for (std::uint32_t i = w.begin; i < w.end; ++i) word += chars[i].fold;
            static const std::u32string_view money[] = {U"price", U"amount", U"total", U"cost", U"paid", U"价格",
                                                        U"价",    U"金额",   U"消费",  U"支付", U"付款", U"扣款",
                                                        U"收款",  U"转账",   U"费用",  U"费",   U"单价"};
            if (std::find(std::begin(money), std::end(money), word) != std::end(money)) return true;
        }
    return false;
}

}  // namespace

FoundCode find_code_utf8(std::string_view sms, std::string_view number) {
    const std::string_view head = utf8_head(sms);
    FoundCode found = CodeSearch(head, number).result();
    found.text_cut = head.size() < sms.size();
    return found;
}

FoundCode find_code_gbk(std::string_view sms, std::string_view number) {
    const std::string_view head = gbk_head(sms);
    // The head was cut here already; the UTF-8 form of a GBK head may be longer.
    FoundCode found = CodeSearch(gbk_to_utf8(head), number).result();
    found.text_cut = head.size() < sms.size();
    return found;
}

PatternCode code_by_pattern(std::string_view sms, std::string_view pattern, std::string_view number) {
    const std::string_view head = gbk_head(sms);
    RegexMatcher matcher;
    matcher.set_time_limit(kPatternTimeLimit);
    if (!matcher.execute(pattern, head, true, false, false)) return {false, {}};
    const auto span = matcher.submatch_span(1, matcher.submatch_count() > 0 ? 1 : 0);
    if (!span || span->first == span->second) return {};
    std::string code(head.substr(span->first, span->second - span->first));
    if (piece_of_number(code, number)) return {};
    const std::string before = gbk_to_utf8(head.substr(0, span->first));
    const std::string utf8 = before + gbk_to_utf8(code) + gbk_to_utf8(head.substr(span->second));
    if (amount_around(utf8, before.size(), before.size() + gbk_to_utf8(code).size())) return {};
    return {true, std::move(code)};
}

FoundCode find_code_without_keyword(std::string_view sms, std::string_view number, std::string_view pattern) {
    if (pattern.empty()) return find_code_gbk(sms, number);
    FoundCode found;
    found.text_cut = sms.size() > kFinderBytes;
    PatternCode by_pattern = code_by_pattern(sms, pattern, number);
    found.code = std::move(by_pattern.code);
    found.rule = found.code.empty() ? CodeRule::none : CodeRule::pattern;
    found.bad_pattern = !by_pattern.valid;
    return found;
}

FoundCode find_code_without_keyword_utf8(std::string_view sms, std::string_view number, std::string_view pattern) {
    if (pattern.empty()) return find_code_utf8(sms, number);
    // The person's pattern is GBK and reads GBK; a character GBK cannot hold becomes "?".
    FoundCode found = find_code_without_keyword(utf8_to_gbk_bytes(utf8_head(sms)), number, pattern);
    found.text_cut = sms.size() > kFinderBytes;
    return found;
}

std::string code_rule_note(CodeRule rule, bool bad_pattern) {
    if (bad_pattern) return ui_text("core", "验证码规则有误,没有找到验证码");
    switch (rule) {
    case CodeRule::keyword: return ui_text("core", "验证码由关键字找到");
    case CodeRule::code_word: return ui_text("core", "验证码由提示词找到");
    case CodeRule::lone: return ui_text("core", "验证码由独立数字规则找到");
    case CodeRule::pattern: return ui_text("core", "验证码由自定义规则找到");
    case CodeRule::none: break;
    }
    return {};
}

std::string code_rule_note(const FoundCode& found) {
    std::string note = code_rule_note(found.rule, found.bad_pattern);
    const auto line = [&note](const std::string& text) { note += (note.empty() ? "" : "\n") + text; };
    if (!found.candidates.empty()) {
        std::string list;
        for (const std::string& c : found.candidates) list += (list.empty() ? "" : ", ") + c;
        line(ui_text("core", "找到多个候选: %1").arg(ShownText(list)).gbk());
    }
    if (found.text_cut) line(ui_text("core", "短信过长,只在前64KB中找验证码").gbk());
    return note;
}

}  // namespace quorvel
