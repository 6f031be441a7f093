#include "settings/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/charset.h"

namespace quorvel {
namespace {

namespace profile = profile_text;

// Blank runs are stepped over in one go; what they hold must still count as it did line by
// line: a lone CR is a character of its line, CR LF and LF end lines, blanks open lines.
TEST(ProfileText, BlankLinesAndLoneCarriageReturns) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;  // of key "k" in section "a"
    };
    const std::vector<Case> cases = {
        {"blank lines between", "\n\r\n \t\v\r\n[a]\n\n\r\n  \r\nk=v\r\n", "v"},
        {"blank run before a key", "[a]\r\n \t \t k = v", "v"},
        {"lone cr opens the header line", "\r[a]\r\nk=v\r\n", std::nullopt},
        {"lone cr opens the key line", "[a]\r\n\rk=v\r\n", std::nullopt},
        {"lone cr between lines", "[a]\r\r\nk=v\r\n", "v"},
        {"cr cr lf keeps one cr in the value", "[a]\r\nk=v\r\r\n", "v\r"},
        {"only blanks", std::string(1000, '\n') + "  \t", std::nullopt},
        {"section after many empty lines", std::string(100000, '\n') + "[a]\nk=v", "v"},
        {"key of the next section after blank run", "[a]\n\n\n[b]\nk=v\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile::find_value(c.text, "a", "k"), c.expected);
    }
}

TEST(ProfileText, FindTellsAMissingKeyFromAnEmptyValue) {
    const std::string text = "[a]\r\nempty=\r\nquoted=\"\"\r\n";
    EXPECT_EQ(profile::find_value(text, "a", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(profile::find_value(text, "a", "quoted"), std::optional<std::string>(""));
    EXPECT_EQ(profile::find_value(text, "a", "none"), std::nullopt);
    EXPECT_EQ(profile::find_value(text, "b", "empty"), std::nullopt);
    EXPECT_EQ(profile::read_value(text, "a", "none"), "");
}

// One pass over the section gives what reading the keys one at a time gives.
TEST(ProfileText, ManyKeysInOnePassAgreeWithOneAtATime) {
    const std::string text =
        "k=0\r\n[A]\r\nx=1\r\n;y=c\r\nY=2\r\ny=3\r\n" + "键"_gbk + "=4\r\n[b]\r\nz=5\r\n[a]\r\nz=6\r\n";
    const std::vector<std::string> keys = {"y", "X", " x ", "z", "k", "键"_gbk, "", "y"};
    const auto together = profile::find_values(text, "a", keys);
    ASSERT_EQ(together.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(together[i], profile::find_value(text, "a", keys[i]));
    }
    EXPECT_EQ(together[0], std::optional<std::string>("2"));  // the first of two spellings
    EXPECT_EQ(together[2], std::optional<std::string>("1"));
    EXPECT_EQ(together[3], std::nullopt);  // only the first section named "a" counts
    EXPECT_EQ(together[5], std::optional<std::string>("4"));
    EXPECT_TRUE(profile::find_values(text, "a", std::vector<std::string>{}).empty());
    EXPECT_EQ(profile::find_values(text, "none", keys), std::vector<std::optional<std::string>>(keys.size()));
}

// A section's part of the text answers for its keys as the whole text does.
TEST(ProfileText, ASectionsPartReadsAsTheWholeText) {
    const std::string text = "k=0\r\n[b]\r\nk=1\r\n  [ A ] note\r\n\r\nk=2\r\n;j=3\r\n\r\n [a]\r\nj=4\r\n[c]";
    const std::string_view part = profile::section_text(text, "a");
    EXPECT_EQ(part, "[ A ] note\r\n\r\nk=2\r\n;j=3\r\n\r\n ");
    for (const char* key : {"k", "j", "K", ";j", "none"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(profile::find_value(part, "a", key), profile::find_value(text, "a", key));
    }
    EXPECT_EQ(profile::section_text(text, "c"), "[c]");
    EXPECT_EQ(profile::section_text(text, "none"), "");
    EXPECT_EQ(profile::section_text(std::string(1000, '\n'), "a"), "");
}

TEST(ProfileText, SettingAValueIsPure) {
    const std::string text = "[a]\r\nk=1\r\n";
    EXPECT_EQ(profile::set_value(text, "a", "k", "2"), "[a]\r\nk=2\r\n");
    EXPECT_EQ(text, "[a]\r\nk=1\r\n");
    EXPECT_EQ(profile::set_value("", "a", "k", "v"), "[a]\r\nk=v\r\n");
    // A key added to a section that follows a blank run goes after the section's last key.
    EXPECT_EQ(profile::set_value("[a]\r\nk=1\r\n\r\n\r\n[b]\r\n", "a", "j", "2"),
              "[a]\r\nk=1\r\nj=2\r\n\r\n\r\n[b]\r\n");
}

}  // namespace
}  // namespace quorvel
