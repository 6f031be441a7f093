#include "text/charset.h"
#include "text/url_encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace std::string_literals;

// "全国" in GBK and in UTF-8.
const std::string kQuanGuoGbk = "\xC8\xAB\xB9\xFA";
const std::string kQuanGuoUtf8 = "\xE5\x85\xA8\xE5\x9B\xBD";

TEST(UrlEncode, Table) {
    struct Case {
        const char* name;
        std::string text;
        bool keep;
        bool utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"blank", "a b", true, true, "a%20b"},
        {"unreserved kept", "A-z.9", true, true, "A-z.9"},
        {"slash", "/", true, true, "%2F"},
        {"underscore", "_", true, true, "%5F"},
        {"tilde and star", "~*", true, true, "%7E%2A"},
        {"gbk as utf8", kQuanGuoGbk, true, true, "%E5%85%A8%E5%9B%BD"},
        {"form characters", "a&b=c+d%", true, true, "a%26b%3Dc%2Bd%25"},
        {"everything escaped", "ab", false, false, "%61%62"},
        {"low byte gets two digits", "\x01\n"s, false, false, "%01%0A"},
        {"nul byte", "a\0b"s, true, false, "a%00b"},
        {"gbk bytes as they are", kQuanGuoGbk, true, false, "%C8%AB%B9%FA"},
        {"euro byte as utf8", "\x80", true, true, "%E2%82%AC"},
        {"empty", "", true, true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(url_encode(c.text, c.keep, c.utf8), c.expected) << c.name;
}

TEST(Utf8ToGbk, Table) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"chinese", kQuanGuoUtf8, kQuanGuoGbk},
        {"ascii unchanged", "abc 123\t\r\n~", "abc 123\t\r\n~"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"euro between chinese", "\xE5\x85\xA8\xE2\x82\xAC\xE5\x9B\xBD", "\xC8\xAB\x80\xB9\xFA"},
        {"full-width blank", "\xE3\x80\x80", "\xA1\xA1"},
        {"emoji: one '?' per UTF-16 unit",
         "a\xF0\x9F\x98\x80"
         "b",
         "a??b"},
        {"unmappable hangul", "\xED\x95\x9C", "?"},
        {"truncated sequence", "a\xE5\x85", "a?"},
        {"lone continuation byte",
         "\x80"
         "a",
         "?a"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"invalid byte ff",
         "\xFF\xFE"
         "x",
         "??x"},
        {"combining mark composed", "a\xCC\x81", "\xA8\xA2"},  // a + acute = á
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_gbk_bytes(c.utf8), c.expected) << c.name;
}

TEST(GbkToUtf8, Table) {
    struct Case {
        const char* name;
        std::string gbk;
        std::string expected;
    };
    const Case cases[] = {
        {"chinese", kQuanGuoGbk, kQuanGuoUtf8},
        {"ascii", "Hello, 1", "Hello, 1"},
        {"euro byte", "\x80", "\xE2\x82\xAC"},
        // 0x80 as the second byte of a pair is part of that character, not a euro sign.
        {"euro byte as trail", "\x81\x80", "\xE4\xBA\x90"},
        {"full-width blank", "\xA1\xA1", "\xE3\x80\x80"},
        {"lone lead byte at end", "a\xC8", "a\xEF\xBF\xBD"},
        {"lead byte before non-trail keeps it", "\xC8 a", "\xEF\xBF\xBD a"},
        {"lead byte before 0x7f", "\x81\x7F", "\xEF\xBF\xBD\x7F"},
        {"byte ff is private use", "\xFF", "\xEF\xA3\xB5"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gbk_to_utf8(c.gbk), c.expected) << c.name;
}

// Code page 936 as Windows converts it: characters GBK lacks go to a near one (best fit) instead
// of '?', one way only; the user-defined areas are private-use characters both ways.
TEST(Cp936, BestFitToGbk) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"yen sign in a price", "¥12.50", "\xA3\xA4"s + "12.50"},  // full-width yen
        {"pound sign", "£", "\xA1\xEA"},
        {"micro sign", "µ", "\xA6\xCC"},                        // Greek mu
        {"capital a grave", "À", "\xA8\xA4"},                   // à
        {"capital a acute", "Á", "\xA8\xA2"},                   // á
        {"capital e acute", "É", "\xA8\xA6"},                   // é
        {"capital u diaeresis", "Ü", "\xA8\xB9"},               // ü
        {"pinyin capital a macron", "Ā", "\xA8\xA1"},           // ā
        {"pinyin capital e caron", "Ě", "\xA8\xA7"},            // ě
        {"pinyin capital u diaeresis acute", "Ǘ", "\xA8\xB6"},  // ǘ
        {"superscript digits", "x¹²³", "x123"},
        {"compatibility ideograph gold", "\xEF\xA4\x8A", "\xBD\xF0"},  // U+F90A -> 金
        {"circled ideograph one", "㊀", "\xD2\xBB"},                   // 一
        {"circled ideograph two", "㊁", "\xB6\xFE"},                   // 二
        {"characters GBK has stay exact", "全国￥", kQuanGuoGbk + "\xA3\xA4"},
        {"hangul has no near character", "한", "?"},
        {"zero-width space is not dropped", "a\xE2\x80\x8B"s + "b", "a?b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_gbk_bytes(c.utf8), c.gbk);
        EXPECT_EQ(from_utf16(utf8_to_utf16(c.utf8)), c.gbk) << "from UTF-16";
    }
    // Best fit goes one way: the GBK character reads back as itself.
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk_bytes("À¥")), "à￥");
}

TEST(Cp936, UserDefinedAreasBothWays) {
    struct Case {
        const char* name;
        std::string gbk;
        std::string utf8;
    };
    const Case cases[] = {
        {"first of area one", "\xAA\xA1", "\xEE\x80\x80"},          // U+E000
        {"gap in the symbol rows", "\xA2\xE3", "\xEE\x9D\xAC"},     // U+E76C
        {"area three", "\xA1\x40", "\xEE\x93\x86"},                 // U+E4C6
        {"after the last GB2312 row", "\xD7\xFA", "\xEE\xA0\x90"},  // U+E810
        {"byte ff alone", "\xFF", "\xEF\xA3\xB5"},                  // U+F8F5
        {"between text", "a\xAA\xA1\xFF"s + "b", "a\xEE\x80\x80\xEF\xA3\xB5"s + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8);
        EXPECT_EQ(utf8_to_gbk_bytes(c.utf8), c.gbk);
        EXPECT_EQ(from_utf16(to_utf16(c.gbk, kGbk)), c.gbk);
    }
}

// Code page 936 has nothing outside the Basic Multilingual Plane; Windows writes one '?' for
// each UTF-16 unit of such a character.
TEST(Cp936, OutsideTheBasicPlane) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    EXPECT_EQ(utf8_to_gbk_bytes("a" + emoji + "b"), "a??b");
    EXPECT_EQ(from_utf16(utf8_to_utf16("a" + emoji + "b")), "a??b");
    EXPECT_EQ(utf8_to_gbk_bytes("\xF3\xA0\x80\x81"), "??") << "a tag character is not dropped";
    EXPECT_EQ(utf8_to_gbk_bytes(emoji + "\xCC\x81"), "???") << "a mark after it composes with nothing";
}

// Only the conversion from UTF-8 composes a letter and a combining mark; from UTF-16 with no
// flags the mark stays a character of its own.
TEST(Cp936, OnlyUtf8Composes) {
    const std::string e_acute = "e\xCC\x81";  // e + U+0301
    EXPECT_EQ(utf8_to_gbk_bytes(e_acute), "\xA8\xA6");
    EXPECT_EQ(from_utf16(utf8_to_utf16(e_acute)), "e?");
    EXPECT_EQ(from_utf16(to_utf16(e_acute)), "e?");
    EXPECT_EQ(utf8_to_gbk_bytes("u\xCC\x88\xCC\x84"), "\xA8\xB5");  // u + diaeresis + macron = ǖ
    EXPECT_EQ(from_utf16(utf8_to_utf16("u\xCC\x88\xCC\x84")), "u??");
}

// Every double-byte code that decodes to a character reads back as the same two bytes, by
// either road through Unicode.
TEST(Cp936, EveryDecodedPairRoundTrips) {
    int decoded = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = gbk_to_utf8(pair);
            if (utf8 == "\xEF\xBF\xBD") continue;
            ++decoded;
            ASSERT_EQ(utf8_to_gbk_bytes(utf8), pair) << std::hex << lead << trail;
            ASSERT_EQ(from_utf16(to_utf16(pair, kGbk)), pair) << std::hex << lead << trail;
        }
    }
    EXPECT_GT(decoded, 21000) << "GBK holds more than 21000 characters";
}

TEST(Charset, RoundTripsThroughUtf16) {
    const std::string gbk = "ab" + kQuanGuoGbk + "\x80" + "\xA1\xA1" + "z";
    const std::string utf16 = to_utf16(gbk, kGbk);
    ASSERT_GE(utf16.size(), 2u);
    EXPECT_EQ(utf16.substr(utf16.size() - 2), "\0\0"s) << "terminating zero unit";
    EXPECT_EQ(utf16.size(), 2u * 7 + 2);  // 7 characters, one unit each
    EXPECT_EQ(from_utf16(utf16), gbk) << "code page 0 is GBK";
    EXPECT_EQ(from_utf16(utf16, kUtf8), gbk_to_utf8(gbk));
    EXPECT_EQ(to_utf16(gbk_to_utf8(gbk)), utf16) << "default source is UTF-8";
}

TEST(Charset, Utf16Units) {
    EXPECT_EQ(utf8_to_utf16(kQuanGuoUtf8), "\x68\x51\xFD\x56"s);  // U+5168 U+56FD, little-endian
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE"s) << "surrogate pair";
    EXPECT_EQ(utf8_to_utf16(""), "");
    EXPECT_EQ(utf8_to_utf16("\xE5"), "\xFD\xFF"s) << "invalid input gives U+FFFD";
    // from_utf16 stops at the first zero unit and turns an unpaired surrogate into '?'.
    EXPECT_EQ(from_utf16("A\0\0\xD8"
                         "B\0\0\0C\0"s),
              "A?B");
    EXPECT_EQ(from_utf16("\0\xD8\0\0"s, kUtf8), "\xEF\xBF\xBD");
    EXPECT_EQ(from_utf16(""), "");
}

TEST(Charset, GbkLiteral) {
    EXPECT_EQ("全国"_gbk, kQuanGuoGbk);
    EXPECT_EQ("x全y"_gbk,
              "x\xC8\xAB"
              "y");
    EXPECT_EQ(""_gbk, "");
}

// Long texts take the buffered paths (ASCII runs, output bounds, the composing look-behind,
// repeated unmappable characters), so every piece must come out as it does alone.
TEST(Charset, LongMixedTextsConvertPieceByPiece) {
    struct Piece {
        std::string utf8;
        std::string gbk;
    };
    struct ToGbk {
        std::string utf8;
        std::string gbk;
        std::string gbk_from_utf16;  // the road through UTF-16 composes nothing
    };
    const ToGbk to_gbk[] = {
        {kQuanGuoUtf8, kQuanGuoGbk, kQuanGuoGbk},
        {"ASCII run longer than a word, ", "ASCII run longer than a word, ", "ASCII run longer than a word, "},
        {"x", "x", "x"},
        {"\xE2\x82\xAC", "\x80", "\x80"},                    // euro sign
        {"\xC2\xA5", "\xA3\xA4", "\xA3\xA4"},                // yen sign, best fit
        {"\xEE\x80\x80", "\xAA\xA1", "\xAA\xA1"},            // U+E000, user-defined
        {"\xF0\x9F\x98\x80", "??", "??"},                    // emoji
        {"\xED\x95\x9C", "?", "?"},                          // hangul
        {"a\xCC\x81", "\xA8\xA2", "a?"},                     // a + acute = á
        {"u\xCC\x88\xCC\x84", "\xA8\xB5", "u??"},            // u + diaeresis + macron = ǖ
        {"\xE5\x85\xA8\xCC\x81", "\xC8\xAB?", "\xC8\xAB?"},  // a mark that composes with nothing
        {"\xFF", "?", "?"},
        {"\xE5\x85", "?", "?"},  // cut short
    };
    const Piece to_utf8[] = {
        {kQuanGuoUtf8, kQuanGuoGbk},      {"ASCII run longer than a word, ", "ASCII run longer than a word, "},
        {"\xE2\x82\xAC", "\x80"},         {"\xE2\x85\xB0", "\xA2\xA1"},  // small roman numeral one
        {"\xEE\xA0\x90", "\xD7\xFA"},                                    // user-defined: U+E810
        {"\xEF\xBF\xBD ", "\xC8 "},                                      // a lead byte without its trail byte
        {"\xEF\xBF\xBD\x7F", "\x81\x7F"},                                // nor with 0x7F after it
        {"\xEF\xA3\xB5", "\xFF"},                                        // U+F8F5
    };
    std::uint32_t state = 12345;
    auto next = [&state](std::size_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    };

    std::string utf8, gbk, gbk_from_utf16;
    for (int i = 0; i < 20000; ++i) {
        const ToGbk& p = to_gbk[next(std::size(to_gbk))];
        utf8 += p.utf8;
        gbk += p.gbk;
        gbk_from_utf16 += p.gbk_from_utf16;
    }
    EXPECT_EQ(utf8_to_gbk_bytes(utf8), gbk);
    EXPECT_EQ(from_utf16(utf8_to_utf16(utf8)), gbk_from_utf16);

    utf8.clear();
    gbk.clear();
    for (int i = 0; i < 20000; ++i) {
        const Piece& p = to_utf8[next(std::size(to_utf8))];
        utf8 += p.utf8;
        gbk += p.gbk;
    }
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
    EXPECT_EQ(from_utf16(to_utf16(gbk, kGbk), kUtf8), utf8);
}

// The regex matcher keeps its UTF-8 subject in step with the GBK one character by character.
TEST(GbkDecodeTable, EveryCharacterIsOneUtf8Character) {
    const GbkDecodeTable& table = gbk_decode_table();
    // Well-formed and one character: one UTF-16 unit that converts back to the same bytes.
    auto one_character = [](const GbkChar& c) {
        const std::string utf8(c.utf8, c.length);
        const std::string unit = utf8_to_utf16(utf8);
        return unit.size() == 2 && from_utf16(unit, kUtf8) == utf8;
    };
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            ASSERT_TRUE(one_character(table.pair(lead, trail))) << lead << " " << trail;
        }
    }
    for (unsigned b = 1; b < 0x100; ++b) ASSERT_TRUE(one_character(table.singles[b])) << b;

    const std::string text = "a" + kQuanGuoGbk + "\x80\xC8 \xD7\xFA";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string decoded;
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        const GbkChar& c = table.char_at(bytes, text.size(), at, length);
        decoded.append(c.utf8, c.length);
        lengths.push_back(length);
    }
    EXPECT_EQ(decoded, gbk_to_utf8(text));
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 2, 1, 1, 1, 2}));
    std::size_t length = 0;
    EXPECT_EQ(std::string(table.char_at(bytes, 2, 1, length).utf8, 3), "\xEF\xBF\xBD")
        << "a lead byte at the end stands alone";
    EXPECT_EQ(length, 1u);
}

TEST(Charset, ConcurrentConversionsAgree) {
    std::string utf8;
    for (int i = 0; i < 200; ++i) utf8 += kQuanGuoUtf8 + "\xE2\x82\xAC" + "x\xF0\x9F\x98\x80";
    const std::string expected = utf8_to_gbk_bytes(utf8);
    const std::string back = gbk_to_utf8(expected);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (utf8_to_gbk_bytes(utf8) != expected) ++failures[t];
                if (gbk_to_utf8(expected) != back) ++failures[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace quorvel
