/*
 * Percent-encodes a text in one pass over its bytes, after converting it from GBK when asked.
 */
#include "text/url_encode.h"

#include "text/charset.h"

namespace quorvel {

std::string url_encode(std::string_view text, bool keep_unreserved, bool utf8) {
    // Declared outside the `if` because `text` may view its bytes until the loop ends.
    std::string converted;
    if (utf8) {
        converted = gbk_to_utf8(text);
        text = converted;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        // Unsigned, so a byte such as 0xD6 gives the digit indexes 13 and 6: "%D6".
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.';
        if (keep_unreserved && unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

}  // namespace quorvel
