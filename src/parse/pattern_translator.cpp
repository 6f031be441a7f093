#include "parse/pattern_translator.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "text/charset.h"

namespace quorvel {

namespace {

// White space of the JScript dialect: the ASCII blanks plus the Unicode spaces and line
// separators. PCRE2's own \s (without UCP, which would also widen \d and \w) knows only ASCII.
constexpr std::string_view kSpaces =
    "\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    "\\x{205f}\\x{3000}\\x{feff}";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hex_value(char c) { return is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10); }

void append_code_point(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += "\\x{";
    out += digits;
    out += '}';
}

// One pass over the pattern, token by token, remembering what the last token was so that a
// quantifier without an atom before it (or a possessive form) fails as in the dialect.
class PatternTranslator {
public:
    PatternTranslator(std::string_view pattern, bool multiline) : p_(pattern), multiline_(multiline) {}

    std::optional<TranslatedPattern> run() {
        group_count_ = count_groups();
        out_.reserve(p_.size() + 16);
        while (i_ < p_.size()) {
            if (!outside_token()) return std::nullopt;
        }
        return TranslatedPattern{std::move(out_), quantified_backreference_};
    }

private:
    enum class Last { kNothing, kAtom, kQuantifier, kLazy };

    unsigned count_groups() const {
        unsigned count = 0;
        bool in_class = false;
        for (std::size_t k = 0; k < p_.size(); ++k) {
            const char c = p_[k];
            if (c == '\\') {
                ++k;
            } else if (in_class) {
                if (c == ']') in_class = false;
            } else if (c == '[') {
                in_class = true;
            } else if (c == '(' && (k + 1 >= p_.size() || p_[k + 1] != '?')) {
                ++count;
            }
        }
        return count;
    }

    void copy_character(std::string& out) {
        const std::size_t length = std::min(utf8_char_size(static_cast<unsigned char>(p_[i_])), p_.size() - i_);
        out.append(p_.substr(i_, length));
        i_ += length;
    }

    // Legacy octal escape starting at i_ (a digit 0-7): at most three digits, value <= 0377.
    void octal_escape(std::string& out) {
        unsigned value = unsigned(p_[i_] - '0');
        const std::size_t max_digits = value <= 3 ? 3 : 2;
        std::size_t used = 1;
        ++i_;
        while (used < max_digits && i_ < p_.size() && is_octal(p_[i_])) {
            value = value * 8 + unsigned(p_[i_] - '0');
            ++i_;
            ++used;
        }
        append_code_point(out, value);
    }

    bool fixed_hex(std::size_t at, std::size_t digits, unsigned& value) const {
        if (at + digits > p_.size()) return false;
        value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            if (!is_hex(p_[at + k])) return false;
            value = value * 16 + hex_value(p_[at + k]);
        }
        return true;
    }

    // An escape at i_ (the backslash). Sets `class_escape` for \d \D \w \W \s \S.
    bool escape(std::string& out, bool in_class, bool& class_escape) {
        class_escape = false;
        if (i_ + 1 >= p_.size()) return false;  // a backslash at the end
        const char e = p_[i_ + 1];
        switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
            out += '\\';
            out += e;
            i_ += 2;
            class_escape = true;
            return true;
        case 's':
            out += in_class ? std::string(kSpaces) : "[" + std::string(kSpaces) + "]";
            i_ += 2;
            class_escape = true;
            return true;
        case 'S':
            if (in_class)
                class_not_space_ = true;
            else
                out += "[^" + std::string(kSpaces) + "]";
            i_ += 2;
            class_escape = true;
            return true;
        case 'b':
            out += in_class ? "\\x{08}" : "\\b";
            i_ += 2;
            return true;
        case 'B':
            out += in_class ? "B" : "\\B";
            i_ += 2;
            return true;
        case 't':
        case 'n':
        case 'f':
        case 'r':
            out += '\\';
            out += e;
            i_ += 2;
            return true;
        case 'v':
            out += "\\x{0b}";  // PCRE2's \v is a class of vertical space
            i_ += 2;
            return true;
        case 'c': {
            const char x = i_ + 2 < p_.size() ? p_[i_ + 2] : '\0';
            if (is_letter(x) || (in_class && (is_digit(x) || x == '_'))) {
                append_code_point(out, unsigned(static_cast<unsigned char>(x)) % 32);
                i_ += 3;
            } else {
                out += "\\\\";  // a lone backslash; the "c" is read on its own
                i_ += 1;
            }
            return true;
        }
        case 'x':
        case 'u': {
            unsigned value = 0;
            const std::size_t digits = e == 'x' ? 2 : 4;
            if (!fixed_hex(i_ + 2, digits, value)) {
                out += e;
                i_ += 2;
                return true;
            }
            i_ += 2 + digits;
            if (value >= 0xD800 && value <= 0xDFFF) {
                // A lone surrogate never occurs in a converted subject.
                if (in_class) return false;
                out += "(?!)";
                return true;
            }
            append_code_point(out, value);
            return true;
        }
        default: break;
        }
        if (is_digit(e)) {
            if (!in_class && e != '0') {
                std::size_t k = i_ + 1;
                unsigned long number = 0;
                while (k < p_.size() && is_digit(p_[k])) {
                    if (number < 100000) number = number * 10 + unsigned(p_[k] - '0');
                    ++k;
                }
                if (number <= group_count_) {
                    out += "\\g{" + std::to_string(number) + "}";
                    backreference_ = true;
                    i_ = k;
                    return true;
                }
            }
            if (e == '8' || e == '9') {  // not octal: the digit itself
                out += e;
                i_ += 2;
                return true;
            }
            ++i_;
            octal_escape(out);
            return true;
        }
        if (is_letter(e)) {  // an identity escape in this dialect
            out += e;
            i_ += 2;
            return true;
        }
        ++i_;
        if (static_cast<unsigned char>(e) < 0x80) out += '\\';
        copy_character(out);
        return true;
    }

    bool quantifier_allowed(bool after_backreference) {
        if (last_ != Last::kAtom) return false;
        last_ = Last::kQuantifier;
        if (after_backreference) quantified_backreference_ = true;
        return true;
    }

    // "{n}", "{n,}" or "{n,m}" at i_; its length, 0 when the brace is a literal.
    std::size_t braced_quantifier() const {
        std::size_t k = i_ + 1;
        const std::size_t first = k;
        while (k < p_.size() && is_digit(p_[k])) ++k;
        if (k == first) return 0;
        if (k < p_.size() && p_[k] == ',') {
            ++k;
            while (k < p_.size() && is_digit(p_[k])) ++k;
        }
        if (k >= p_.size() || p_[k] != '}') return 0;
        return k + 1 - i_;
    }

    bool outside_token() {
        const char c = p_[i_];
        const bool after_backreference = std::exchange(backreference_, false);
        switch (c) {
        case '\\': {
            bool class_escape = false;
            const char e = i_ + 1 < p_.size() ? p_[i_ + 1] : '\0';
            if (!escape(out_, false, class_escape)) return false;
            last_ = (e == 'b' || e == 'B') ? Last::kNothing : Last::kAtom;
            return true;
        }
        case '[': return character_class();
        case '(':
            if (i_ + 1 < p_.size() && p_[i_ + 1] == '?') {
                if (i_ + 2 >= p_.size()) return false;
                const char kind = p_[i_ + 2];
                if (kind != ':' && kind != '=' && kind != '!') return false;
                out_.append(p_.substr(i_, 3));
                i_ += 3;
            } else {
                out_ += '(';
                ++i_;
            }
            last_ = Last::kNothing;
            return true;
        case ')':
            out_ += ')';
            ++i_;
            last_ = Last::kAtom;
            return true;
        case '|':
            out_ += c;
            ++i_;
            last_ = Last::kNothing;
            return true;
        case '^':
        case '$':
            // With Multiline the dialect's line ends are the line feed and the carriage return,
            // each on its own: "^" also matches between "\r" and "\n". Without it, the very
            // start and the very end (PCRE2_DOLLAR_ENDONLY).
            if (multiline_)
                out_ += c == '^' ? "(?<![^\\n\\r])" : "(?![^\\n\\r])";
            else
                out_ += c;
            ++i_;
            last_ = Last::kNothing;
            return true;
        case '*':
        case '+':
        case '?':
            if (c == '?' && last_ == Last::kQuantifier) {
                last_ = Last::kLazy;
            } else if (!quantifier_allowed(after_backreference)) {
                return false;  // nothing to repeat, or a possessive form
            }
            out_ += c;
            ++i_;
            return true;
        case '{': {
            const std::size_t length = braced_quantifier();
            if (length == 0) {
                out_ += "\\{";
                ++i_;
                last_ = Last::kAtom;
                return true;
            }
            if (!quantifier_allowed(after_backreference)) return false;
            out_.append(p_.substr(i_, length));
            i_ += length;
            return true;
        }
        case '}':
        case ']':
            out_ += '\\';
            out_ += c;
            ++i_;
            last_ = Last::kAtom;
            return true;
        default:
            copy_character(out_);
            last_ = Last::kAtom;
            return true;
        }
    }

    static bool is_class_escape_at(std::string_view p, std::size_t k) {
        if (k + 1 >= p.size() || p[k] != '\\') return false;
        const char e = p[k + 1];
        return e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S';
    }

    bool character_class() {
        ++i_;
        bool negated = false;
        if (i_ < p_.size() && p_[i_] == '^') {
            negated = true;
            ++i_;
        }
        std::string body;
        class_not_space_ = false;
        bool previous_was_class_escape = false;
        bool first = true;
        for (;;) {
            if (i_ >= p_.size()) return false;  // unterminated class
            const char c = p_[i_];
            if (c == ']') {
                ++i_;
                break;
            }
            bool class_escape = false;
            if (c == '\\') {
                if (!escape(body, true, class_escape)) return false;
            } else if (c == '[') {
                body += "\\[";  // never a POSIX class here
                ++i_;
            } else if (c == '-') {
                // A hyphen next to a class escape, or at either end, is a plain hyphen.
                const bool at_end = i_ + 1 >= p_.size() || p_[i_ + 1] == ']';
                if (first || at_end || previous_was_class_escape || is_class_escape_at(p_, i_ + 1))
                    body += "\\-";
                else
                    body += '-';
                ++i_;
            } else {
                copy_character(body);
            }
            previous_was_class_escape = class_escape;
            first = false;
        }
        const std::string spaces(kSpaces);
        if (class_not_space_) {
            // \S cannot stand inside a PCRE2 class beside the spaces list; spell the union out.
            if (negated)
                out_ += body.empty() ? "[" + spaces + "]" : "(?:(?![" + body + "])[" + spaces + "])";
            else
                out_ += body.empty() ? "[^" + spaces + "]" : "(?:[" + body + "]|[^" + spaces + "])";
        } else if (body.empty()) {
            out_ += negated ? "[\\d\\D]" : "[^\\d\\D]";  // [^] is any character, [] none
        } else {
            out_ += negated ? "[^" : "[";
            out_ += body;
            out_ += ']';
        }
        last_ = Last::kAtom;
        return true;
    }

    std::string_view p_;
    bool multiline_;
    std::size_t i_ = 0;
    std::string out_;
    unsigned group_count_ = 0;
    Last last_ = Last::kNothing;
    bool class_not_space_ = false;
    bool backreference_ = false;  // the token just read is a backreference
    bool quantified_backreference_ = false;
};

}  // namespace

std::optional<TranslatedPattern> translate_pattern(std::string_view pattern, bool multiline) {
    return PatternTranslator(pattern, multiline).run();
}

}  // namespace quorvel
