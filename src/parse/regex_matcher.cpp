#include "parse/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "http/charset.h"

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
unsigned hex_value(char c) {
    return is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// Bytes of the UTF-8 character that starts with `lead`.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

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

// Rewrites a pattern of the JScript dialect into PCRE2 syntax with the same meaning, so that
// PCRE2's extensions (verbs, named groups, look-behind, possessive quantifiers, \A, \h,
// \Q...\E, POSIX classes) are not reachable and the dialect's own readings of \s, \v, \cX,
// legacy octal escapes and identity escapes hold. Fails where the dialect has a syntax error.
class PatternTranslator {
public:
    explicit PatternTranslator(std::string_view pattern) : p_(pattern) {}

    std::optional<std::string> run() {
        group_count_ = count_groups();
        out_.reserve(p_.size() + 16);
        while (i_ < p_.size()) {
            if (!outside_token()) return std::nullopt;
        }
        return std::move(out_);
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
        const std::size_t length = std::min(utf8_length(static_cast<unsigned char>(p_[i_])),
                                            p_.size() - i_);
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
            case 'd': case 'D': case 'w': case 'W':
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
            case 't': case 'n': case 'f': case 'r':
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
            default:
                break;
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

    bool quantifier_allowed() {
        if (last_ != Last::kAtom) return false;
        last_ = Last::kQuantifier;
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
        switch (c) {
            case '\\': {
                bool class_escape = false;
                const char e = i_ + 1 < p_.size() ? p_[i_ + 1] : '\0';
                if (!escape(out_, false, class_escape)) return false;
                last_ = (e == 'b' || e == 'B') ? Last::kNothing : Last::kAtom;
                return true;
            }
            case '[':
                return character_class();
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
            case '|': case '^': case '$':
                out_ += c;
                ++i_;
                last_ = Last::kNothing;
                return true;
            case '*': case '+': case '?':
                if (c == '?' && last_ == Last::kQuantifier) {
                    last_ = Last::kLazy;
                } else if (!quantifier_allowed()) {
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
                if (!quantifier_allowed()) return false;
                out_.append(p_.substr(i_, length));
                i_ += length;
                return true;
            }
            case '}': case ']':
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
                out_ += body.empty() ? "[" + spaces + "]"
                                     : "(?:(?![" + body + "])[" + spaces + "])";
            else
                out_ += body.empty() ? "[^" + spaces + "]"
                                     : "(?:[" + body + "]|[^" + spaces + "])";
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
    std::size_t i_ = 0;
    std::string out_;
    unsigned group_count_ = 0;
    Last last_ = Last::kNothing;
    bool class_not_space_ = false;
};

bool is_gbk_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool is_gbk_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Bytes of the GBK character at `at`: a lead byte with a trail byte makes a pair.
std::size_t gbk_length(std::string_view gbk, std::size_t at) {
    const auto b = static_cast<unsigned char>(gbk[at]);
    if (is_gbk_lead(b) && at + 1 < gbk.size() && is_gbk_trail(static_cast<unsigned char>(gbk[at + 1])))
        return 2;
    return 1;
}

std::string replace_quote_marker(std::string_view pattern) {
    static const std::string marker = "#引号"_gbk;
    std::string out;
    out.reserve(pattern.size());
    // "#" is never the second byte of a pair, so a byte search finds whole markers only.
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = pattern.find(marker, from);
        if (at == std::string_view::npos) break;
        out.append(pattern.substr(from, at - from));
        out += '"';
        from = at + marker.size();
    }
    out.append(pattern.substr(from));
    return out;
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

}  // namespace

struct RegexMatcher::Expression {
    std::string pattern;  // GBK, after the quote marker was replaced
    std::unique_ptr<pcre2_code, CodeDeleter> code;  // null when the pattern does not compile
    bool global = true;
};

// Offsets into the UTF-8 form of the subject; texts are cut out of the GBK subject on demand.
struct RegexMatcher::Matches {
    static constexpr std::size_t kStride = 32;

    std::string utf8;
    std::size_t pairs = 1;  // capture groups + 1
    std::size_t count = 0;
    std::vector<PCRE2_SIZE> offsets;  // count * pairs * 2, PCRE2_UNSET for a group that took no part
    // GBK offset of the first character boundary at or after every kStride-th UTF-8 byte;
    // empty when the subject's characters could not be paired one to one with the GBK bytes
    // (then texts are converted instead of cut).
    std::vector<std::size_t> checkpoints;

    const PCRE2_SIZE* pair(std::size_t match, std::size_t group) const {
        return offsets.data() + (match * pairs + group) * 2;
    }

    // Pairs every GBK character with the UTF-8 character the converter made of it.
    void build_checkpoints(std::string_view gbk) {
        std::vector<std::size_t> points;
        points.reserve(utf8.size() / kStride + 2);
        std::size_t g = 0, u = 0;
        const auto* ub = reinterpret_cast<const unsigned char*>(utf8.data());
        while (g < gbk.size()) {
            while (points.size() * kStride <= u) points.push_back(g);
            if (u >= utf8.size()) return;
            const auto b = static_cast<unsigned char>(gbk[g]);
            if (b < 0x80) {
                if (ub[u] != b) return;
                ++g;
                ++u;
                continue;
            }
            if (ub[u] < 0xC0) return;
            const std::size_t length = utf8_length(ub[u]);
            if (u + length > utf8.size()) return;
            g += gbk_length(gbk, g);
            u += length;
        }
        if (u != utf8.size()) return;
        while (points.size() * kStride <= u) points.push_back(g);
        checkpoints = std::move(points);
    }

    // Walks from a known pair of positions to the UTF-8 position `target`.
    std::size_t walk(std::string_view gbk, std::size_t g, std::size_t u, std::size_t target) const {
        const auto* ub = reinterpret_cast<const unsigned char*>(utf8.data());
        while (u < target && g < gbk.size()) {
            const auto b = static_cast<unsigned char>(gbk[g]);
            if (b < 0x80) {
                ++g;
                ++u;
            } else {
                g += gbk_length(gbk, g);
                u += utf8_length(ub[u]);
            }
        }
        return g;
    }

    std::size_t gbk_offset(std::string_view gbk, std::size_t u) const {
        const std::size_t k = u / kStride;
        std::size_t boundary = k * kStride;
        while (boundary < utf8.size() && (static_cast<unsigned char>(utf8[boundary]) & 0xC0) == 0x80)
            ++boundary;
        return walk(gbk, checkpoints[k], boundary, u);
    }

    std::string text(std::string_view gbk, std::size_t begin, std::size_t end) const {
        if (begin >= end) return {};
        if (checkpoints.empty()) return utf8_to_gbk_bytes(std::string_view(utf8).substr(begin, end - begin));
        const std::size_t g_begin = gbk_offset(gbk, begin);
        const std::size_t g_end = walk(gbk, g_begin, begin, end);
        return std::string(gbk.substr(g_begin, g_end - g_begin));
    }

    std::string group_text(std::string_view gbk, std::size_t match, std::size_t group) const {
        const PCRE2_SIZE* ov = pair(match, group);
        if (ov[0] == PCRE2_UNSET) return {};
        return text(gbk, ov[0], ov[1]);
    }

    // Characters before the start of match `match` (the index the dialect reports).
    std::size_t first_index(std::size_t match) const {
        const PCRE2_SIZE start = pair(match, 0)[0];
        std::size_t characters = 0;
        for (std::size_t k = 0; k < start; ++k)
            if ((static_cast<unsigned char>(utf8[k]) & 0xC0) != 0x80) ++characters;
        return characters;
    }
};

namespace {

// 0-based byte position of `needle` in `gbk` at or after byte `start`, stepping over
// double-byte characters; -2 when absent (an empty needle is never found).
long find_from(std::string_view gbk, std::string_view needle, std::size_t start) {
    if (needle.empty()) return -2;
    std::size_t at = 0;
    while (at < start && at < gbk.size()) at += gbk_length(gbk, at);
    while (at + needle.size() <= gbk.size()) {
        if (gbk.compare(at, needle.size(), needle) == 0) return static_cast<long>(at);
        at += gbk_length(gbk, at);
    }
    return -2;
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

RegexMatcher RegexMatcher::copy() const {
    RegexMatcher other;
    other.expression_ = expression_;
    other.matches_ = matches_;
    other.subject_ = subject_;
    return other;
}

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool case_sensitive,
                           bool multiline, bool global, bool quote_marker) {
    std::string subject_copy(subject);  // the arguments may point into this matcher
    auto expression = std::make_shared<Expression>();
    expression->pattern = quote_marker ? replace_quote_marker(pattern) : std::string(pattern);
    expression->global = global;
    expression_.reset();
    matches_.reset();

    const std::optional<std::string> translated =
        PatternTranslator(gbk_to_utf8(expression->pattern)).run();
    if (translated) {
        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
            pcre2_compile_context_create(nullptr));
        if (context) pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // the dot spares only "\n"
        std::uint32_t options = PCRE2_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY |
                                PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
        if (!case_sensitive) options |= PCRE2_CASELESS;
        if (multiline) options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        if (context) {
            expression->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()),
                                                 translated->size(), options, &error, &error_offset,
                                                 context.get()));
        }
    }
    pcre2_code* code = expression->code.get();
    expression_ = expression;
    if (code == nullptr) {
        subject_ = std::move(subject_copy);
        return false;
    }

    const bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    auto matches = std::make_shared<Matches>();
    matches->utf8 = gbk_to_utf8(subject_copy);
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    matches->pairs = std::size_t(captures) + 1;

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> match_context(
        pcre2_match_context_create(nullptr));
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jit_stack;
    if (jit && match_context) {
        jit_stack.reset(pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr));
        if (jit_stack) pcre2_jit_stack_assign(match_context.get(), nullptr, jit_stack.get());
    }
    if (!data || !match_context) {
        subject_ = std::move(subject_copy);
        return false;
    }

    const auto* text = reinterpret_cast<PCRE2_SPTR>(matches->utf8.data());
    const std::size_t length = matches->utf8.size();
    std::uint32_t match_options = 0;  // the whole subject is checked once, on the first call
    PCRE2_SIZE start = 0;
    while (start <= length) {
        int rc = pcre2_match(code, text, length, start, match_options, data.get(), match_context.get());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && (match_options & PCRE2_NO_JIT) == 0) {
            match_options |= PCRE2_NO_JIT;  // deep backtracking: the interpreter keeps its frames on the heap
            rc = pcre2_match(code, text, length, start, match_options, data.get(), match_context.get());
        }
        match_options |= PCRE2_NO_UTF_CHECK;
        // No match, or a resource limit hit by a runaway pattern: the matches so far stand.
        if (rc <= 0) break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        const std::size_t set = std::min<std::size_t>(std::size_t(rc), matches->pairs);
        matches->offsets.insert(matches->offsets.end(), ov, ov + set * 2);
        matches->offsets.insert(matches->offsets.end(), (matches->pairs - set) * 2, PCRE2_UNSET);
        ++matches->count;
        if (!global) break;
        if (ov[1] > ov[0]) {
            start = ov[1];
        } else {
            // After an empty match the search goes on one character further.
            if (ov[1] >= length) break;
            start = ov[1] + utf8_length(text[ov[1]]);
        }
    }
    matches->build_checkpoints(subject_copy);
    matches_ = std::move(matches);
    subject_ = std::move(subject_copy);
    return true;
}

std::string RegexMatcher::pattern() const { return expression_ ? expression_->pattern : std::string(); }

std::string RegexMatcher::replace(std::string_view replacement) const {
    if (!matches_) return {};
    const Matches& m = *matches_;
    const std::size_t groups = m.pairs - 1;
    std::string out;
    out.reserve(subject_.size() + replacement.size());
    std::size_t last = 0;  // UTF-8 offset after the previous match
    for (std::size_t k = 0; k < m.count; ++k) {
        const PCRE2_SIZE* whole = m.pair(k, 0);
        out += m.text(subject_, last, whole[0]);
        // "$" is never the second byte of a pair, so the replacement is read byte by byte.
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
            if (c != '$' || next == '\0') {
                out += c;
                continue;
            }
            if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out += m.text(subject_, whole[0], whole[1]);
                ++i;
            } else if (next == '`') {
                out += m.text(subject_, 0, whole[0]);
                ++i;
            } else if (next == '\'') {
                out += m.text(subject_, whole[1], m.utf8.size());
                ++i;
            } else if (is_digit(next)) {
                // Two digits when they name a group, else one digit when it does, else literal.
                const std::size_t one = std::size_t(next - '0');
                const char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                const std::size_t two = is_digit(third) ? one * 10 + std::size_t(third - '0') : 0;
                if (two >= 1 && two <= groups) {
                    out += m.group_text(subject_, k, two);
                    i += 2;
                } else if (one >= 1 && one <= groups) {
                    out += m.group_text(subject_, k, one);
                    i += 1;
                } else {
                    out += '$';
                }
            } else {
                out += '$';
            }
        }
        last = whole[1];
    }
    out += m.text(subject_, last, m.utf8.size());
    return out;
}

std::int32_t RegexMatcher::match_count() const {
    if (!matches_) return 0;
    return static_cast<std::int32_t>(
        std::min<std::size_t>(matches_->count, std::numeric_limits<std::int32_t>::max()));
}

std::string RegexMatcher::match_text(std::int32_t n, long* position) const {
    return text_of(n, 0, position);
}

std::string RegexMatcher::submatch_text(std::int32_t n, std::int32_t m, long* position) const {
    return text_of(n, m >= 1 ? m : -1, position);
}

std::string RegexMatcher::text_of(std::int32_t n, std::int32_t group, long* position) const {
    std::string result;
    const bool exists = matches_ && n >= 1 && std::size_t(n) <= matches_->count && group >= 0 &&
                        std::size_t(group) < matches_->pairs;
    if (exists) result = matches_->group_text(subject_, std::size_t(n) - 1, std::size_t(group));
    if (position != nullptr) {
        // The dialect reports where the match starts in characters; the text is looked for in
        // the byte subject from that many bytes on, which is at or before the true place.
        *position = exists ? find_from(subject_, result, matches_->first_index(std::size_t(n) - 1)) : -2;
    }
    return result;
}

std::int32_t RegexMatcher::submatch_count() const {
    if (!matches_ || matches_->count == 0) return 0;
    return static_cast<std::int32_t>(matches_->pairs - 1);
}

}  // namespace quorvel
