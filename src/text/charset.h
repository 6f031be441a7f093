// GBK (code page 936, as Windows has it) <-> UTF-8/UTF-16 conversion.
// UTF-16 data is little-endian, two bytes per unit, held in a std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/gbk_decode.h"  // GbkDecodeTable: GBK characters one at a time

namespace quorvel {

enum CodePage : unsigned { kAnsiCodePage = 0, kGbk = 936, kUtf8 = 65001 };

std::string utf8_to_utf16(std::string_view utf8);                                    // no terminating zero unit
std::string utf8_to_gbk_bytes(std::string_view utf8);                                // unmappable -> '?'
std::string to_utf16(std::string_view text, unsigned code_page = kUtf8);             // with terminating zero unit
std::string from_utf16(std::string_view utf16, unsigned code_page = kAnsiCodePage);  // up to the zero unit
std::string gbk_to_utf8(std::string_view gbk);

// The one way the core writes Chinese literals: UTF-8 source text converted to GBK bytes.
// Example: "全国"_gbk.
std::string operator""_gbk(const char* utf8, std::size_t size);

// Bytes of the UTF-8 character that starts with `lead`; 1 for a byte that starts none.
constexpr std::size_t utf8_char_size(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace quorvel
