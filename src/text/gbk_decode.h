// Decoding GBK by table: the decoded form of every GBK character, and the one loop that turns a
// GBK text into UTF-8 with it. gbk_to_utf8 runs the loop as it is; the regex matcher runs it
// with an observer that notes where characters start, to map its match offsets back to GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/gbk_chars.h"

namespace quorvel {

// A GBK character is a lead byte followed by a trail byte, or else a single byte (text/gbk_chars.h).

// One decoded GBK character in UTF-8: one to three bytes (code page 936 holds only characters
// of the Basic Multilingual Plane), padded to four so that one four-byte copy moves it.
struct GbkChar {
    char utf8[3];
    std::uint8_t length;
};
static_assert(sizeof(GbkChar) == 4);

// Every GBK character decoded as gbk_to_utf8 decodes it: exactly one character each; a pair or
// byte the code page leaves undefined is U+FFFD; the byte 0x80 standing alone is the euro sign;
// the user-defined areas are private-use characters. (Should ICU lack its converter for code
// page 936, every entry but ASCII is U+FFFD, and gbk_to_utf8 then takes each byte alone.)
struct GbkDecodeTable {
    static constexpr unsigned kTrails = 0xFE - 0x40 + 1;  // 0x7F stays a hole, for plain indexing

    GbkChar pairs[(0xFE - 0x81 + 1) * kTrails];
    GbkChar singles[0x100];  // a byte standing alone; ASCII is itself

    const GbkChar& pair(unsigned char lead, unsigned char trail) const {
        return pairs[(lead - 0x81) * kTrails + (trail - 0x40)];
    }
    // The character that starts at byte `pos` of `gbk` (pos < size) and its length in bytes.
    const GbkChar& char_at(const unsigned char* gbk, std::size_t size, std::size_t pos, std::size_t& length) const {
        length = gbk_char_size(std::string_view(reinterpret_cast<const char*>(gbk), size), pos);
        return length == 2 ? pair(gbk[pos], gbk[pos + 1]) : singles[gbk[pos]];
    }
};

// Built once per process from ICU's converter, on first use from any thread.
const GbkDecodeTable& gbk_decode_table();

// What the decode loop tells an observer, in text order. Offsets are g into the GBK input and
// u into the UTF-8 output.
//   character(g, u)    a character, or a run of eight ASCII bytes, starts here
//   ascii_run(g, u)    the eight bytes at g are ASCII: each of them is a character of its own
//   lone_byte()        a byte from 0x80 up stood alone (not half of a pair)
//   end(g, u)          the input is used up
struct NoDecodeObserver {
    void character(std::size_t, std::size_t) {}
    void ascii_run(std::size_t, std::size_t) {}
    void lone_byte() {}
    void end(std::size_t, std::size_t) {}
};

// GBK to UTF-8 by table into `out`, which has room for one byte per input byte, two more per
// byte from 0x80 up, and one spare (a character is moved as four bytes). With `pairs` off every
// byte stands alone. Returns the bytes written. Inlined into its caller so that the observer,
// a local there, lives in registers: stores through a char pointer may alias anything in memory.
template <class Observer>
[[gnu::always_inline]] inline std::size_t decode_gbk(std::string_view gbk, char* out, const GbkDecodeTable& table,
                                                     bool pairs, Observer& observer) {
    const auto* const in = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    const GbkChar* const pair_chars = table.pairs;
    const GbkChar* const singles = table.singles;
    std::size_t g = 0, u = 0;
    while (g < n) {
        observer.character(g, u);
        const unsigned char b = in[g];
        if (b < 0x80) {
            std::uint64_t word;
            if (g + 8 <= n && (std::memcpy(&word, in + g, 8), (word & 0x8080808080808080ULL) == 0)) {
                std::memcpy(out + u, &word, 8);
                observer.ascii_run(g, u);
                g += 8;
                u += 8;
            } else {
                out[u++] = static_cast<char>(b);
                ++g;
            }
            continue;
        }
        const GbkChar* c;
        if (pairs && gbk_char_size(gbk, g) == 2) [[likely]] {  // GBK text is mostly pairs
            c = &pair_chars[(b - 0x81) * GbkDecodeTable::kTrails + (in[g + 1] - 0x40)];
            g += 2;
        } else {
            c = &singles[b];
            observer.lone_byte();
            ++g;
        }
        std::memcpy(out + u, c, 4);  // the fourth byte is overwritten by what follows
        u += c->length;
    }
    observer.end(g, u);
    return u;
}

}  // namespace quorvel
