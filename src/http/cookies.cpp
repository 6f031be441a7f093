#include "http/cookies.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace quorvel {

namespace {

// Drops every half-width and full-width blank, stepping by characters so that an A1 A1 pair
// made of one character's second byte and the next character's first byte is left alone.
std::string remove_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80 && i + 1 < text.size()) {
            if (!(b == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1)) out.append(text.substr(i, 2));
            i += 2;
        } else {
            if (b != ' ') out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

bool is_deleted(std::string_view item) {
    constexpr std::string_view kDeleted = "=deleted";
    return item.size() >= kDeleted.size() && item.substr(item.size() - kDeleted.size()) == kDeleted;
}

}  // namespace

std::string cookie_name(std::string_view item) {
    const std::size_t eq = find_text(item, "=");
    return trim(eq == 0 ? item : item.substr(0, eq - 1));
}

std::string dedupe_items(std::string_view text, std::string_view separator) {
    std::vector<std::string> kept;
    for (std::string& piece : split(text, separator)) {
        bool seen = false;
        for (const std::string& k : kept)
            if (k == piece) {
                seen = true;
                break;
            }
        if (!seen) kept.push_back(std::move(piece));
    }
    std::string out;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) out.append(separator);
        out.append(kept[k]);
    }
    return out;
}

std::string cookie_merge(std::string& cookies, std::string& response_cookies) {
    cookies = remove_blanks(cookies);
    response_cookies = remove_blanks(response_cookies);

    std::vector<std::string> merged = split(response_cookies, ";");
    std::vector<std::string> names;
    names.reserve(merged.size());
    for (const std::string& item : merged) names.push_back(cookie_name(item));
    for (std::string& item : split(cookies, ";")) {
        std::string name = cookie_name(item);
        bool taken = false;
        for (const std::string& n : names)
            if (n == name) {
                taken = true;
                break;
            }
        if (taken) continue;
        names.push_back(std::move(name));
        merged.push_back(std::move(item));
    }

    std::string result;
    for (const std::string& item : merged) {
        if (is_deleted(item)) continue;
        result.append(item);
        result.append("; ");
    }
    if (result.size() >= 2) result.resize(result.size() - 2);
    cookies = dedupe_items(result, "; ");
    return cookies;
}

std::string cookie_header_value(std::string_view cookies) {
    if (cookies.find_first_of("\r\n") == std::string_view::npos) return std::string(cookies);
    // Cut by bytes: the wire sees bytes, and a CR or LF byte ends a header line for a server
    // whatever byte came before it.
    std::string out;
    while (!cookies.empty()) {
        const std::size_t end = std::min(cookies.find(';'), cookies.size());
        const std::string_view item = cookies.substr(0, end);
        if (item.find_first_of("\r\n") == std::string_view::npos) {
            if (!out.empty()) out += ';';
            out.append(item);
        }
        cookies.remove_prefix(std::min(end + 1, cookies.size()));
    }
    // The item that now comes first may bring the blank that followed a left-out one.
    const std::size_t first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

}  // namespace quorvel
