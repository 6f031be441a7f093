// Where one double-byte character of a GBK text ends. Three rules, each deliberate, because
// each mirrors what its counterpart on Windows does with the same bytes:
//
// - search_char_size: the text helpers' rule. A byte of 0x80 or more takes its follower,
//   whatever that is; searches step over such pairs as units (the byte 0x80 included).
// - profile_char_size: the settings file's rule, that of the private-profile functions. A lead
//   byte 0x81 to 0xFE takes its follower; 0x80 and 0xFF stand alone.
// - gbk_char_size: code page 936's own structure, as the converter reads it. A lead byte
//   0x81 to 0xFE takes its follower only when that is a trail byte (0x40 to 0xFE, not 0x7F).
//
// Each returns 1 or 2, the bytes of the character that starts at `at` (at < text.size()).
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

constexpr bool is_gbk_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool is_gbk_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

constexpr std::size_t search_char_size(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() ? 2 : 1;
}

constexpr std::size_t profile_char_size(std::string_view text, std::size_t at) {
    return is_gbk_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

constexpr std::size_t gbk_char_size(std::string_view text, std::size_t at) {
    return is_gbk_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                   is_gbk_trail(static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

// The length of the longest head of `text` of at most `max_bytes` that ends on a character
// boundary by one of the rules above: a cut there never splits a double-byte character.
constexpr std::size_t whole_chars_within(std::string_view text, std::size_t max_bytes,
                                         std::size_t (*char_size)(std::string_view, std::size_t)) {
    if (text.size() <= max_bytes) return text.size();
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t size = char_size(text, end);
        if (end + size > max_bytes) break;
        end += size;
    }
    return end;
}

}  // namespace quorvel
