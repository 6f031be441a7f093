// What quorvel-cli shows people of a text: controls as visible escapes, judged by characters,
// and lines cut by characters; JSON strings keep the text, escaped.
#include <gtest/gtest.h>

#include "cli/output.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

TEST(TerminalText, ControlsBecomeVisibleEscapes) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain and Chinese stay", "code 123456 验证码", "code 123456 验证码"},
        {"line ends and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"escape sequences", "\x1b]52;c;eA==\x07\x1b[2J", "\\x1b]52;c;eA==\\x07\\x1b[2J"},
        {"DEL and NUL", std::string("\x7f\0x", 3), "\\x7f\\x00x"},
        {"C1 (CSI, NEL)",
         "a\xc2\x9b"
         "31m\xc2\x85z",
         "a\\u009b31m\\u0085z"},
        {"bidi overrides and isolates",
         "1\xe2\x80\xae"
         "2\xe2\x80\xaa\xe2\x81\xa6"
         "3\xe2\x81\xa9",
         "1\\u202e2\\u202a\\u20663\\u2069"},
        {"neighbours of the bidi ranges stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"bytes that are no UTF-8", "a\x9b\xff\xc3(", "a\\x9b\\xff\\xc3("},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_text(c.text), c.shown) << c.name;
    // A GBK text is judged once decoded: its lead bytes (0x81-0xFE) are no C1 controls.
    const std::string gbk = "验证码：\x1b[2J"_gbk;
    EXPECT_EQ(terminal_text(gbk_to_utf8(gbk)), "验证码：\\x1b[2J");
    EXPECT_EQ(service_line("您好\r\n欢迎"_gbk), "您好\\r\\n欢迎");
}

TEST(TerminalText, LinesAreCutByCharacters) {
    EXPECT_EQ(cut_chars("abc", 3), "abc");
    EXPECT_EQ(cut_chars("abcd", 3), "ab…");
    EXPECT_EQ(cut_chars("验证码四", 3), "验证…") << "never inside a character";
    std::string long_line(kLineChars + 50, 'x');
    EXPECT_EQ(cut_chars(long_line, kLineChars), std::string(kLineChars - 1, 'x') + "…");
    // A table's cells are escaped before they are measured, and each line is cut.
    EXPECT_EQ(aligned({{"a\x1b", "b"}, {"cc", "d"}}), "a\\x1b  b\ncc     d\n");
    EXPECT_EQ(aligned({{long_line}}), std::string(kLineChars - 1, 'x') + "…\n");
}

TEST(JsonString, KeepsTheTextEscaped) {
    EXPECT_EQ(json_string("a\"\\\n\x1b\x7f"), "\"a\\\"\\\\\\n\\u001b\\u007f\"");
    EXPECT_EQ(json_string("\xc2\x9b\xe2\x80\xae验"), "\"\\u009b\\u202e验\"");
}

}  // namespace
}  // namespace quorvel::cli
