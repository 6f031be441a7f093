#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/charset.h"
#include "text/gbk_chars.h"
#include "text/shown_text.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

TEST(FindText, DoubleByteStepping) {
    // "全国" is C8 AB B9 FA: the pair AB B9 straddles the two characters.
    const std::string quan_guo = "全国"_gbk;
    EXPECT_EQ(find_text(quan_guo, "\xAB\xB9"), 0u);
    EXPECT_EQ(find_last_text(quan_guo, "\xAB\xB9"), 0u);
    EXPECT_FALSE(contains_text("x" + quan_guo + "y", "\xAB\xB9"));
    EXPECT_EQ(find_text(quan_guo + quan_guo, "国"_gbk), 3u);
    EXPECT_EQ(find_last_text(quan_guo + quan_guo, "国"_gbk), 7u);

    // C8 41 is one character whose second byte looks like "A".
    const std::string tricky =
        "\xC8"
        "AA";
    EXPECT_EQ(find_text(tricky, "A"), 3u);
    EXPECT_EQ(find_text(tricky, "A", 2), 3u) << "a start inside a character skips its second byte";
    EXPECT_EQ(find_last_text("A\xC8"
                             "A",
                             "A"),
              1u);
    EXPECT_EQ(find_text(tricky, "a", 1, true), 3u);
    // Case folding leaves second bytes alone: C8 41 and C8 61 are different characters.
    EXPECT_EQ(find_text("\xC8"
                        "a",
                        "\xC8"
                        "A",
                        1, true),
              0u);
    EXPECT_EQ(ascii_lower("\xC8"
                          "AB"),
              "\xC8"
              "Ab");
    EXPECT_EQ(ascii_lower("HeLLo 全Z"_gbk), "hello 全z"_gbk);

    // The byte 0x80 leads a pair in searches too, though code page 936 has no character there.
    EXPECT_EQ(find_text("\x80"
                        "AA",
                        "A"),
              3u);
    EXPECT_EQ(find_last_text("A\x80"
                             "A",
                             "A"),
              1u);
    EXPECT_FALSE(
        contains_text("\x80"
                      "A",
                      "A"));
    EXPECT_EQ(find_text("\x80"
                        "a",
                        "\x80"
                        "A",
                        1, true),
              0u);
    EXPECT_EQ(ascii_lower("\x80"
                          "AB"),
              "\x80"
              "Ab");
}

TEST(GbkCharacters, WhereEachRuleEndsACharacter) {
    // The bytes at the edges of the lead and trail ranges, read by the text helpers' rule, the
    // settings file's rule and code page 936's own.
    struct Case {
        const char* bytes;
        std::size_t search, profile, gbk;
    };
    const Case cases[] = {
        {"\x7F\x41", 1, 1, 1}, {"\x80\x41", 2, 1, 1}, {"\x81\x41", 2, 2, 2}, {"\xFE\x41", 2, 2, 2},
        {"\xFF\x41", 2, 1, 1}, {"\x81\x3F", 2, 2, 1}, {"\x81\x40", 2, 2, 2}, {"\x81\x7E", 2, 2, 2},
        {"\x81\x7F", 2, 2, 1}, {"\x81\x80", 2, 2, 2}, {"\x81\xFE", 2, 2, 2}, {"\x81\xFF", 2, 2, 1},
        {"\x81", 1, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string_view text = c.bytes;
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_EQ(search_char_size(text, 0), c.search);
        EXPECT_EQ(profile_char_size(text, 0), c.profile);
        EXPECT_EQ(gbk_char_size(text, 0), c.gbk);
    }
}

TEST(FindText, PositionsAndCase) {
    EXPECT_EQ(find_text("a|b|c", "|"), 2u);
    EXPECT_EQ(find_text("a|b|c", "|", 3), 4u);
    EXPECT_EQ(find_text("a|b|c", "|", 0), 2u) << "below 1 means the beginning";
    EXPECT_EQ(find_text("a|b|c", "|", 5), 0u);
    EXPECT_EQ(find_text("abc", ""), 0u);
    EXPECT_EQ(find_text("ab", "abc"), 0u);
    EXPECT_EQ(find_text("xSuCCess", "success"), 0u);
    EXPECT_EQ(find_text("xSuCCess", "success", 1, true), 2u);
    EXPECT_EQ(find_last_text("aXbxc", "x", true), 4u);
    EXPECT_EQ(find_last_text("aXbxc", "X"), 2u);
}

TEST(TextBetween, Table) {
    struct Case {
        const char* name;
        std::string text, left, right;
        long start;
        bool case_sensitive;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "<a>x</a>", "<a>", "</a>", 1, false, "x"},
        {"ignores case by default", "Status: OK;", "status:", ";", 1, false, " OK"},
        {"case-sensitive misses", "Status: OK;", "status:", ";", 1, true, ""},
        {"right marker only before left", ";a=1", "a=", ";", 1, false, ""},
        {"markers adjacent", "[]", "[", "]", 1, false, ""},
        {"left missing", "abc", "x", "c", 1, false, ""},
        {"start skips first", "[1][2]", "[", "]", 2, false, "2"},
        {"start below one", "[1][2]", "[", "]", -5, false, "1"},
        {"quote placeholder in markers", "\"id\":\"42\",", "\"id\":#引号"_gbk, "#引号"_gbk, 1, false, "42"},
        {"placeholder in text is literal", "a#引号b#引号c"_gbk, "a", "c", 1, false, "#引号b#引号"_gbk},
        {"chinese markers", "前值后"_gbk, "前"_gbk, "后"_gbk, 1, false, "值"_gbk},
        // The right marker must not start on the second byte of "全" (C8 AB).
        {"right marker straddling", "[全]"_gbk + "\xAB", "[", "\xAB", 1, false, "全]"_gbk},
        // 80 5D is one character: the first "]" on its own comes after it.
        {"right marker after byte 80", "[\x80]x]", "[", "]", 1, false, "\x80]x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.case_sensitive), c.expected) << c.name;
}

TEST(TextCuts, AfterLastBeforeAndColon) {
    EXPECT_EQ(text_after_last("a|b|c", "|"), "c");
    EXPECT_EQ(text_before("a|b|c", "|"), "a");
    EXPECT_EQ(text_before("a|b|c", "|", 3), "a|b");
    EXPECT_EQ(text_after_last("abc", "|"), "");
    EXPECT_EQ(text_before("abc", "|"), "");
    EXPECT_EQ(text_after_last("xSUCCESS1success2", "success"), "2");
    EXPECT_EQ(text_after_last("xSUCCESS1", "success"), "") << "case-sensitive by default";
    EXPECT_EQ(text_after_last("xSUCCESS1", "success", true), "1");
    EXPECT_EQ(text_before("12KEY34", "key", 1, true), "12");
    EXPECT_EQ(text_after_last("a|", "|"), "");

    EXPECT_EQ(text_after_colon("Location:http://h/p"), "http://h/p");
    EXPECT_EQ(text_after_colon("Location: \xA1\xA1http://h/p  "), "http://h/p");
    EXPECT_EQ(text_after_colon("no colon here"), "");

    // A line ends at CR, LF or CR LF: an answer of the service may end its lines either way.
    EXPECT_EQ(first_line("a\r\nb"), "a");
    EXPECT_EQ(first_line("a\rb"), "a");
    EXPECT_EQ(first_line("a\nb"), "a");
    EXPECT_EQ(first_line("ab"), "ab");
}

TEST(UrlPieces, Table) {
    struct Case {
        const char* url;
        std::string host, host_port, host_two;
        int port;
        std::string path;
    };
    const Case cases[] = {
        {"HTTP://WWW.Example.COM:8080/Path/X?Q=1", "www.example.com", "www.example.com:8080", "example.com", 8080,
         "/Path/X?Q=1"},
        {"https://a.b.example.org/", "a.b.example.org", "a.b.example.org", "example.org", 443, "/"},
        {"http://example.com", "example.com", "example.com", "example.com", 80, "/"},
        {"example.com/p", "example.com", "example.com", "example.com", 80, "/p"},
        {"localhost:81/x", "localhost", "localhost:81", "localhost", 81, "/x"},
        {"http://example.com:/x", "example.com", "example.com:", "example.com", 0, "/x"},
        // A query without a path stays in the host; the path is then "/".
        {"http://example.com?a=1", "example.com?a=1", "example.com?a=1", "example.com?a=1", 80, "/"},
        // User name and password before the host: the user name is taken as host.
        {"http://user:pw@host/p", "user", "user:pw@host", "user", 0, "/p"},
        // A host that also occurs inside the scheme.
        {"http://t/path", "t", "t", "t", 80, "/path"},
        {"http://127.0.0.1:18080/api.html", "127.0.0.1", "127.0.0.1:18080", "0.1", 18080, "/api.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_of(c.url), c.host) << c.url;
        EXPECT_EQ(host_of(c.url, false, true), c.host_port) << c.url;
        EXPECT_EQ(host_of(c.url, true), c.host_two) << c.url;
        EXPECT_EQ(port_of(c.url), c.port) << c.url;
        EXPECT_EQ(path_of(c.url), c.path) << c.url;
    }
}

TEST(Trim, Table) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 x\xA1\xA1", "x"},
        {"\ta\r\n", "\ta\r\n"},
        {"   ", ""},
        {"", ""},
        // B0 A1 is one character; the trailing A1 A1 is a full-width blank.
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        // B0 A1 then A1 and a lone trailing byte: nothing here is a full-width blank.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.text), c.expected) << c.text;
}

TEST(Split, Table) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string text, separator;
        Pieces expected;
    };
    const Case cases[] = {
        {"a;b", ";", {"a", "b"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {"a;", ";", {"a"}},
        {"a;;", ";", {"a", ""}},
        {";", ";", {""}},
        {"", ";", {}},
        {"a; b; c", "; ", {"a", "b", "c"}},
        {"abc", ";", {"abc"}},
        // C8 AB B9 FA: the separator AB must not split inside a character.
        {"全"_gbk + "\xAB" + "国"_gbk, "\xAB", {"全"_gbk, "国"_gbk}},
        // 80 3B is one character, not a separator.
        {"a\x80;b;c", ";", {"a\x80;b", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text, c.separator), c.expected) << c.text;
}

TEST(TextToInt, Table) {
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"123", 123},
        {"  42abc", 42},
        {"-17", -17},
        {"+8", 8},
        {"12.9", 12},
        {"-12.9", -12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"\xA3\xB1\xA3\xB2", 12},  // full-width "12"
        {"\xA3\xB0\xA3\xB9", 9},   // full-width "09": both ends of the digits
        {"\xA1\xA1\xA3\xAD\xA3\xB5"
         "0",
         -50},  // full-width blank and minus
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
        {"--5", 0},
        {"5 6", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_int(c.text), c.expected) << c.text;
}

TEST(TextToDouble, Table) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"1", 1},  {"0.1", 0.1},   {" 2.50元"_gbk, 2.5}, {"-0.5", -0.5}, {".5", 0.5},
        {"3.", 3}, {"1.2.3", 1.2}, {"abc", 0},           {"", 0},        {"1e5", 1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(text_to_double(c.text), c.expected) << c.text;
}

TEST(FormatG13, Table) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1.5, "1.5"},
        {0.1 + 0.2, "0.3"},
        {2.0, "2"},
        {0, "0"},
        {-3.25, "-3.25"},
        {1e15, "1e+15"},
        {1234567890123.0, "1234567890123"},
        {1.0 / 3, "0.3333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_g13(c.value), c.expected) << c.expected;
}

// A text for a person takes up to nine parts, %1 to %9; a place without its part, and %0,
// stay as written.
TEST(ShownText, PartsFillThePlacesOneToNine) {
    ShownText text = ui_text("core", "%1%2%3%4%5%6%7%8%9 %0 %1");
    for (const char* part : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) text = text.arg(ShownText(part));
    EXPECT_EQ(text.gbk(), "abcdefghi %0 a");
    EXPECT_EQ(fill_parts("%1 %2", {"x"}), "x %2");
}

}  // namespace
}  // namespace quorvel
