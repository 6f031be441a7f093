// The byte-text helpers and the marker cuts on arbitrary texts and markers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "text/text.h"

using namespace quorvel;

namespace {

// Character boundaries as the helpers count them: a byte of 0x80 or more takes its follower.
bool is_boundary(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    while (i < at) i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
    return i == at;
}

bool same_text(std::string_view a, std::string_view b, bool ignore_case) {
    return ignore_case ? ascii_lower(a) == ascii_lower(b) : a == b;
}

// A plain search over every character boundary, to compare find_text with.
std::size_t naive_find(std::string_view text, std::string_view needle, std::size_t start, bool ignore_case) {
    if (needle.empty()) return 0;
    const std::size_t from = start < 1 ? 0 : start - 1;
    for (std::size_t i = 0; i + needle.size() <= text.size();
         i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1)
        if (i >= from && same_text(text.substr(i, needle.size()), needle, ignore_case)) return i + 1;
    return 0;
}

bool ascii_without_zero(std::string_view text) {
    for (unsigned char c : text)
        if (c == 0 || c >= 0x80) return false;
    return true;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool ignore_case = in.ConsumeBool();
    const long start = in.ConsumeIntegralInRange<long>(-2, 40);
    const std::int32_t number = in.ConsumeIntegral<std::int32_t>();
    const std::string left = in.ConsumeRandomLengthString(12);
    const std::string right = in.ConsumeRandomLengthString(12);
    const std::string text = in.ConsumeRemainingBytesAsString();

    // find_text / find_last_text: a found place is a character boundary that matches, and
    // nothing earlier (later) matches.
    const std::size_t at = find_text(text, left, static_cast<std::size_t>(start < 0 ? 0 : start), ignore_case);
    FUZZ_CHECK(at == naive_find(text, left, static_cast<std::size_t>(start < 0 ? 0 : start), ignore_case));
    const std::size_t last = find_last_text(text, left, ignore_case);
    FUZZ_CHECK((last == 0) == (naive_find(text, left, 1, ignore_case) == 0));
    if (last != 0) {
        FUZZ_CHECK(is_boundary(text, last - 1));
        FUZZ_CHECK(same_text(std::string_view(text).substr(last - 1, left.size()), left, ignore_case));
        FUZZ_CHECK(naive_find(text, left, last + 1, ignore_case) == 0);
    }

    // text_between: what lies between the markers, so the three stand together in the text.
    const std::string between = text_between(text, left, right, start, !ignore_case);
    if (!between.empty() && left.find('#') == std::string::npos && right.find('#') == std::string::npos)
        FUZZ_CHECK(contains_text(text, left + between + right, ignore_case));

    // text_after_last: a tail of the text right after the last marker.
    const std::string after = text_after_last(text, left, ignore_case);
    FUZZ_CHECK(ends_with(text, after));
    if (last != 0)
        FUZZ_CHECK(after.size() + left.size() + (last - 1) == text.size());
    else
        FUZZ_CHECK(after.empty());

    // text_before: the head of the text up to the first marker at or after `start`.
    const std::string before = text_before(text, right, start, ignore_case);
    FUZZ_CHECK(text.compare(0, before.size(), before) == 0);
    const std::size_t first = find_text(text, right, static_cast<std::size_t>(start < 1 ? 1 : start), ignore_case);
    FUZZ_CHECK(first == 0 ? before.empty() : before.size() == first - 1);

    // trim: an inner piece without blanks at its ends; trimming twice changes nothing.
    const std::string trimmed = trim(text);
    FUZZ_CHECK(text.find(trimmed) != std::string::npos);
    FUZZ_CHECK(trim(trimmed) == trimmed);
    if (!trimmed.empty()) {
        std::size_t last_char = 0;
        for (std::size_t i = 0; i < trimmed.size();
             i += static_cast<unsigned char>(trimmed[i]) >= 0x80 && i + 1 < trimmed.size() ? 2 : 1)
            last_char = i;
        FUZZ_CHECK(trimmed.front() != ' ' && trimmed.compare(0, 2, "\xA1\xA1") != 0 &&
                   trimmed.substr(last_char) != " " && trimmed.substr(last_char) != "\xA1\xA1");
    }

    // split: the pieces joined again give the text, perhaps without one last separator.
    const std::vector<std::string> pieces = split(text, left);
    std::string joined;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) joined += left;
        joined += pieces[k];
    }
    FUZZ_CHECK(joined == text || joined + left == text);

    // text_to_int: on ASCII it reads as strtoll does, clamped to 32 bits; unlike strtoll it
    // skips only blanks, tabs, CR and LF before the number, so a leading \v or \f reads 0.
    const std::int32_t value = text_to_int(text);
    const std::size_t first_kept = text.find_first_not_of(" \t\r\n");
    const bool odd_space = first_kept != std::string::npos && (text[first_kept] == '\v' || text[first_kept] == '\f');
    if (odd_space) FUZZ_CHECK(value == 0);
    if (ascii_without_zero(text) && !odd_space) {
        errno = 0;
        long long expected = std::strtoll(text.c_str(), nullptr, 10);
        if (expected > INT32_MAX) expected = INT32_MAX;
        if (expected < INT32_MIN) expected = INT32_MIN;
        FUZZ_CHECK(value == expected);
    }
    FUZZ_CHECK(text_to_int(std::to_string(number)) == number);
    FUZZ_CHECK(text_to_double(format_g13(static_cast<double>(number))) == static_cast<double>(number));
    // format_g13 writes what printf "%.13g" writes (this program keeps the "C" locale).
    const double read = text_to_double(text);
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.13g", read);
    FUZZ_CHECK(format_g13(read) == printed);

    // URL pieces of any text: the host is a piece of the lower-cased address, and without its
    // port it is the host with the port less whatever follows its colon; the path is "/" or a
    // tail of the address that begins with "/".
    const std::string lowered = ascii_lower(text);
    const std::string host_port = host_of(text, false, true);
    const std::string host = host_of(text);
    FUZZ_CHECK(lowered.find(host_port) != std::string::npos);
    FUZZ_CHECK(host_port.compare(0, host.size(), host) == 0);
    FUZZ_CHECK(lowered.find(host_of(text, true, start % 2 == 0)) != std::string::npos);
    const std::string path = path_of(text);
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    FUZZ_CHECK(path == "/" || ends_with(text, path));
    // text_after_colon: a piece of what follows the first colon, trimmed already;
    // nothing without a colon.
    const std::string after_colon = text_after_colon(text);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) FUZZ_CHECK(after_colon.empty());
    if (!after_colon.empty()) {
        FUZZ_CHECK(colon != std::string::npos && text.find(after_colon, colon + 1) != std::string::npos);
        FUZZ_CHECK(after_colon.front() != ' ' && trim(after_colon) == after_colon);
    }

    // An address built from pieces reads back piece by piece: scheme, host of letters, digits,
    // dots and dashes in any letter case, a port of 0 to 65535 or none, any path.
    const bool secure = number % 2 != 0;
    std::string built_host;
    for (unsigned char c : left)
        built_host += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"[c % 64];
    if (built_host.empty()) built_host = "h";
    const bool with_port = number % 3 != 0;
    const std::int32_t built_port = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) % 65536);
    const std::string built_path = "/" + right;
    const std::string url = std::string(secure ? "HTTPS://" : "http://") + built_host +
                            (with_port ? ":" + std::to_string(built_port) : "") + built_path;
    const std::string port_text = with_port ? ":" + std::to_string(built_port) : "";
    FUZZ_CHECK(host_of(url) == ascii_lower(built_host));
    FUZZ_CHECK(host_of(url, false, true) == ascii_lower(built_host) + port_text);
    FUZZ_CHECK(port_of(url) == (with_port ? built_port : secure ? 443 : 80));
    FUZZ_CHECK(port_of(url) >= 0 && port_of(url) <= 65535);
    FUZZ_CHECK(path_of(url) == built_path);
    FUZZ_CHECK(ascii_lower(built_host).find(host_of(url, true)) != std::string::npos);
    return 0;
}
