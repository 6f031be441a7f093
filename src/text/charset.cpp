#include "text/charset.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace quorvel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// ICU's converter for code page 936 as Windows has it: the GBK pairs, the euro byte, the
// user-defined areas as private-use characters both ways, and (with fallbacks on) Windows'
// best-fit choices for characters GBK lacks. It keeps state, so it is never shared between
// threads; the tables below ask it one character at a time, once per process.
class Cp936Converter {
public:
    explicit Cp936Converter(bool best_fit) {
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open("windows-936-2000", &error);
        if (U_FAILURE(error)) {
            ucnv_close(converter_);
            converter_ = nullptr;
            return;
        }
        // Every question is answered by the table itself: no substitution character.
        ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        ucnv_setFallback(converter_, best_fit);
        if (U_FAILURE(error)) {
            ucnv_close(converter_);
            converter_ = nullptr;
        }
    }
    ~Cp936Converter() { ucnv_close(converter_); }
    Cp936Converter(const Cp936Converter&) = delete;
    Cp936Converter& operator=(const Cp936Converter&) = delete;

    bool valid() const { return converter_ != nullptr; }

    // The one BMP character that `size` bytes of GBK stand for; false for anything else.
    bool decode(const char* in, std::size_t size, char32_t& cp) {
        UChar out[4];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter_);
        const int32_t units = ucnv_toUChars(converter_, out, 4, in, static_cast<int32_t>(size), &error);
        if (U_FAILURE(error) || units != 1 || (out[0] >= 0xD800 && out[0] <= 0xDFFF)) return false;
        cp = out[0];
        return true;
    }

    // The GBK bytes of one BMP character (one or two); 0 when the code page has none. ICU drops
    // an unmappable character that Unicode marks default-ignorable (zero-width and direction
    // marks, among others) instead of refusing it; Windows writes '?' for those, so an empty
    // answer counts as none.
    std::size_t encode(char16_t unit, char (&out)[4]) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter_);
        const UChar in = unit;
        const int32_t bytes = ucnv_fromUChars(converter_, out, 4, &in, 1, &error);
        if (U_FAILURE(error) || bytes < 1 || bytes > 2) return 0;
        return static_cast<std::size_t>(bytes);
    }

private:
    UConverter* converter_ = nullptr;
};

char* put_utf8(char* o, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

char* put_utf16(char* o, char32_t cp) {
    auto unit = [&o](char32_t u) {
        *o++ = static_cast<char>(u & 0xFF);
        *o++ = static_cast<char>(u >> 8);
    };
    if (cp > 0x10FFFF) cp = kReplacement;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
    return o;
}

GbkChar gbk_char(char32_t cp) {
    GbkChar c{};
    char* end = put_utf8(c.utf8, cp);  // callers pass characters below U+10000
    c.length = static_cast<std::uint8_t>(end - c.utf8);
    return c;
}

char32_t code_point(const GbkChar& c) {
    const auto* b = reinterpret_cast<const unsigned char*>(c.utf8);
    if (c.length == 1) return b[0];
    if (c.length == 2) return char32_t(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    return char32_t(b[0] & 0x0F) << 12 | char32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
}

// A letter followed by a combining mark is written precomposed when the code page has the
// precomposed letter (pinyin tone marks, mostly); otherwise the two go separately.
struct Composition {
    char32_t base, mark, composed;
};
constexpr Composition kCompositions[] = {
    {U'a', 0x300, 0xE0},   {U'a', 0x301, 0xE1},   {U'e', 0x300, 0xE8},   {U'e', 0x301, 0xE9},   {U'e', 0x302, 0xEA},
    {U'i', 0x300, 0xEC},   {U'i', 0x301, 0xED},   {U'o', 0x300, 0xF2},   {U'o', 0x301, 0xF3},   {U'u', 0x300, 0xF9},
    {U'u', 0x301, 0xFA},   {U'u', 0x308, 0xFC},   {U'a', 0x304, 0x101},  {U'e', 0x304, 0x113},  {U'e', 0x30C, 0x11B},
    {U'i', 0x304, 0x12B},  {U'n', 0x301, 0x144},  {U'n', 0x30C, 0x148},  {U'o', 0x304, 0x14D},  {U'u', 0x304, 0x16B},
    {U'a', 0x30C, 0x1CE},  {U'i', 0x30C, 0x1D0},  {U'o', 0x30C, 0x1D2},  {U'u', 0x30C, 0x1D4},  {0xFC, 0x304, 0x1D6},
    {0xFC, 0x301, 0x1D8},  {0xFC, 0x30C, 0x1DA},  {0xFC, 0x300, 0x1DC},  {U'n', 0x300, 0x1F9},  {U'm', 0x301, 0x1E3F},
    {0x415, 0x308, 0x401}, {0x418, 0x306, 0x419}, {0x438, 0x306, 0x439}, {0x435, 0x308, 0x451}, {U'=', 0x338, 0x2260},
    {U'<', 0x338, 0x226E}, {U'>', 0x338, 0x226F},
};

// Code page 936 decoded by a table built once per process from the converter; encoded by one
// filled a character at a time as characters come.

struct Decoding {
    GbkDecodeTable table;
    bool pairs;  // without a converter every byte stands alone

    Decoding() {
        Cp936Converter decoder(false);
        pairs = decoder.valid();
        // Code page 936 decodes a pair to exactly one BMP character; anything else is unknown.
        auto decode = [&](const char* in, std::size_t size) {
            char32_t cp = kReplacement;
            if (!decoder.valid() || !decoder.decode(in, size, cp)) cp = kReplacement;
            return gbk_char(cp);
        };
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                table.pairs[(lead - 0x81) * GbkDecodeTable::kTrails + (trail - 0x40)] =
                    trail == 0x7F ? gbk_char(kReplacement) : decode(in, 2);
            }
        }
        // ASCII is ASCII; 0x80 alone is the euro sign, 0xFF a private-use character, and a lead
        // byte without its trail byte is unknown.
        for (unsigned b = 0; b < 0x100; ++b) {
            const char in = static_cast<char>(b);
            table.singles[b] = b < 0x80 ? gbk_char(b) : decode(&in, 1);
        }
    }
};

// The GBK value of each BMP character asked so far, plus one; 0 while not asked. Constant-
// initialised, so that a program that writes little GBK touches little of it.
std::atomic<std::uint16_t> encoded_plus_one[0x10000];

// GBK form of a BMP character, its best fit where GBK lacks it: below 0x100 one byte, else
// lead << 8 | trail. A character with neither is '?', the code page's default character.
// Each character is asked of the converter the first time it is written, not all 65536 at the
// start: that took tens of milliseconds, more than a short program such as quorvel-cli spends
// on all the rest of its work.
class Encoding {
public:
    Encoding() : encoder_(true) {}

    std::uint16_t gbk_of(char32_t cp) const {
        if (cp < 0x80) return static_cast<std::uint16_t>(cp);
        const std::uint16_t known = encoded_plus_one[cp].load(std::memory_order_relaxed);
        return known != 0 ? static_cast<std::uint16_t>(known - 1) : ask(cp);
    }

    char32_t compose(char32_t base, char32_t mark) const {
        // Those whose composed letter is itself in GBK, found when a mark first comes.
        static const std::vector<Composition> compositions = [] {
            std::vector<Composition> kept;
            Cp936Converter exact(false);  // no best fit
            char out[4];
            for (const Composition& c : kCompositions)
                if (exact.valid() && exact.encode(static_cast<char16_t>(c.composed), out) != 0) kept.push_back(c);
            return kept;
        }();
        for (const Composition& c : compositions)
            if (c.base == base && c.mark == mark) return c.composed;
        return 0;
    }

private:
    std::uint16_t ask(char32_t cp) const {
        std::uint16_t value = '?';
        {
            // The converter keeps state: one question at a time.
            std::lock_guard lock(mutex_);
            char out[4];
            std::size_t produced = 0;
            if ((cp < 0xD800 || cp > 0xDFFF) && encoder_.valid() &&
                (produced = encoder_.encode(static_cast<char16_t>(cp), out)) != 0) {
                const auto* b = reinterpret_cast<const unsigned char*>(out);
                value = produced == 1 ? b[0] : std::uint16_t(b[0] << 8 | b[1]);
            }
        }
        // 0xFF is never a lead byte: the largest value, 0xFEFE, still fits with the one added.
        encoded_plus_one[cp].store(static_cast<std::uint16_t>(value + 1), std::memory_order_relaxed);
        return value;
    }

    mutable std::mutex mutex_;
    mutable Cp936Converter encoder_;
};

const Decoding& decoding() {
    static const Decoding instance;
    return instance;
}

const Encoding& encoding() {
    static const Encoding instance;
    return instance;
}

// Writes characters as GBK. Never more bytes than the same text takes in UTF-8 or UTF-16.
// Only the conversion from UTF-8 composes a letter and a following combining mark, as Windows
// does when asked to (WC_COMPOSITECHECK); the conversion from UTF-16 asks for nothing.
template <bool kCompose>
class GbkWriter {
public:
    explicit GbkWriter(char* out) : encoding_(encoding()), o_(out) {}

    void put(char32_t cp) {
        if constexpr (kCompose) {
            if (cp - 0x300 < 0x70) {  // a combining mark
                if (const char32_t composed = encoding_.compose(last_, cp)) {
                    o_ = last_start_;
                    cp = composed;
                }
            }
            last_ = cp;
            last_start_ = o_;
        }
        if (cp >= 0x10000) {  // no GBK form: one '?' per UTF-16 unit, as Windows writes it
            *o_++ = '?';
            *o_++ = '?';
            return;
        }
        const std::uint16_t v = encoding_.gbk_of(cp);
        if (v < 0x100) {
            *o_++ = static_cast<char>(v);
        } else {
            o_[0] = static_cast<char>(v >> 8);
            o_[1] = static_cast<char>(v & 0xFF);
            o_ += 2;
        }
    }

    // A run of ASCII characters (n > 0), which GBK keeps as they are.
    void put_ascii(const unsigned char* run, std::size_t n) {
        std::memcpy(o_, run, n);
        if constexpr (kCompose) {
            last_ = run[n - 1];
            last_start_ = o_ + n - 1;
        }
        o_ += n;
    }

    char* end() const { return o_; }

private:
    const Encoding& encoding_;
    char* o_;
    char32_t last_ = 0;  // the character before, which a combining mark may compose with
    char* last_start_ = nullptr;
};

// The character at p (p < end) in UTF-8; returns where the next one starts. Each maximal
// ill-formed subsequence is one U+FFFD.
[[gnu::always_inline]] inline const unsigned char* decode_utf8(const unsigned char* p, const unsigned char* end,
                                                               char32_t& cp) {
    const unsigned char b0 = *p++;
    if (b0 < 0x80) {
        cp = b0;
        return p;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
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
        cp = kReplacement;
        return p;
    }
    for (int k = 1; k < length; ++k, ++p) {
        if (p == end || *p < low || *p > high) {
            cp = kReplacement;
            return p;  // the first byte that did not continue the sequence
        }
        cp = (cp << 6) | (*p & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return p;
}

// Calls f with each character of UTF-16LE data up to its first zero unit; an unpaired
// surrogate is U+FFFD.
template <class F>
void for_each_utf16(std::string_view in, F&& f) {
    const auto* b = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t units = in.size() / 2;
    auto unit = [b](std::size_t k) { return char32_t(b[2 * k] | b[2 * k + 1] << 8); };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                f(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        f(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Calls f with each character of a GBK text.
template <class F>
void for_each_gbk(std::string_view gbk, F&& f) {
    const Decoding& d = decoding();
    const unsigned char* in = bytes(gbk);
    const std::size_t n = gbk.size();
    for (std::size_t g = 0; g < n;) {
        std::size_t length = 1;
        const GbkChar& c = d.pairs ? d.table.char_at(in, n, g, length) : d.table.singles[in[g]];
        f(code_point(c));
        g += length;
    }
}

bool is_gbk(unsigned code_page) { return code_page == kGbk || code_page == kAnsiCodePage; }

}  // namespace

const GbkDecodeTable& gbk_decode_table() { return decoding().table; }

std::string utf8_to_utf16(std::string_view utf8) {
    std::string out(utf8.size() * 2, '\0');  // two bytes per input byte at most
    char* o = out.data();
    for (const unsigned char *p = bytes(utf8), *end = p + utf8.size(); p < end;) {
        char32_t cp;
        p = decode_utf8(p, end, cp);
        o = put_utf16(o, cp);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

// ASCII is the same bytes in UTF-8 and GBK: such a text needs neither table (building them
// costs a short program such as quorvel-cli more than its own work).
bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string utf8_to_gbk_bytes(std::string_view utf8) {
    if (is_ascii(utf8)) return std::string(utf8);
    std::string out(utf8.size(), '\0');
    GbkWriter<true> writer(out.data());
    for (const unsigned char *p = bytes(utf8), *end = p + utf8.size(); p < end;) {
        if (*p < 0x80) {
            const unsigned char* run = p;
            while (++p < end && *p < 0x80) {
            }
            writer.put_ascii(run, static_cast<std::size_t>(p - run));
            continue;
        }
        char32_t cp;
        p = decode_utf8(p, end, cp);
        writer.put(cp);
    }
    out.resize(static_cast<std::size_t>(writer.end() - out.data()));
    return out;
}

// Supported code pages: 936 (and 0, the ANSI code page, which is 936 here) and 65001.
std::string to_utf16(std::string_view text, unsigned code_page) {
    if (code_page != kUtf8 && !is_gbk(code_page)) return {};
    std::string out(text.size() * 2 + 2, '\0');  // two bytes per input byte at most, and the zero
    char* o = out.data();
    if (code_page == kUtf8) {
        for (const unsigned char *p = bytes(text), *end = p + text.size(); p < end;) {
            char32_t cp;
            p = decode_utf8(p, end, cp);
            o = put_utf16(o, cp);
        }
    } else {
        for_each_gbk(text, [&o](char32_t cp) { o = put_utf16(o, cp); });
    }
    o = put_utf16(o, 0);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string from_utf16(std::string_view utf16, unsigned code_page) {
    if (code_page == kUtf8) {
        std::string out(utf16.size() / 2 * 3, '\0');  // three bytes per unit at most
        char* o = out.data();
        for_each_utf16(utf16, [&o](char32_t cp) { o = put_utf8(o, cp); });
        out.resize(static_cast<std::size_t>(o - out.data()));
        return out;
    }
    if (!is_gbk(code_page)) return {};
    std::string out(utf16.size(), '\0');
    GbkWriter<false> writer(out.data());
    for_each_utf16(utf16, [&writer](char32_t cp) { writer.put(cp); });
    out.resize(static_cast<std::size_t>(writer.end() - out.data()));
    return out;
}

std::string gbk_to_utf8(std::string_view gbk) {
    if (gbk.empty()) return {};
    std::size_t high = 0;  // only bytes from 0x80 up can grow, to three bytes at most
    for (const char c : gbk) high += static_cast<unsigned char>(c) >> 7;
    if (high == 0) return std::string(gbk);
    std::string out(gbk.size() + 2 * high + 1, '\0');
    NoDecodeObserver nothing;
    out.resize(decode_gbk(gbk, out.data(), decoding().table, decoding().pairs, nothing));
    return out;
}

std::string operator""_gbk(const char* utf8, std::size_t size) {
    return utf8_to_gbk_bytes(std::string_view(utf8, size));
}

}  // namespace quorvel
