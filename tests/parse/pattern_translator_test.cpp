/*
 * Pins down, string for string, what translate_pattern makes of a pattern, without running the
 * result against a subject. Tables of Case rows go through check, which compares the translated
 * text or expects a rejection; the last test reads the quantified_backreference flag instead. Rows
 * are independent of each other and share only kSpaces, the expected spelling of the white space
 * set. Since texts are compared exactly, a translation that means the same but is spelled
 * differently fails here too.
 */
#include "parse/pattern_translator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel {
namespace {

// The dialect's white space as a PCRE2 class body: the ASCII blanks, the no-break space, the
// Unicode spaces and line separators, the ideographic space and the byte-order mark.
const std::string kSpaces =
    R"(\t\n\x{0b}\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff})";

struct Case {
    const char* name;
    std::string pattern;
    std::optional<std::string> expected;  // nothing: the dialect rejects the pattern
};

// Translated as the matcher's only caller runs it: Multiline on.
void check(const Case& c, bool multiline = true) {
    SCOPED_TRACE(c.name);
    const std::optional<TranslatedPattern> got = translate_pattern(c.pattern, multiline);
    if (!c.expected) {
        // The streamed message is evaluated only when the expectation fails, which is when got
        // holds a value, so this never dereferences an empty optional.
        EXPECT_FALSE(got.has_value()) << "translated to " << got->pcre2;
        return;
    }
    // A failed ASSERT returns from check alone, so the calling test goes on with its next row.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->pcre2, *c.expected);
}

TEST(PatternTranslator, Escapes) {
    // A number after a backslash is a backreference only if the whole pattern has that many
    // capturing groups, later ones included. Otherwise it is read as octal: with one group, \10 is
    // octal 10, hence \x{8}. \400 would pass 0377, so only \40 is taken, which is 32 or \x{20},
    // and the 0 stays literal.
    const Case cases[] = {
        {"class escapes stay", R"(\d\D\w\W)", R"(\d\D\w\W)"},
        {"white space is the dialect's", R"(\s)", "[" + kSpaces + "]"},
        {"non-space is the dialect's", R"(\S)", "[^" + kSpaces + "]"},
        {"word boundaries stay", R"(\ba\B)", R"(\ba\B)"},
        {"control letters stay", R"(\t\n\f\r)", R"(\t\n\f\r)"},
        {"vertical tab is one character", R"(\v)", R"(\x{0b})"},
        {"control escape", R"(\cJ\cj)", R"(\x{a}\x{a})"},
        {"control escape without a letter is a backslash", R"(\c1)", R"(\\c1)"},
        {"hex escape", R"(\x41)", R"(\x{41})"},
        {"short hex escape is literal", R"(\x4)", "x4"},
        {"unicode escape", R"(\u4e2D)", R"(\x{4e2d})"},
        {"short unicode escape is literal", R"(\u12)", "u12"},
        {"lone surrogate never matches", R"(a\ud800)", "a(?!)"},
        {"backreference", R"((a)\1)", R"((a)\g{1})"},
        {"backreference before its group", R"(\1(a))", R"(\g{1}(a))"},
        {"number beyond the groups is octal", R"((a)\10)", R"((a)\x{8})"},
        {"octal without groups", R"(\101)", R"(\x{41})"},
        {"octal stops at 0377", R"(\400)", R"(\x{20}0)"},
        {"nul escape", R"(\0)", R"(\x{0})"},
        {"eight and nine are themselves", R"(\8\9)", "89"},
        {"group-like parenthesis is not counted", R"((?:a)\1)", R"((?:a)\x{1})"},
        {"letters are identity escapes", R"(\A\h\Q\E\K\R)", "AhQEKR"},
        {"punctuation stays escaped", R"(\.\*\(\$)", R"(\.\*\(\$)"},
        {"escaped non-ASCII is the character", "\\\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"backslash at the end", R"(a\)", std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

TEST(PatternTranslator, Classes) {
    // The dialect's non-space is itself a negated list, so it cannot simply join the other members
    // of a class. [a\S] becomes an alternation. [^a\S] means neither a nor a non-space, so a
    // look-ahead rules out a and the class then takes one space. Both forms consume one character,
    // and the outer group lets a following quantifier apply to the whole.
    const Case cases[] = {
        {"plain class", "[a-z0-9]", "[a-z0-9]"},
        {"negated class", "[^a]", "[^a]"},
        {"empty class matches nothing", "[]", R"([^\d\D])"},
        {"negated empty class matches anything", "[^]", R"([\d\D])"},
        {"space inside a class", R"([\sx])", "[" + kSpaces + "x]"},
        {"non-space alone", R"([\S])", "[^" + kSpaces + "]"},
        {"non-space beside others", R"([a\S])", "(?:[a]|[^" + kSpaces + "])"},
        {"negated non-space beside others", R"([^a\S])", "(?:(?![a])[" + kSpaces + "])"},
        {"backspace inside a class", R"([\b])", R"([\x{08}])"},
        {"B inside a class is a letter", R"([\B])", "[B]"},
        {"control escape with a digit inside a class", R"([\c1\c_])", R"([\x{11}\x{1f}])"},
        {"digit escape inside a class is octal", R"((a)[\1])", R"((a)[\x{1}])"},
        {"bracket is never a POSIX class", "[[:a]", R"([\[:a])"},
        {"hyphen at the start", "[-a]", R"([\-a])"},
        {"hyphen at the end", "[a-]", R"([a\-])"},
        {"hyphen after a class escape", R"([\d-z])", R"([\d\-z])"},
        {"hyphen before a class escape", R"([a-\d])", R"([a\-\d])"},
        {"lone surrogate in a class", R"([\ud800])", std::nullopt},
        {"unterminated class", "[a", std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

TEST(PatternTranslator, GroupsAndQuantifiers) {
    // Syntax such as a*+, (?<=a), (?i) and (*CR) is valid in PCRE2 but not in the dialect; passed
    // through, it would compile and take PCRE2's meaning. A brace that forms no valid count is an
    // ordinary character instead, and comes out escaped.
    const Case cases[] = {
        {"groups and look-aheads", "(a)(?:b)(?=c)(?!d)", "(a)(?:b)(?=c)(?!d)"},
        {"greedy and lazy quantifiers", "a*b+?c?d??", "a*b+?c?d??"},
        {"braced quantifiers", "a{2}b{2,}c{2,3}?", "a{2}b{2,}c{2,3}?"},
        {"brace without a quantifier is literal", "a{", R"(a\{)"},
        {"brace with a bad count is literal", "a{,3}", R"(a\{,3\})"},
        {"closing brackets are literal", "]}", R"(\]\})"},
        {"quantified group", "(ab)+", "(ab)+"},
        {"alternation", "a|b", "a|b"},
        {"quantifier on a quantifier", "a**", std::nullopt},
        {"possessive quantifier", "a*+", std::nullopt},
        {"braced quantifier twice", "a{2}{3}", std::nullopt},
        {"quantifier at the start", "*a", std::nullopt},
        {"braced quantifier at the start", "{2}", std::nullopt},
        {"quantified assertion", R"(\b*)", std::nullopt},
        {"quantified anchor", "^*", std::nullopt},
        {"quantifier after alternation", "a|*", std::nullopt},
        {"quantifier after an opening parenthesis", "(*CR)a", std::nullopt},
        {"look-behind", "(?<=a)b", std::nullopt},
        {"named group", "(?<n>a)", std::nullopt},
        {"inline option", "(?i)a", std::nullopt},
        {"atomic group", "(?>a)", std::nullopt},
        {"unfinished group kind", "(?", std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// With Multiline, "^" and "$" match at the line feed and at the carriage return, each on its
// own; without it only at the very start and the very end.
TEST(PatternTranslator, Anchors) {
    // The look-arounds are double negatives: "no character before that is other than a line feed
    // or carriage return" holds after either one and also at the start of the subject, where there
    // is no character at all.
    const Case multiline[] = {
        {"caret", "^a", R"((?<![^\n\r])a)"},
        {"dollar", "a$", R"(a(?![^\n\r]))"},
        {"anchors in a class are literal", "[$^]", "[$^]"},
        {"escaped anchors are literal", R"(\^\$)", R"(\^\$)"},
        {"quantified anchor", "$+", std::nullopt},
    };
    for (const Case& c : multiline) check(c, true);
    // The anchors pass through unchanged here. A plain PCRE2 "$" also matches before a final line
    // feed unless the pattern is compiled as dollar-endonly, so the text alone does not settle
    // that half of the rule.
    const Case single_line[] = {
        {"caret", "^a", "^a"},
        {"dollar", "a$", "a$"},
        {"alternation and anchors", "^a|b$", "^a|b$"},
    };
    for (const Case& c : single_line) check(c, false);
}

TEST(PatternTranslator, QuantifiedBackreferences) {
    struct Flag {
        const char* pattern;
        bool quantified;
    };
    // The flag is set only when a quantifier applies directly to a real backreference. In (?:\1)+
    // it applies to the group, in \1a+ to the letter, and in \1{ the brace is literal. \1+ without
    // groups and [\1]+ hold an octal character, not a reference.
    const Flag cases[] = {
        {R"((a)\1)", false},    {R"((a)\1+)", true},      {R"((a)\1{1,3}?)", true}, {R"((a)\1*)", true},
        {R"((a)\1?)", true},    {R"((a)(?:\1)+)", false}, {R"(\1+)", false},        {R"((a)\1a+)", false},
        {R"((a)[\1]+)", false}, {R"((a)\1{)", false},     {R"(\1(a)+)", false},
    };
    for (const Flag& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::optional<TranslatedPattern> got = translate_pattern(c.pattern, true);
        // Unlike in check, a failure here ends the whole test and leaves the later rows unrun.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->quantified_backreference, c.quantified);
    }
}

}  // namespace
}  // namespace quorvel
