/*
 * Converts text between GBK and UTF-8 through iconv and decodes form data into ordered name and
 * value pairs. parse_form splits the raw text first and hands each part to percent_decode;
 * form_value then searches the result. Decoding yields plain bytes in whatever charset the sender
 * used, so a conversion is a separate step for the caller. The functions keep no state between
 * calls.
 */
#include "text.h"

#include <iconv.h>

#include <cerrno>

namespace sim {
namespace {

std::string convert(std::string_view in, const char* from, const char* to) {
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    // Without a converter the input comes back unchanged, still in its old charset.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // Each round finishes the input, enlarges the buffer or consumes one bad byte, so the loop
    // ends.
    while (src_left > 0) {
        if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // The resize may move the buffer, so the write position is kept as an offset and `dst`
            // is rebuilt from it.
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one input byte and go on.
        ++src;
        --src_left;
        if (dst_left == 0) {
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
        }
        *dst++ = '?';
        --dst_left;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    iconv_close(cd);
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) { return convert(utf8, "UTF-8", "GBK"); }
std::string gbk_to_utf8(std::string_view gbk) { return convert(gbk, "GBK", "UTF-8"); }

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // The decoded byte is not looked at again, so "%2B" gives a plus sign and not a blank.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Form parse_form(std::string_view text) {
    Form form;
    size_t start = 0;
    while (start <= text.size()) {
        // Splitting comes before decoding, so an escaped "%26" stays inside its value. Only the
        // first "=" divides a piece: "k=a=b" gives the value "a=b".
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                form.emplace_back(percent_decode(piece), std::string());
            else
                form.emplace_back(percent_decode(piece.substr(0, eq)), percent_decode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return form;
}

// Returns null when the name is absent. The pointer leads into `form` and must not outlive it or a
// change to it.
const std::string* form_value(const Form& form, std::string_view name) {
    const std::string* found = nullptr;
    for (const auto& [key, value] : form)
        if (key == name) found = &value;
    return found;
}

std::string hex_lower(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned because a negative char would index outside `digits`.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Meant for ASCII or UTF-8: the second byte of a GBK character can fall in A to Z and would be
// changed.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace sim
