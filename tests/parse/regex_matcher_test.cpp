#include "parse/regex_matcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/charset.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// Test texts are written as UTF-8 and handed to the matcher as GBK, as the service sends them.
std::string gbk(const std::string& utf8) { return utf8_to_gbk_bytes(utf8); }

// Matches are numbered from 1 to match_count inclusive. Without a match the loop does not run and
// the list is empty.
std::vector<std::string> all_matches(const RegexMatcher& m) {
    std::vector<std::string> out;
    for (int n = 1; n <= m.match_count(); ++n) out.push_back(m.match_text(n));
    return out;
}

const char kCataloguePattern[] = R"re("project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)")re";

// The pid_colon argument replaces the text between the name and the id, so a test can put a blank
// after the colon and build an entry that kCataloguePattern does not accept as it stands.
std::string project(const std::string& name, const std::string& pid, const std::string& price,
                    const char* pid_colon = "\"pid\":\"") {
    return "{\"project\": \"" + name + "\", " + pid_colon + pid + "\", \"jine\": \"" + price + "\"}";
}

TEST(RegexMatcherCatalogue, ReadsNamesIdsAndPricesAsGbk) {
    // Each entry sits on a line of its own. The dot does not cross a line feed, so a bad entry
    // cannot stretch into the next one and simply drops out; the fourth entry therefore becomes
    // match 2.
    const std::string answer =
        gbk("[" + project("微信注册", "1001", "0.50") + ",\n" + project("坏\n名字", "1002", "1") + ",\n" +
            project("带空格", "1003", "2", "\"pid\": \"") + "\n" + project("淘宝（新）", "1004", "1.5") + "]");
    RegexMatcher m;
    ASSERT_TRUE(m.execute(kCataloguePattern, answer));
    // The name holding a line feed and the pair with a blank after "pid": are not projects.
    ASSERT_EQ(m.match_count(), 2);
    EXPECT_EQ(m.submatch_count(), 3);
    EXPECT_EQ(m.submatch_text(1, 1), gbk("微信注册"));
    EXPECT_EQ(m.submatch_text(1, 2), "1001");
    EXPECT_EQ(m.submatch_text(1, 3), "0.50");
    EXPECT_EQ(m.submatch_text(2, 1), gbk("淘宝（新）"));
    EXPECT_EQ(m.submatch_text(2, 2), "1004");
    EXPECT_EQ(m.submatch_text(2, 3), "1.5");
    EXPECT_EQ(m.pattern(), kCataloguePattern);
}

TEST(RegexMatcherCatalogue, LazyNameRunsOnToTheNextIdOnTheSameLine) {
    // A malformed pair is not skipped: the lazy name group stretches to the next well-formed
    // id on its line, exactly as the dialect's engine does.
    const std::string answer = project("A", "1", "3", "\"pid\": \"") + "," + project("B", "2", "4");
    RegexMatcher m;
    ASSERT_TRUE(m.execute(kCataloguePattern, answer));
    ASSERT_EQ(m.match_count(), 1);
    EXPECT_EQ(m.submatch_text(1, 1), R"(A", "pid": "1", "jine": "3"},{"project": "B)");
    EXPECT_EQ(m.submatch_text(1, 2), "2");
}

TEST(RegexMatcherRules, Table) {
    struct Case {
        const char* name;
        std::string pattern;  // UTF-8
        std::string subject;  // UTF-8
        bool case_sensitive;
        bool multiline;
        bool global;
        // The whole-match texts in order. An empty list expects a run that succeeds and finds
        // nothing, whereas {""} expects one match of length zero.
        std::vector<std::string> matches;  // UTF-8
    };
    // An empty match is followed by a step of one whole character, so x* matches four times in
    // "abc", at 0, 1, 2 and 3, and three times in a subject of two Chinese characters, which take
    // four GBK bytes. A reference to a group that has not matched counts as empty: (?:(a)|b)\1+c
    // matches "bc" although group 1 was never set, where PCRE2 by default would fail.
    const Case cases[] = {
        {"two letters fold case", "q(r)", "xQRyqr", false, true, true, {"QR", "qr"}},
        {"two letters case-sensitive", "q(r)", "xQRyqr", true, true, true, {"qr"}},
        {"global off keeps the first", "\\d", "a1b2", false, true, false, {"1"}},
        {"no match", "z", "abc", false, true, true, {}},
        {"empty matches advance", "x*", "abc", false, true, true, {"", "", "", ""}},
        {"empty matches advance by character", "x*", "中文", false, true, true, {"", "", ""}},
        {"lazy empty match", "a*?", "aa", false, true, true, {"", "", ""}},
        {"empty subject", "x*", "", false, true, true, {""}},
        {"dot takes a whole character", "a.c", "a中c", false, true, true, {"a中c"}},
        {"dot takes a carriage return", "a.b", "a\rb", false, true, true, {"a\rb"}},
        {"dot spares the line feed", "a.b", "a\nb", false, true, true, {}},
        {"caret after a line feed", "^b", "a\nb", false, true, true, {"b"}},
        {"caret without multiline", "^b", "a\nb", false, false, true, {}},
        {"caret after a final line feed", "^", "a\n", false, true, true, {"", ""}},
        {"dollar only at the very end", "a$", "a\na", false, false, true, {"a"}},
        {"dollar not before a final line feed", "a$", "a\n", false, false, true, {}},
        {"dollar before a line feed", "a$", "a\nb", false, true, true, {"a"}},
        {"lines end at carriage returns too", "^\\w+$", "ab\r\ncd\nef", false, true, true, {"ab", "cd", "ef"}},
        {"caret after a carriage return", "^b", "a\rb", false, true, true, {"b"}},
        {"dollar before a carriage return", "a$", "a\rb", false, true, true, {"a"}},
        {"empty line between carriage return and line feed", "^$", "a\r\nb", false, true, true, {""}},
        {"caret without multiline at the start only", "^\\w", "a\rb\nc", false, false, true, {"a"}},
        {"dollar without multiline at the end only", "\\w$", "a\rb\nc", false, false, true, {"c"}},
        {"non-ASCII letters fold case", "α", "Α", false, true, true, {"Α"}},
        {"word characters are ASCII", "\\w+", "ab中文cd", false, true, true, {"ab", "cd"}},
        {"digits are ASCII", "\\d", "１2", false, true, true, {"2"}},
        {"space includes the full-width blank", "\\s", "a　b c", false, true, true, {"　", " "}},
        {"non-space", "\\S+", "a　b", false, true, true, {"a", "b"}},
        {"non-space inside a class", "[\\S]+", "a　b", false, true, true, {"a", "b"}},
        {"class with space and non-space", "[\\s\\S]+", "a　\nb", false, true, true, {"a　\nb"}},
        {"negated class with non-space", "[^\\Sa]", "a　b ", false, true, true, {"　", " "}},
        {"vertical tab escape", "\\v", "\x0b\n", false, true, true, {"\x0b"}},
        {"letter escapes are literal", "\\A\\h", "xAh", false, true, true, {"Ah"}},
        {"backreference", "(a)\\1", "aab", false, true, true, {"aa"}},
        {"reference to a later group is empty", "\\1(a)", "a", false, true, true, {"a"}},
        {"quantified reference to a group that took no part", "(?!(a))\\1{1,3}?b", "b", false, true, true, {"b"}},
        {"repeated reference to an unset alternative", "(?:(a)|b)\\1+c", "bc", false, true, true, {"bc"}},
        {"quantified reference to a group that took part", "(a)\\1+", "aaab", false, true, true, {"aaa"}},
        {"octal escape without groups", "\\101", "A", false, true, true, {"A"}},
        {"hex and unicode escapes", "\\x41\\u4e2d", "A中", false, true, true, {"A中"}},
        {"control escape", "\\cJ", "\n", false, true, true, {"\n"}},
        {"empty class matches nothing", "[]", "a", false, true, true, {}},
        {"negated empty class matches anything", "[^]", "\n", false, true, true, {"\n"}},
        {"brace without quantifier is literal", "a{", "a{", false, true, true, {"a{"}},
        {"hyphen beside a class escape", "[\\d-z]+", "1-z", false, true, true, {"1-z"}},
        {"bracket in a class is literal", "[[:a]+", "a:[", false, true, true, {"a:["}},
        {"lookahead", "a(?=b)", "acab", false, true, true, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        // This must hold for the rows without matches as well, since finding nothing is not a
        // failure of execute.
        ASSERT_TRUE(m.execute(gbk(c.pattern), gbk(c.subject), c.case_sensitive, c.multiline, c.global));
        std::vector<std::string> expected;
        for (const std::string& s : c.matches) expected.push_back(gbk(s));
        EXPECT_EQ(all_matches(m), expected);
    }
}

TEST(RegexMatcherRules, GroupTextsKeepTheirCase) {
    RegexMatcher m;
    // Left at its defaults, execute ignores case and looks for every match, so both spellings are
    // found. Case is folded for the comparison only; the group texts come from the subject as
    // written.
    ASSERT_TRUE(m.execute("q(r)", "xQRyqr"));
    ASSERT_EQ(m.match_count(), 2);
    EXPECT_EQ(m.submatch_text(1, 1), "R");
    EXPECT_EQ(m.submatch_text(2, 1), "r");
}

TEST(RegexMatcherRules, PatternsThatDoNotCompile) {
    const char* patterns[] = {
        "(",     "a)",     "[a",    "a**",     "a*+", "*a",   "\\", "(?<=a)b",   "(?<n>a)",
        "(?i)a", "(*CR)a", "(?>a)", "a{2}{3}", "{2}", "\\b*", "(?", "[\\ud800]", "a{3,1}",
    };
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        RegexMatcher m;
        ASSERT_TRUE(m.execute("(a)", "a"));  // an earlier run's results must not survive
        // The subject does not matter for the result, as each of these patterns is refused
        // whatever it is run on.
        EXPECT_FALSE(m.execute(pattern, "a(b)*{2}"));
        EXPECT_EQ(m.match_count(), 0);
        EXPECT_EQ(m.submatch_count(), 0);
        EXPECT_EQ(m.match_text(1), "");
        EXPECT_EQ(m.submatch_text(1, 1), "");
        // After a failed run replace gives an empty string, not the unchanged subject.
        EXPECT_EQ(m.replace("x"), "");
        // The pattern is recorded even though it was refused, so pattern() tells what was last
        // tried and not what last worked.
        EXPECT_EQ(m.pattern(), pattern);
    }
}

TEST(RegexMatcherAccess, NeverRunAndOutOfRange) {
    RegexMatcher fresh;
    EXPECT_EQ(fresh.match_count(), 0);
    EXPECT_EQ(fresh.submatch_count(), 0);
    EXPECT_EQ(fresh.match_text(1), "");
    EXPECT_EQ(fresh.submatch_text(1, 1), "");
    EXPECT_EQ(fresh.pattern(), "");
    EXPECT_EQ(fresh.replace("x"), "");
    // Starts at a value that is no valid answer here, which shows that the call really writes -2,
    // the sign for "not found", even when nothing has been run.
    long position = 7;
    EXPECT_EQ(fresh.submatch_text(1, 1, &position), "");
    EXPECT_EQ(position, -2);

    RegexMatcher m;
    ASSERT_TRUE(m.execute("(\\d)(\\w)", "1a 2b"));
    ASSERT_EQ(m.match_count(), 2);
    // Two matches with two groups each, so the pairs lie just past either end. Group 0 counts as
    // outside for submatch_text; the whole match is read through match_text.
    const std::pair<int, int> outside[] = {{3, 1}, {0, 1}, {-1, 1}, {1, 3}, {1, 0}, {1, -1}};
    for (auto [n, g] : outside) {
        SCOPED_TRACE(testing::Message() << n << "," << g);
        EXPECT_EQ(m.submatch_text(n, g), "");
    }
    EXPECT_EQ(m.match_text(0), "");
    EXPECT_EQ(m.match_text(3), "");
    EXPECT_EQ(m.submatch_text(2, 2), "b");

    // A group that took no part in its match.
    ASSERT_TRUE(m.execute("(a)|(b)", "b"));
    // The count is the number of groups in the pattern, not of those that took part: group 1 is
    // included although its text is empty.
    EXPECT_EQ(m.submatch_count(), 2);
    EXPECT_EQ(m.submatch_text(1, 1), "");
    EXPECT_EQ(m.submatch_text(1, 2), "b");

    ASSERT_TRUE(m.execute("(a)", "b"));
    // Without a match the group count is 0 too, even though the pattern has a group. A loop over
    // the groups therefore needs no separate check for a match.
    EXPECT_EQ(m.submatch_count(), 0);
}

TEST(RegexMatcherAccess, CopyKeepsResultsOfItsOwn) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute("(\\d+)", gbk("价格 12 和 34")));
    RegexMatcher c = m.copy();
    EXPECT_EQ(c.match_count(), 2);
    EXPECT_EQ(c.submatch_text(2, 1), "34");
    EXPECT_EQ(c.pattern(), "(\\d+)");

    // Running the original again must leave the copy with its matches, its pattern and the subject
    // that replace needs.
    ASSERT_TRUE(m.execute("x", "y"));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(c.match_count(), 2);
    // replace works from the copy's own subject and match places, although the original has since
    // moved on to another text.
    EXPECT_EQ(c.replace("#"), gbk("价格 # 和 #"));

    // The same independence the other way round: a new run of the copy leaves the original's empty
    // result and its pattern "x" alone.
    ASSERT_TRUE(c.execute("y", "yy"));
    EXPECT_EQ(c.match_count(), 2);
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.pattern(), "x");

    // Running the same pattern again must not touch what a copy holds.
    RegexMatcher d = c.copy();
    ASSERT_TRUE(c.execute("y", "y"));
    EXPECT_EQ(c.match_count(), 1);
    EXPECT_EQ(d.match_count(), 2);
    EXPECT_EQ(d.replace("z"), "zz");
}

TEST(RegexMatcherAccess, RerunsFollowTheirOwnOptionsAndGroups) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute("q(r)", "QR qr"));
    EXPECT_EQ(m.match_count(), 2);
    // The pattern text is the same as before and only the case option differs, so nothing kept
    // from the earlier run may be reused on the strength of the text alone.
    ASSERT_TRUE(m.execute("q(r)", "QR qr", true));
    EXPECT_EQ(m.match_count(), 1);
    // Going from one group to three needs room for the extra groups; a result area still sized for
    // the earlier pattern would lose group 3.
    ASSERT_TRUE(m.execute("(q)(r)(.)", "qrs"));  // more groups than the run before
    EXPECT_EQ(m.submatch_text(1, 3), "s");
    // The last argument turns the global search off, so only the first of the two possible matches
    // is kept.
    ASSERT_TRUE(m.execute("q(r)", "QR qr", false, true, false));
    EXPECT_EQ(m.match_count(), 1);
    EXPECT_EQ(m.submatch_text(1, 1), "R");
}

TEST(RegexMatcherReplace, Table) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        bool global;
        std::string replacement;
        std::string expected;
    };
    // $10 means group 10 only if the pattern has that many groups. With one group it is $1
    // followed by a literal 0, so "abc" becomes "ab0c"; with ten groups $10$1 gives "ja". A
    // reference to a missing group, $0 and a lone $ stay as they are, while a group that exists
    // but took no part gives nothing.
    const Case cases[] = {
        {"groups swapped", "(\\d+)-(\\d+)", "1-2 3-4", true, "$2-$1", "2-1 4-3"},
        {"whole match and dollar", "b", "abc", true, "[$&$$]", "a[b$]c"},
        {"left and right context", "b", "abc", true, "[$`$']", "a[ac]c"},
        {"missing group stays literal", "(b)", "abc", true, "$2$0$", "a$2$0$c"},
        {"two digits fall back to one", "(b)", "abc", true, "$10", "ab0c"},
        {"two-digit group", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", true, "$10$1", "ja"},
        {"first only without global", "o", "foo", false, "0", "f0o"},
        {"empty matches", "x*", "abc", true, "-", "-a-b-c-"},
        {"unmatched group is empty", "(x)?b", "ab", true, "[$1]", "a[]"},
        {"chinese kept around the match", "中", "中文中", true, "[$&]", "[中]文[中]"},
        {"chinese replacement", "\\d", "a1", true, "价", "a价"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        const std::string subject = gbk(c.subject);
        // The global flag is given here and not to replace, which puts its text in for exactly the
        // matches that this run stored.
        ASSERT_TRUE(m.execute(gbk(c.pattern), subject, false, true, c.global));
        EXPECT_EQ(m.replace(gbk(c.replacement)), gbk(c.expected));
    }
}

TEST(RegexMatcherPosition, SearchesFromTheCharacterIndex) {
    // 中 中 鞍 (B0 B0) ideographic blank (A1 A1) 啊 (B0 A1): the bytes B0 A1 also
    // straddle the end of 鞍 and the start of the blank, where no search may start.
    const std::string straddle = gbk("中中鞍　啊");
    // Guards the data itself: if these bytes did not straddle two characters, the "never inside a
    // character" row would prove nothing.
    ASSERT_EQ(straddle.substr(5, 2), gbk("啊"));

    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;  // GBK
        int match;
        int group;  // 0: match_text
        long expected;
    };
    // A position is a byte offset from 0, found by searching for the matched text from the byte
    // whose number equals the match's character index. In the "ab$" row the match is at character
    // 5 and byte 8, but a search from byte 5 meets the same text at 6 first, so 6 is reported.
    // Code that needs the true place uses submatch_span.
    const Case cases[] = {
        {"ascii match", "b(c)", "abcabc", 2, 0, 4},
        {"ascii group", "b(c)", "abcabc", 2, 1, 5},
        {"after chinese", "bc", gbk("中文bc中bc"), 2, 0, 8},
        {"earlier identical text found", "ab$", gbk("中中中abab"), 1, 0, 6},
        {"never inside a character", "啊", straddle, 1, 0, 8},
        {"empty group not found", "a()", "xa", 1, 1, -2},
        {"missing match", "a", "a", 2, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.execute(gbk(c.pattern), c.subject, false, false));
        // A value that no row expects, so a call that fails to write the position is noticed.
        long position = 99;
        // Group 0 has to go through match_text, because submatch_text treats it as out of range.
        if (c.group == 0)
            m.match_text(c.match, &position);
        else
            m.submatch_text(c.match, c.group, &position);
        EXPECT_EQ(position, c.expected);
    }
}

TEST(RegexMatcherInput, QuoteMarker) {
    RegexMatcher m;
    const std::string subject = "x\"abc\"y";
    // The last argument turns on the marker: each #引号 in the pattern becomes a double quote before
    // the pattern is compiled, and pattern() then returns the replaced form.
    ASSERT_TRUE(m.execute(gbk("#引号(.*?)#引号"), subject, false, true, true, true));
    EXPECT_EQ(m.pattern(), "\"(.*?)\"");
    ASSERT_EQ(m.match_count(), 1);
    EXPECT_EQ(m.submatch_text(1, 1), "abc");

    // Without that argument the marker is ordinary text, which this subject does not contain, so
    // the run succeeds with no match.
    ASSERT_TRUE(m.execute(gbk("#引号(.*?)#引号"), subject));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.pattern(), gbk("#引号(.*?)#引号"));
}

TEST(RegexMatcherInput, InvalidGbkNeverBreaksMatching) {
    struct Case {
        const char* name;
        std::string subject;
        int matches;  // of "(.)"
    };
    // A byte that forms no GBK pair counts as one character: \x81 followed by a quote gives two,
    // since the quote cannot be a second byte. "a\xFF" and "b" are separate literals because b is
    // a hex digit and would join the escape. The s suffix keeps the length, so the text does not
    // end at the nul byte.
    const Case cases[] = {
        {"lone lead byte at the end", "ab\xC8"s, 3},
        {"lead byte before a quote", "\x81\""s, 2},
        {"byte FF",
         "a\xFF"
         "b"s,
         3},
        {"euro byte", "a\x80"s, 2},
        {"nul byte", "a\0b"s, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.execute("(.)", c.subject));
        ASSERT_EQ(m.match_count(), c.matches);
        std::string joined;
        for (int n = 1; n <= m.match_count(); ++n) joined += m.submatch_text(n, 1);
        EXPECT_EQ(joined, c.subject);  // every character comes back as the bytes it was
        EXPECT_EQ(m.replace("$1"), c.subject);
    }
}

TEST(RegexMatcherInput, GroupsFarFromTheirMatchInLongSubjects) {
    // Long mixed subjects, one of whole characters only and one with stray bytes. Each match
    // is one character; its look-ahead group covers the 300 characters after it, so group
    // texts lie far beyond their match and the next match starts before them again.
    const std::string characters[] = {"a", "Z", "7", " ", "\"", gbk("中"), gbk("鞍"), gbk("　"), gbk("α"), gbk("Ё")};
    // The quote after \x81 is needed: a following "a" or "Z" would be a valid second byte and make
    // one character of the two, and the expected list would no longer fit.
    const std::string strays[] = {"\x80", "\xFF", "\x81\""};
    for (const bool with_strays : {false, true}) {
        SCOPED_TRACE(with_strays ? "with stray bytes" : "whole characters");
        std::string subject;
        std::vector<std::string> expected;
        // A fixed seed gives the same subjects on each run, so a failure can be repeated.
        unsigned seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the lowest bits of such a generator repeat after
            // very few steps. The result lies in 0 to 12: ten characters and three strays.
            const unsigned pick = (seed >> 16) % 13;
            // In the round without strays, picks 10 to 12 add nothing, so that subject is shorter
            // than 3000 characters. The expected list grows together with the subject and is the
            // only reliable count.
            if (pick < 10) {
                subject += characters[pick];
                expected.push_back(characters[pick]);
            } else if (with_strays) {
                subject += strays[pick - 10];
                expected.push_back(strays[pick - 10].substr(0, 1));
                // Pick 12 added two bytes that are two characters, so it needs a second entry.
                if (pick == 12) expected.push_back("\"");
            }
        }
        RegexMatcher m;
        ASSERT_TRUE(m.execute("(.)(?=(.{300}))", subject));
        // The look-ahead needs 300 characters after the match, so none of the last 300 characters
        // can match.
        ASSERT_EQ(m.match_count(), static_cast<int>(expected.size()) - 300);
        // Checking every 97th match keeps the quadratic cost of building the expected texts low
        // while still reaching all parts of the subject.
        for (int n = 1; n <= m.match_count(); n += 97) {
            SCOPED_TRACE(n);
            ASSERT_EQ(m.submatch_text(n, 1), expected[n - 1]);
            std::string ahead;
            // Match n is expected[n - 1], so the 300 characters after it are the entries n to n +
            // 299.
            for (int k = n; k < n + 300; ++k) ahead += expected[k];
            ASSERT_EQ(m.submatch_text(n, 2), ahead);
        }
        ASSERT_TRUE(m.execute(".", subject));
        EXPECT_EQ(m.replace("$&"), subject);
    }
}

// A run that would take seconds ends at a limit and counts as a pattern that does not compile:
// PCRE2's match limit at one place, the time limit over a whole search.
TEST(RegexMatcherLimits, ARunawayRunEndsLikeAPatternThatDoesNotCompile) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute("x", "x x"));
    ASSERT_EQ(m.match_count(), 2);
    // No y or z follows, and the 40 letters can be divided between the nested repeats in
    // exponentially many ways. No time limit has been set yet, so this run has to end through the
    // match limit.
    EXPECT_FALSE(m.execute("(x+x+)+[yz]", std::string(40, 'x'))) << "exponential at one place";
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.match_text(1), "");
    ASSERT_TRUE(m.execute("x", "x x")) << "the matcher goes on";
    EXPECT_EQ(m.match_count(), 2);

    // Each place cheap, but a backreference over every place of 20 000 digits: minutes of
    // work, stopped by the time limit.
    std::string digits(20000, '0');
    unsigned x = 12345;
    for (char& d : digits) d = static_cast<char>('0' + ((x = x * 1103515245 + 12345) >> 16) % 10);
    // Makes the last two digits differ. Two equal ones would satisfy (\d+)\1+$ with a single
    // repeated digit at the end.
    digits.back() = digits[digits.size() - 2] == '1' ? '2' : '1';
    // The limit stays with the matcher and applies to the runs that follow, so it is set only
    // after the untimed part above.
    m.set_time_limit(std::chrono::milliseconds(15));
    EXPECT_FALSE(m.execute("(\\d+)\\1+$", digits));
    EXPECT_EQ(m.match_count(), 0);
}

// PCRE2's match limit, counted over one search: a million steps for the service's patterns, a
// tenth of that for a pattern of the person's own. One x more doubles the steps of this search
// (about 50 000 for 15 x's, 0.8 million for 19, 1.6 million for 20).
TEST(RegexMatcherLimits, AMillionStepsAndATenthOfThemForThePersonsOwnPattern) {
    const char* pattern = "(x+x+)+\\d";
    RegexMatcher m;
    EXPECT_TRUE(m.execute(pattern, std::string(19, 'x')));
    EXPECT_FALSE(m.execute(pattern, std::string(20, 'x')));
    RegexMatcher own;
    own.set_time_limit(std::chrono::seconds(5));
    EXPECT_TRUE(own.execute(pattern, std::string(15, 'x')));
    EXPECT_FALSE(own.execute(pattern, std::string(17, 'x')));
}

// The time limit's callouts change no result: the same matches and groups with and without.
TEST(RegexMatcherLimits, ATimedRunFindsWhatAnUntimedOneFinds) {
    const std::string subject = gbk("验证码 1234，code AB12 x\n第二行 5678 (12)(12)");
    // The patterns cover results that callouts could disturb: groups left unset, a backreference,
    // and matches of length zero from (?:) and $.
    const char* patterns[] = {"\\d{4}", "(\\d+)|([A-Z]+)", "^\\S+", "(\\d+)\\)\\(\\1", "a|b|x", "(?:)", "$"};
    for (const char* pattern : patterns) {
        for (const bool global : {true, false}) {
            // A new pair for each combination, so no result or setting carries over from an
            // earlier one.
            RegexMatcher plain, timed;
            // Far longer than these short searches need, so the limit is active without ever
            // ending a run.
            timed.set_time_limit(std::chrono::seconds(5));
            ASSERT_TRUE(plain.execute(pattern, subject, true, true, global)) << pattern;
            ASSERT_TRUE(timed.execute(pattern, subject, true, true, global)) << pattern;
            EXPECT_EQ(all_matches(timed), all_matches(plain)) << pattern;
            // Has to hold before the loops below, which take both their bounds from the untimed
            // matcher.
            ASSERT_EQ(timed.submatch_count(), plain.submatch_count()) << pattern;
            for (int n = 1; n <= plain.match_count(); ++n)
                for (int g = 1; g <= plain.submatch_count(); ++g)
                    EXPECT_EQ(timed.submatch_text(n, g), plain.submatch_text(n, g)) << pattern;
        }
    }
    RegexMatcher timed;
    timed.set_time_limit(std::chrono::seconds(5));
    EXPECT_FALSE(timed.execute("(\\d", subject)) << "what does not compile still does not";
}

TEST(RegexMatcherAccess, SpansAreByteOffsetsInTheSubject) {
    RegexMatcher m;
    const std::string subject = gbk("验证码：(123)。");
    ASSERT_TRUE(m.execute(gbk("：\\((\\d+)\\)(x)?"), subject));
    const auto whole = m.submatch_span(1, 0);
    const auto group = m.submatch_span(1, 1);
    // Spans are optional values, so both must be present before they are dereferenced below.
    ASSERT_TRUE(whole && group);
    EXPECT_EQ(subject.substr(whole->first, whole->second - whole->first), gbk("：(123)"));
    // Three two-byte characters fill bytes 0 to 5, the full-width colon 6 and 7, and the
    // parenthesis 8, so the digits start at 9. The end, 12, is one past the last digit.
    EXPECT_EQ(group->first, 9u);
    EXPECT_EQ(group->second, 12u);
    // An absent span tells an unused group apart from one that matched an empty text;
    // submatch_text returns "" for an unused group.
    EXPECT_FALSE(m.submatch_span(1, 2)) << "a group that took no part";
    EXPECT_FALSE(m.submatch_span(1, 3));
    // Group 0 is the whole match here, as used above, so it is the match number that is out of
    // range: this subject has one match, and numbering starts at 1.
    EXPECT_FALSE(m.submatch_span(2, 0));
    EXPECT_FALSE(m.submatch_span(0, 0));
}

}  // namespace
}  // namespace quorvel
