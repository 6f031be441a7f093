// GBK (code page 936, as Windows has it) <-> UTF-8/UTF-16 conversion.
// UTF-16 data is little-endian, two bytes per unit, held in a std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/gbk_chars.h"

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

// ---- Decoding GBK one character at a time ----------------------------------------------
// A GBK character is a lead byte followed by a trail byte, or else a single byte (text/gbk_chars.h).

// One decoded GBK character in UTF-8: one to three bytes (code page 936 holds only characters
// of the Basic Multilingual Plane), padded to four so that one four-byte copy moves it.
struct GbkChar {
    char utf8[3];
    std::uint8_t length;
};
static_assert(sizeof(GbkChar) == 4);

// Every GBK character decoded as gbk_to_utf8 decodes it: exactly one character each; a pair or
// byte the code page leaves undefined is U+FFFD; the byte 0x80 standing alone is the euro sign.
// (Should the C library lack a converter for code page 936, every entry but ASCII is U+FFFD,
// and gbk_to_utf8 then takes each byte alone.)
struct GbkDecodeTable {
    static constexpr unsigned kTrails = 0xFE - 0x40 + 1;  // 0x7F stays a hole, for plain indexing

    GbkChar pairs[(0xFE - 0x81 + 1) * kTrails];
    GbkChar singles[0x100];  // a byte standing alone; ASCII is itself

    const GbkChar& pair(unsigned char lead, unsigned char trail) const {
        return pairs[(lead - 0x81) * kTrails + (trail - 0x40)];
    }
    // The character that starts at byte `pos` of `gbk` (pos < size) and its length in bytes.
    const GbkChar& char_at(const unsigned char* gbk, std::size_t size, std::size_t pos, std::size_t& length) const {
        const unsigned char b = gbk[pos];
        if (is_gbk_lead(b) && pos + 1 < size && is_gbk_trail(gbk[pos + 1])) {
            length = 2;
            return pair(b, gbk[pos + 1]);
        }
        length = 1;
        return singles[b];
    }
};

// Built once per process from the C library's converter, on first use from any thread.
const GbkDecodeTable& gbk_decode_table();

}  // namespace quorvel
