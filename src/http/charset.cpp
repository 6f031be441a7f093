/*
 * Converts text between UTF-8, UTF-16LE and GBK, and percent-encodes it for URLs. Each conversion
 * goes through a sequence of code points: a decoder builds a u32string and an encoder writes it
 * out. UTF-8 and UTF-16 are handled by hand, GBK by iconv with descriptors kept per thread. Bad
 * input does not stop a conversion: decoders put U+FFFD in its place, and the GBK encoder writes
 * '?' for what it cannot express.
 */
#include "http/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEuro = 0x20AC;
constexpr unsigned char kEuroByte = 0x80;  // code page 936 as Windows has it

// One pair of iconv descriptors per thread: iconv_t keeps shift state and must not be shared.
class GbkConverters {
public:
    // Naming the byte order gives four bytes per character, lowest first and without a byte order
    // mark, which the code that packs and unpacks code points by hand relies on. A failed
    // iconv_open leaves -1 in the member, and the callers test for it.
    GbkConverters()
        : decode_(iconv_open("UTF-32LE", "CP936")), encode_(iconv_open("CP936", "UTF-32LE")) {}
    ~GbkConverters() {
        if (valid(decode_)) iconv_close(decode_);
        if (valid(encode_)) iconv_close(encode_);
    }
    GbkConverters(const GbkConverters&) = delete;
    GbkConverters& operator=(const GbkConverters&) = delete;

    iconv_t decoder() { return reset(decode_); }
    iconv_t encoder() { return reset(encode_); }

private:
    static bool valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }
    static iconv_t reset(iconv_t cd) {
        // A call without input returns the descriptor to its initial state, so nothing left by an
        // earlier conversion on this thread affects the next. An invalid descriptor is passed
        // through untouched.
        if (valid(cd)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    iconv_t decode_;
    iconv_t encode_;
};

GbkConverters& converters() {
    // Opened at the thread's first GBK conversion and closed when the thread ends.
    thread_local GbkConverters instance;
    return instance;
}

// The second byte of a GBK pair overlaps ASCII letters and also takes in 0x80, so a byte's meaning
// depends on the one before it.
bool is_trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// ---- UTF-8 ----------------------------------------------------------------------------

// Each maximal ill-formed subsequence becomes one replacement character.
std::u32string decode_utf8(std::string_view in) {
    std::u32string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 are left out because they could start nothing but overlong forms; they
        // fall through to the replacement branch.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) low = 0xA0;   // no overlong forms
            if (b0 == 0xED) high = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        // Each continuation byte adds six bits: E4 BD A0 starts with 4, becomes 0x13D and then
        // 0x4F60. Just the second byte has a narrowed range, which is enough to exclude overlong
        // forms, surrogates and values above the Unicode limit.
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(in[j]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            // The offending byte is not consumed. In E4 41 the E4 becomes one U+FFFD and 41 is
            // then read as "A", so a broken sequence does not swallow the character after it.
            if (b < lo || b > hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(ok ? cp : kReplacement);
        i = j;  // on failure j is the first byte that did not continue the sequence
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past the Unicode limit have no valid UTF-8 form, so they are replaced
    // before the length is chosen. As an example of the three-byte branch, 0x20AC gives E2 82 AC.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// ---- UTF-16LE -------------------------------------------------------------------------

void append_utf16(std::string& out, char32_t cp) {
    auto unit = [&out](std::uint16_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    if (cp > 0x10FFFF) cp = kReplacement;
    if (cp >= 0x10000) {
        // The 20 bits left after the subtraction are split between two units: 0x1F600 becomes
        // 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
        cp -= 0x10000;
        unit(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
        unit(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        unit(static_cast<std::uint16_t>(cp));
    }
}

std::string encode_utf16(const std::u32string& cps) {
    std::string out;
    // Two bytes per character plus two for the terminator that to_utf16 adds; characters written
    // as surrogate pairs may make the string grow.
    out.reserve(cps.size() * 2 + 2);
    for (char32_t cp : cps) append_utf16(out, cp);
    return out;
}

// Up to (not including) the first zero unit; an unpaired surrogate becomes U+FFFD.
std::u32string decode_utf16(std::string_view in) {
    std::u32string out;
    // An odd byte at the end is ignored.
    const std::size_t units = in.size() / 2;
    auto unit = [&in](std::size_t k) {
        // The casts to unsigned char matter: where char is signed, a byte of 0x80 or more would be
        // sign-extended and spoil the other half of the unit.
        return static_cast<std::uint16_t>(static_cast<unsigned char>(in[2 * k]) |
                                          (static_cast<unsigned char>(in[2 * k + 1]) << 8));
    };
    out.reserve(units);
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint16_t u = unit(k);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint16_t v = unit(k + 1);
            // When no low surrogate follows, `k` stays put: the high one becomes U+FFFD below and
            // the next unit is judged by itself in the next pass.
            if (v >= 0xDC00 && v <= 0xDFFF) {
                out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t(u));
    }
    return out;
}

// ---- GBK ------------------------------------------------------------------------------

// Decodes a span free of euro bytes in lead position. A byte pair (or byte) iconv cannot
// decode becomes one replacement character; a pair is skipped as one character.
void decode_gbk_span(iconv_t cd, std::string_view in, std::u32string& out) {
    std::size_t pos = 0;
    char buffer[4096];
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        std::size_t src_left = in.size() - pos;
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        const int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
        // Runs before the error is looked at, because iconv may have converted many characters
        // before it stopped. The 4096-byte buffer takes 1024 characters a pass.
        for (char* p = buffer; p + 4 <= dst; p += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            out.push_back(char32_t(b[0]) | (char32_t(b[1]) << 8) | (char32_t(b[2]) << 16) |
                          (char32_t(b[3]) << 24));
        }
        pos = in.size() - src_left;
        // Either the span is finished or the buffer was full; in both cases the loop condition
        // decides whether to go on from `pos`.
        if (err == 0 || err == E2BIG) continue;
        // EILSEQ or EINVAL (a lead byte at the end): skip one character.
        const auto lead = static_cast<unsigned char>(in[pos]);
        // Skipping a whole pair keeps its second byte from being read as a character of its own.
        // For 81 20 just one byte is skipped, since 0x20 cannot be a second byte, and the space
        // survives.
        const bool pair = lead >= 0x81 && lead <= 0xFE && pos + 1 < in.size() &&
                          is_trail_byte(static_cast<unsigned char>(in[pos + 1]));
        out.push_back(kReplacement);
        pos += pair ? 2 : 1;
        // Resets the descriptor so that decoding restarts cleanly after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

std::u32string decode_gbk(std::string_view in) {
    std::u32string out;
    out.reserve(in.size());
    iconv_t cd = converters().decoder();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep ASCII, everything else is unknown.
        for (char c : in) out.push_back(static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : kReplacement);
        return out;
    }
    // The euro byte is special-cased so the result does not depend on the C library's table.
    std::size_t span_start = 0;
    // Walks the text by characters, not bytes, so that 0x80 counts as the euro sign just where a
    // character begins. In 81 80 it is the second half of a pair and stays in the span. Text
    // between euro signs is gathered into spans and handed to iconv in one go.
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b == kEuroByte) {
            decode_gbk_span(cd, in.substr(span_start, i - span_start), out);
            out.push_back(kEuro);
            span_start = ++i;
        } else if (b > 0x80 && b < 0xFF && i + 1 < in.size() &&
                   is_trail_byte(static_cast<unsigned char>(in[i + 1]))) {
            i += 2;
        } else {
            ++i;
        }
    }
    // The text after the last euro sign, or all of it when there was none.
    decode_gbk_span(cd, in.substr(span_start), out);
    return out;
}

// Finds out by converting the single character and discarding the bytes. The resets on both sides
// keep this trial separate from the conversions made with the same descriptor before and after it.
bool gbk_can_encode(iconv_t cd, char32_t cp) {
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
    char out[8];
    char* src = in;
    char* dst = out;
    std::size_t src_left = 4, dst_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return ok;
}

// A letter followed by a combining mark is written precomposed when the code page has the
// precomposed letter (pinyin tone marks, mostly); otherwise the two go separately.
char32_t compose(char32_t base, char32_t mark) {
    struct Entry {
        char32_t base, mark, composed;
    };
    static constexpr Entry kTable[] = {
        {U'a', 0x300, 0xE0},   {U'a', 0x301, 0xE1},   {U'e', 0x300, 0xE8},   {U'e', 0x301, 0xE9},
        {U'e', 0x302, 0xEA},   {U'i', 0x300, 0xEC},   {U'i', 0x301, 0xED},   {U'o', 0x300, 0xF2},
        {U'o', 0x301, 0xF3},   {U'u', 0x300, 0xF9},   {U'u', 0x301, 0xFA},   {U'u', 0x308, 0xFC},
        {U'a', 0x304, 0x101},  {U'e', 0x304, 0x113},  {U'e', 0x30C, 0x11B},  {U'i', 0x304, 0x12B},
        {U'n', 0x301, 0x144},  {U'n', 0x30C, 0x148},  {U'o', 0x304, 0x14D},  {U'u', 0x304, 0x16B},
        {U'a', 0x30C, 0x1CE},  {U'i', 0x30C, 0x1D0},  {U'o', 0x30C, 0x1D2},  {U'u', 0x30C, 0x1D4},
        {0xFC, 0x304, 0x1D6},  {0xFC, 0x301, 0x1D8},  {0xFC, 0x30C, 0x1DA},  {0xFC, 0x300, 0x1DC},
        {U'n', 0x300, 0x1F9},  {U'm', 0x301, 0x1E3F}, {0x415, 0x308, 0x401}, {0x418, 0x306, 0x419},
        {0x438, 0x306, 0x439}, {0x435, 0x308, 0x451}, {U'=', 0x338, 0x2260}, {U'<', 0x338, 0x226E},
        {U'>', 0x338, 0x226F},
    };
    // 0 means that the table has no such combination; no entry composes to 0.
    for (const Entry& e : kTable)
        if (e.base == base && e.mark == mark) return e.composed;
    return 0;
}

void compose_marks(iconv_t cd, std::u32string& cps) {
    // Compacts in place: `w` is the next slot to write and never passes `r`. A composed letter
    // stays at w - 1 and can take another mark, so u, 0x308, 0x304 becomes 0xFC and then 0x1D6,
    // provided the code page has both. A mark that cannot be merged is kept as its own character.
    std::size_t w = 0;
    for (std::size_t r = 0; r < cps.size(); ++r) {
        const char32_t cp = cps[r];
        if (w > 0 && cp >= 0x300 && cp <= 0x36F) {
            const char32_t composed = compose(cps[w - 1], cp);
            if (composed != 0 && gbk_can_encode(cd, composed)) {
                cps[w - 1] = composed;
                continue;
            }
        }
        cps[w++] = cp;
    }
    cps.resize(w);
}

// Encodes a span free of euro signs; a character without a GBK form becomes '?'.
void encode_gbk_span(iconv_t cd, const char32_t* cps, std::size_t count, std::string& out) {
    std::string in;
    in.reserve(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        const char32_t cp = cps[k];
        in.push_back(static_cast<char>(cp & 0xFF));
        in.push_back(static_cast<char>((cp >> 8) & 0xFF));
        in.push_back(static_cast<char>((cp >> 16) & 0xFF));
        in.push_back(static_cast<char>(cp >> 24));
    }
    std::size_t pos = 0;
    char buffer[4096];
    while (pos < in.size()) {
        char* src = in.data() + pos;
        std::size_t src_left = in.size() - pos;
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        const int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
        // Keeps what was converted before any error, as the decoder does.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        pos = in.size() - src_left;
        if (err == 0 || err == E2BIG) continue;
        // iconv stops at the start of the character it refuses, so `pos` is on a four-byte
        // boundary and stepping over 4 bytes drops exactly that character.
        out.push_back('?');
        pos += 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

std::string encode_gbk(std::u32string cps) {
    std::string out;
    out.reserve(cps.size() * 2);
    iconv_t cd = converters().encoder();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter just ASCII survives; here even the euro sign becomes '?'.
        for (char32_t cp : cps) out.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
        return out;
    }
    // Must come before the euro scan: it shortens the sequence, which would make positions taken
    // earlier wrong. It changes `cps`, which is why the parameter is taken by value.
    compose_marks(cd, cps);
    std::size_t span_start = 0;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        // The euro byte is written by hand, the counterpart of decode_gbk, so both directions
        // agree on 0x80 whatever table iconv uses.
        if (cps[k] != kEuro) continue;
        encode_gbk_span(cd, cps.data() + span_start, k - span_start, out);
        out.push_back(static_cast<char>(kEuroByte));
        span_start = k + 1;
    }
    encode_gbk_span(cd, cps.data() + span_start, cps.size() - span_start, out);
    return out;
}

std::string encode_utf8(const std::u32string& cps) {
    std::string out;
    out.reserve(cps.size() * 3);
    for (char32_t cp : cps) append_utf8(out, cp);
    return out;
}

bool is_gbk(unsigned code_page) { return code_page == kGbk || code_page == kAnsiCodePage; }

}  // namespace

// Adds no terminating zero unit, unlike to_utf16.
std::string utf8_to_utf16(std::string_view utf8) { return encode_utf16(decode_utf8(utf8)); }

std::string utf8_to_gbk_bytes(std::string_view utf8) {
    if (utf8.empty()) return {};
    return encode_gbk(decode_utf8(utf8));
}

// Supported code pages: 936 (and 0, the ANSI code page, which is 936 here) and 65001.
std::string to_utf16(std::string_view text, unsigned code_page) {
    // An empty text in a supported code page still yields the two terminator bytes, while an
    // unsupported code page yields a string of length 0, so the callers can tell the two apart.
    std::u32string cps;
    if (code_page == kUtf8)
        cps = decode_utf8(text);
    else if (is_gbk(code_page))
        cps = decode_gbk(text);
    else
        return {};
    std::string out = encode_utf16(cps);
    out.append(2, '\0');
    return out;
}

std::string from_utf16(std::string_view utf16, unsigned code_page) {
    // Decoding stops at the first zero unit, so the output of to_utf16 can be passed in with its
    // terminator, which does not reach the result.
    if (code_page == kUtf8) return encode_utf8(decode_utf16(utf16));
    if (is_gbk(code_page)) return encode_gbk(decode_utf16(utf16));
    return {};
}

std::string gbk_to_utf8(std::string_view gbk) {
    if (gbk.empty()) return {};
    return encode_utf8(decode_gbk(gbk));
}

// With `utf8` set, `text` is taken as GBK and converted first; otherwise its bytes are encoded as
// they stand. The GBK bytes C4 E3 give "%C4%E3", or "%E4%BD%A0" with `utf8`.
std::string url_encode(std::string_view text, bool keep_unreserved, bool utf8) {
    std::string converted;
    if (utf8) {
        converted = gbk_to_utf8(text);
        // The view now points into `converted`, which is declared outside the block so that it
        // lives until the loop is done.
        text = converted;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                                (b >= 'a' && b <= 'z') || b == '-' || b == '.';
        // "_" and "~" are escaped too. Without `keep_unreserved` letters and digits are as well,
        // so "A" becomes "%41".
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

// Expects the literal's bytes to be UTF-8, and converts anew at each evaluation.
std::string operator""_gbk(const char* utf8, std::size_t size) {
    return utf8_to_gbk_bytes(std::string_view(utf8, size));
}

}  // namespace quorvel
