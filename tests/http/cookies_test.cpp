#include "http/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "text/charset.h"

namespace quorvel {
namespace {

TEST(CookieMerge, Table) {
    struct Case {
        const char* name;
        std::string old_cookies, response, merged, response_after;
    };
    const Case cases[] = {
        {"new first, then old not set", "a=1; b=2", "b=3", "b=3; a=1", "b=3"},
        {"deleted removes old and itself", "sid=1; x=2", "sid=deleted", "x=2", "sid=deleted"},
        {"empty old", "", "a=1;b=2", "a=1; b=2", "a=1;b=2"},
        {"exact repeats collapse", "", "a=1; a=1", "a=1", "a=1;a=1"},
        {"same name, other value both stay", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
        {"blanks inside removed", "a = 1", "", "a=1", ""},
        {"first of several old survives", "a=1; a=2; b=1", "", "a=1; b=1", ""},
        {"response as the request engine builds it", "k=v", "a=1; b=2; ", "a=1; b=2; k=v", "a=1;b=2;"},
        {"item without value named by itself", "flag; a=1", "flag", "flag; a=1", "flag"},
        {"names are case-sensitive", "A=1", "a=2", "a=2; A=1", "a=2"},
        {"full-width blanks removed",
         "\xA1\xA1"
         "a=1\xA1\xA1",
         "", "a=1", ""},
        {"everything empty", "", "", "", ""},
        {"only a deletion", "", "x=deleted", "", "x=deleted"},
    };
    for (const Case& c : cases) {
        std::string cookies = c.old_cookies;
        std::string response = c.response;
        const std::string returned = cookie_merge(cookies, response);
        EXPECT_EQ(cookies, c.merged) << c.name;
        EXPECT_EQ(returned, c.merged) << c.name;
        EXPECT_EQ(response, c.response_after) << c.name;
    }
}

TEST(CookieMerge, BlankRemovalStepsByCharacters) {
    // "啊“" is B0 A1 A1 B0: no blank in it, though a byte-wise search finds A1 A1 in the middle.
    const std::string value = "啊“"_gbk;
    ASSERT_EQ(value, "\xB0\xA1\xA1\xB0");
    std::string cookies = "n=" + value + "\xA1\xA1";
    std::string response;
    cookie_merge(cookies, response);
    EXPECT_EQ(cookies, "n=" + value);

    std::string chinese = "n=" + "值"_gbk + " x";
    cookie_merge(chinese, response);
    EXPECT_EQ(chinese, "n=" + "值"_gbk + "x");
}

TEST(CookieName, Table) {
    EXPECT_EQ(cookie_name("sid=abc=def"), "sid");
    EXPECT_EQ(cookie_name(" sid =1"), "sid");
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_EQ(cookie_name("=v"), "");
}

TEST(DedupeItems, Table) {
    EXPECT_EQ(dedupe_items("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(dedupe_items("a;;b;;a", ";"), "a;;b") << "the empty piece is kept once";
    EXPECT_EQ(dedupe_items("a=1; A=1", "; "), "a=1; A=1") << "exact comparison";
    EXPECT_EQ(dedupe_items("a; ", "; "), "a");
    EXPECT_EQ(dedupe_items("", "; "), "");
}

}  // namespace
}  // namespace quorvel
