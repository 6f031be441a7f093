/*
 * Searches, cuts and parses GBK text, with searches that step over double-byte characters as
 * units. find_text and find_last_text share matches_at and return one-based positions, with 0 for
 * no match; the cutting and URL functions build on them and turn positions back into offsets. Such
 * a position is also the zero-based offset just past a one-byte marker, which the colon handling
 * uses directly. Numbers first pass through leading_number_chars, which leaves plain ASCII for the
 * integer and floating-point readers.
 */
#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "text/charset.h"
#include "text/gbk_chars.h"

namespace quorvel {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the needle with the text at a character boundary. Only single-byte characters
// fold case: the second byte of a double-byte character may look like a letter but is not one.
bool matches_at(std::string_view text, std::size_t at, std::string_view needle, bool ignore_case) {
    // Needs at <= text.size(), because the subtraction is unsigned. Once this test passes, every
    // at + k below lies inside the text.
    if (text.size() - at < needle.size()) return false;
    if (!ignore_case) return text.compare(at, needle.size(), needle) == 0;
    // The steps follow the needle's characters. A high byte at the very end of the needle has no
    // follower, so it is compared alone, and lower() leaves it unchanged.
    for (std::size_t k = 0, size = 0; k < needle.size(); k += size) {
        size = search_char_size(needle, k);
        if (size == 2) {
            if (text.compare(at + k, 2, needle.substr(k, 2)) != 0) return false;
        } else if (lower(text[at + k]) != lower(needle[k])) {
            return false;
        }
    }
    return true;
}

bool is_full_width_blank(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xA1 &&
           static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

// Full-width forms of the number characters (A3 B0..B9 digits, A3 AB '+', A3 AD '-', A3 AE '.')
// become ASCII; the leading number is then read from the ASCII copy.
std::string leading_number_chars(std::string_view text, bool with_fraction) {
    std::size_t i = 0;
    // Skip leading blanks (half- and full-width), tabs, CR and LF.
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (is_full_width_blank(text, i)) {
            i += 2;
        } else {
            break;
        }
    }
    std::string out;
    bool seen_sign = false, seen_point = false;
    while (i < text.size()) {
        char c = text[i];
        std::size_t width = 1;
        // Only an A3 byte with a follower can be a full-width form. A recognised pair is replaced
        // by its ASCII character and then meets the same rules as a half-width one; an
        // unrecognised pair ends the number.
        if (static_cast<unsigned char>(c) == 0xA3 && i + 1 < text.size()) {
            const auto b = static_cast<unsigned char>(text[i + 1]);
            if (b >= 0xB0 && b <= 0xB9)
                c = static_cast<char>('0' + (b - 0xB0));
            else if (b == 0xAB)
                c = '+';
            else if (b == 0xAD)
                c = '-';
            else if (b == 0xAE)
                c = '.';
            else
                break;
            width = 2;
        }
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        } else if ((c == '+' || c == '-') && out.empty() && !seen_sign) {
            // The plus sign is consumed but not copied, since from_chars does not accept one. The
            // flag still remembers it, so "+-5" stops at the minus and leaves an empty result.
            seen_sign = true;
            if (c == '-') out.push_back(c);
        } else if (c == '.' && with_fraction && !seen_point) {
            // A second point ends the number: "1.2.3" leaves "1.2". Without with_fraction the
            // first point already ends it, so "12.7" leaves "12".
            seen_point = true;
            out.push_back(c);
        } else {
            break;
        }
        i += width;
    }
    return out;
}

}  // namespace

// Trail bytes are stepped over, so the pair 81 41 keeps its 41 although that byte alone would be
// "A". Lowering never alters a high byte, so changing the text while walking it does not move the
// boundaries.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); i += search_char_size(out, i)) out[i] = lower(out[i]);
    return out;
}

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t start, bool ignore_case) {
    // An empty needle counts as not found, which callers inherit: contains_text is then false and
    // text_between gives an empty result. The size test also keeps the subtraction for `last` from
    // wrapping.
    if (needle.empty() || needle.size() > text.size()) return 0;
    const std::size_t from = start < 1 ? 0 : start - 1;
    const std::size_t last = text.size() - needle.size();
    // Character boundaries are counted from the beginning, so a start position inside a
    // double-byte character never makes its second byte a match position.
    for (std::size_t i = 0; i <= last; i += search_char_size(text, i))
        if (i >= from && matches_at(text, i, needle, ignore_case)) return i + 1;
    return 0;
}

// Walks forward and keeps the latest hit, because character boundaries are known only from the
// start. Matches may overlap: "aa" in "aaa" is found at 2.
std::size_t find_last_text(std::string_view text, std::string_view needle, bool ignore_case) {
    if (needle.empty() || needle.size() > text.size()) return 0;
    const std::size_t last = text.size() - needle.size();
    std::size_t found = 0;
    for (std::size_t i = 0; i <= last; i += search_char_size(text, i))
        if (matches_at(text, i, needle, ignore_case)) found = i + 1;
    return found;
}

bool contains_text(std::string_view text, std::string_view needle, bool ignore_case) {
    return find_text(text, needle, 1, ignore_case) != 0;
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right, long start,
                         bool case_sensitive) {
    // Callers write a double quote inside a marker as "#引号".
    static const std::string kQuoteMarker = "#引号"_gbk;
    // Copies the stretch before each marker, adds one quote and continues after it. `from` is
    // one-based like find_text's result, hence the "from - 1" in the offsets.
    auto unquote = [](std::string_view marker) {
        std::string out;
        std::size_t from = 1;
        while (std::size_t pos = find_text(marker, kQuoteMarker, from)) {
            out.append(marker.substr(from - 1, pos - from));
            out.push_back('"');
            from = pos + kQuoteMarker.size();
        }
        out.append(marker.substr(std::min(from - 1, marker.size())));
        return out;
    };
    const std::string l = unquote(left);
    const std::string r = unquote(right);
    const std::size_t begin = start < 1 ? 1 : static_cast<std::size_t>(start);
    const std::size_t lpos = find_text(text, l, begin, !case_sensitive);
    if (lpos == 0) return {};
    // One-based position of the first byte after the left marker. For "a[b]c" between "[" and "]",
    // lpos is 2, inside is 3 and rpos is 4, so the result is substr(2, 1), "b". Adjacent markers
    // give an empty text, just as a missing marker does.
    const std::size_t inside = lpos + l.size();
    const std::size_t rpos = find_text(text, r, inside, !case_sensitive);
    if (rpos == 0) return {};
    return std::string(text.substr(inside - 1, rpos - inside));
}

std::string text_after_colon(std::string_view text) {
    const std::size_t pos = find_text(text, ":");
    if (pos == 0) return {};
    return trim(text.substr(pos));
}

std::string host_of(std::string_view url, bool last_two_labels, bool keep_port) {
    std::string u = ascii_lower(url);
    // The closing slash gives text_between a right marker even when the URL has no path.
    if (u.empty() || u.back() != '/') u.push_back('/');
    std::string prefix = "https://";
    if (u.rfind("https://", 0) != 0) {
        if (!contains_text(u, "http://")) u.insert(0, "http://");
        prefix = "http://";
    }
    std::string host = text_between(u, prefix, "/");
    if (last_two_labels) {
        // The port is still attached to the last label here, so it survives the cut: "a.b.c:81"
        // becomes "b.c:81". The step below then removes it unless keep_port is set.
        const std::vector<std::string> labels = split(host, ".");
        if (labels.size() > 1) host = labels[labels.size() - 2] + "." + labels[labels.size() - 1];
    }
    if (!keep_port) {
        const std::size_t colon = find_text(host, ":");
        if (colon != 0) host.resize(colon - 1);
    }
    return host;
}

std::int32_t port_of(std::string_view url) {
    const std::string host = host_of(url, false, true);
    const std::size_t colon = find_last_text(host, ":");
    // Without an explicit port the scheme decides, 443 for https in any letter case and 80 for
    // everything else. Otherwise the colon's one-based position is the offset of the first port
    // digit: "h:81" has it at 2, and substr(2) is "81".
    if (colon == 0) return ascii_lower(url.substr(0, 5)) == "https" ? 443 : 80;
    return text_to_int(std::string_view(host).substr(colon));
}

std::string path_of(std::string_view url) {
    const std::string host = host_of(url);
    // The host is looked for after the scheme: a short host such as "t" must not be found
    // inside "http://" itself.
    const std::size_t scheme_end = find_text(url, "://");
    const std::size_t after_scheme = scheme_end == 0 ? 1 : scheme_end + 3;
    std::size_t host_pos = find_text(url, host, after_scheme, true);
    if (host_pos == 0) host_pos = after_scheme;
    const std::size_t slash = find_text(url, "/", host_pos);
    if (slash == 0) return "/";
    return std::string(url.substr(slash - 1));
}

std::string text_after_last(std::string_view text, std::string_view marker, bool ignore_case) {
    const std::size_t pos = find_last_text(text, marker, ignore_case);
    if (pos == 0) return {};
    // The match lies wholly inside the text, so this offset is at most text.size() and substr
    // cannot throw. A marker at the very end gives an empty result, the same as no marker.
    return std::string(text.substr(pos - 1 + marker.size()));
}

std::string text_before(std::string_view text, std::string_view marker, long start, bool ignore_case) {
    // `start` moves only the search, not the result, which begins at the head of the text: "a=b=c"
    // with "=" and start 3 gives "a=b".
    const std::size_t begin = start < 1 ? 1 : static_cast<std::size_t>(start);
    const std::size_t pos = find_text(text, marker, begin, ignore_case);
    if (pos == 0) return {};
    return std::string(text.substr(0, pos - 1));
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // end of the last character that is not a blank
    bool leading = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = search_char_size(text, i);
        // A high byte and its follower are judged together, so a space that follows a high byte
        // belongs to that pair and is kept. Tabs and line ends are not blanks here; trim_space
        // handles those.
        const bool blank = text[i] == ' ' || (size == 2 && is_full_width_blank(text, i));
        if (!blank) {
            if (leading) begin = i;
            leading = false;
            end = i + size;
        }
        i += size;
    }
    if (leading) return {};
    return std::string(text.substr(begin, end - begin));
}

std::string trim_space(std::string_view text) {
    auto control = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    std::string out = trim(text);
    // Removing controls can uncover blanks and the reverse, so both alternate until a pass finds
    // no control at either end. "\r\n x" loses its line end, then the space. Each further round
    // has removed at least one byte, so the loop ends.
    for (;;) {
        std::size_t begin = 0, end = out.size();
        while (begin < end && control(out[begin])) ++begin;
        while (end > begin && control(out[end - 1])) --end;
        if (begin == 0 && end == out.size()) return out;
        out = trim(std::string_view(out).substr(begin, end - begin));
    }
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    // One walk over the character boundaries: searching afresh from the start for every
    // piece would make long texts quadratic.
    std::size_t piece = 0;
    for (std::size_t i = 0; i + separator.size() <= text.size(); i += search_char_size(text, i)) {
        // i >= piece skips matches that overlap the separator just used: "aaa" split by "aa" gives
        // an empty piece and "a".
        if (i >= piece && matches_at(text, i, separator, false)) {
            pieces.emplace_back(text.substr(piece, i - piece));
            piece = i + separator.size();
        }
    }
    // An empty piece is kept at the front or in the middle but dropped at the end: ",a,,b," gives
    // "", "a", "", "b".
    if (piece < text.size()) pieces.emplace_back(text.substr(piece));
    return pieces;
}

std::int32_t text_to_int(std::string_view text) {
    const std::string digits = leading_number_chars(text, false);
    const bool negative = !digits.empty() && digits[0] == '-';
    std::int64_t value = 0;
    // The limit is 2147483648, the magnitude of the smallest int32. Clamping after each digit
    // keeps the int64 from overflowing however long the number is. A negative value may use the
    // whole limit; a positive one is capped one lower, so "3000000000" gives 2147483647.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
        value = value * 10 + (digits[i] - '0');
        if (value > kLimit) {
            value = kLimit;
            break;
        }
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

double text_to_double(std::string_view text) {
    const std::string number = leading_number_chars(text, true);
    double value = 0;
    // from_chars ignores the locale, so the decimal point is always ".".
    const char* first = number.data();
    const char* last = number.data() + number.size();
    // Text without a number and a value outside the range of double both give 0.
    if (std::from_chars(first, last, value).ec != std::errc()) return 0;
    return value;
}

std::string first_line(std::string_view text) {
    // CR and LF are single bytes that never follow a lead byte in a well-formed text; a byte
    // search is enough.
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

std::string cut_text(std::string_view text, std::size_t max_bytes) {
    // With double-byte characters only, a limit of 3 keeps 2 bytes, since the second character
    // would end at 4.
    return std::string(text.substr(0, whole_chars_within(text, max_bytes, search_char_size)));
}

std::string format_g13(double value) {
    char buffer[64];
    // to_chars with a precision formats as printf "%.13g" does, without the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    // to_chars writes no terminating zero, so the length comes from result.ptr. Trailing zeros are
    // dropped: 0.1 + 0.2 gives "0.3".
    return std::string(buffer, result.ptr);
}

}  // namespace quorvel
