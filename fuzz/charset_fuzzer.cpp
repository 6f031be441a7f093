// The URL encoder and the GBK / UTF-8 / UTF-16 conversions on arbitrary bytes, with the round
// trips that must hold on well-formed input.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "text/charset.h"
#include "text/url_encode.h"

using namespace quorvel;

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else
            return false;
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            FUZZ_CHECK(i + 2 < s.size());
            const int h = hex(s[i + 1]), l = hex(s[i + 2]);
            FUZZ_CHECK(h >= 0 && l >= 0);
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned switches = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool no_zero = text.find('\0') == std::string::npos;

    // url_encode: only the safe characters come out, and decoding gives back the bytes.
    const bool keep = switches & 1, utf8 = switches & 2;
    const std::string encoded = url_encode(text, keep, utf8);
    for (char c : encoded)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
                   c == '%');
    FUZZ_CHECK(percent_decode(encoded) == (utf8 ? gbk_to_utf8(text) : text));

    // UTF-8 -> UTF-16 -> UTF-8 gives back well-formed text and repairs the rest once for all.
    const std::string utf16 = utf8_to_utf16(text);
    FUZZ_CHECK(utf16.size() % 2 == 0);
    const std::string back = from_utf16(utf16, kUtf8);
    FUZZ_CHECK(valid_utf8(back));
    if (valid_utf8(text) && no_zero) FUZZ_CHECK(back == text);
    FUZZ_CHECK(from_utf16(utf8_to_utf16(back), kUtf8) == back);
    const std::string terminated = to_utf16(text, kUtf8);
    FUZZ_CHECK(terminated.size() >= 2 && terminated.compare(terminated.size() - 2, 2, std::string(2, '\0')) == 0);

    // GBK -> UTF-8 always gives well-formed UTF-8; GBK that decodes without a replacement
    // character comes back byte for byte.
    const std::string from_gbk = gbk_to_utf8(text);
    FUZZ_CHECK(valid_utf8(from_gbk));
    if (from_gbk.find("\xEF\xBF\xBD") == std::string::npos) FUZZ_CHECK(utf8_to_gbk_bytes(from_gbk) == text);

    // UTF-8 -> GBK -> UTF-8: a second round changes nothing more.
    const std::string gbk = utf8_to_gbk_bytes(text);
    const std::string once = gbk_to_utf8(gbk);
    FUZZ_CHECK(gbk_to_utf8(utf8_to_gbk_bytes(once)) == once);

    // Arbitrary UTF-16 data in every supported code page, and an unsupported one.
    (void)from_utf16(text, kGbk);
    (void)from_utf16(text, kAnsiCodePage);
    (void)to_utf16(text, kGbk);
    FUZZ_CHECK(to_utf16(text, 1252).empty() && from_utf16(text, 1252).empty());
    return 0;
}
