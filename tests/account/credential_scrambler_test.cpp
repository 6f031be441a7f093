#include "account/credential_scrambler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_file.h"
#include "text/charset.h"

namespace quorvel {
namespace {

using S = CredentialScrambler;

// The counter is an int because a char cannot reach 256 and the loop would not end. The result
// begins with a NUL byte, so it has to be handled by its size, not as a C string.
std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// The name only labels a failure through SCOPED_TRACE; the text is raw bytes, in GBK where it
// holds Chinese.
struct RoundTripCase {
    const char* name;
    std::string text;
};

std::vector<RoundTripCase> round_trip_cases() {
    return {
        {"empty", ""},
        {"one_letter", "a"},
        {"user_name", "user01"},
        {"gbk", "中文用户名"_gbk},
        {"gbk_mixed", "张三abc李四"_gbk},
        {"blanks_around", "  pass word  "},
        {"only_blanks", "   "},
        {"quotes", "\"quoted\" and 'single'"},
        {"ini_syntax", "[a]\r\nk=v;#%&+"},
        {"all_256_bytes", all_bytes()},
        {"sixteen_bytes", "0123456789abcdef"},
        {"long", std::string(1000, 'x') + all_bytes()},
    };
}

TEST(CredentialScrambler, RoundTripsEveryText) {
    for (const auto& c : round_trip_cases()) {
        SCOPED_TRACE(c.name);
        const std::string stored = S::scramble(c.text);
        // Every byte becomes sixteen, so the 6 bytes of user01 are stored as 96 and an empty text
        // stays empty.
        EXPECT_EQ(stored.size(), 16 * c.text.size());
        EXPECT_EQ(S::unscramble(stored), c.text);
    }
}

// Names stored by an earlier run (a settings file the person keeps) read back: any change to
// the substitution, the stages or the layout would lose the remembered user name.
TEST(CredentialScrambler, NamesStoredByAnEarlierRunStillRead) {
    const struct {
        std::string stored;
        std::string text;
    } cases[] = {
        {"S!/laQQ6*H7^Cg2^BkP$3TR)hU~QWp){Iwg!5?}i{?yCb8dYtz0B6Q9yjMazA})G", "demo"},
        {"S!/dkQQ6*H7t9g2^BkPkWTR)hU~xup){Iwg9o?}i{?y*$8dYtz04-Q9yjMak6})G$(ZBU^_Rq-OzenFjt1PPVdchW.fW*(6mPJn3{svydi}|W?"
         "$W",
         "user_01"},
        {"gmkydiEAG~V7\xD5gfx.i2x_n|mi^aN\xC5U.Wy5F\xC8J_os_z5d(-p!yUf|!Ja@~PMa\xFDrf0", "张三"_gbk},
    };
    for (const auto& c : cases) EXPECT_EQ(S::unscramble(c.stored), c.text) << c.stored;
}

// The profile reader trims blanks and strips matching quotes, so a stored text must neither
// begin nor end with such a byte, whatever the credential holds.
TEST(CredentialScrambler, StoredTextSurvivesTheSettingsFile) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "scrambler_settings";
    // What an aborted run left behind must not be read as this run's settings.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const SettingsFile file((dir / "quorvelconfig.ini").string());
    for (const auto& c : round_trip_cases()) {
        if (c.text.find_first_of("\r\n") != std::string::npos) continue;  // not a one-line value
        SCOPED_TRACE(c.name);
        const std::string stored = S::scramble(c.text);
        // The empty credential is stored as an empty text, on which front() and back() are
        // undefined.
        if (!stored.empty()) {
            for (const char edge : {stored.front(), stored.back()})
                EXPECT_EQ(std::string(" \t\v\"'").find(edge), std::string::npos) << int(edge);
        }
        // All cases write to the same key, so each read also shows that the value of the case
        // before was replaced.
        file.write_value("账号设置"_gbk, "用户名"_gbk, stored);
        EXPECT_EQ(S::unscramble(file.read_value("账号设置"_gbk, "用户名"_gbk)), c.text);
    }
    std::filesystem::remove_all(dir);
}

TEST(CredentialScrambler, ConfigurationHasTheRequiredShape) {
    const std::string_view domain = S::domain();
    ASSERT_EQ(domain.size(), 80u);
    const std::set<char> domain_set(domain.begin(), domain.end());
    // A set as large as the text means that no character occurs twice.
    EXPECT_EQ(domain_set.size(), 80u);
    for (const char c : domain) {
        EXPECT_TRUE(c > ' ' && c <= '~') << int(c);
        EXPECT_NE(c, '"');
    }

    for (int k = 0; k < 6; ++k) {
        const std::string_view alphabet = S::filler_alphabet(k);
        // Only 93 characters pass the two checks below (codes 33 to 126 without the double quote),
        // so an alphabet of 96 must repeat some. That is why no uniqueness is asked for here,
        // unlike for the domain.
        EXPECT_EQ(alphabet.size(), 96u) << k;
        for (const char c : alphabet) {
            EXPECT_TRUE(c > ' ' && c <= '~') << k << ' ' << int(c);
            EXPECT_NE(c, '"');
        }
    }
    // The alphabets are numbered 0 to 5; the first number past them gives an empty view.
    EXPECT_TRUE(S::filler_alphabet(6).empty());

    for (int p = 1; p <= 12; ++p) EXPECT_GE(S::pass_count(p), 2) << p;
}

// For each position class, one pass is a bijection of the domain onto itself, the restoring
// pass undoes it, and every other byte (blank and double quote among them) is left alone.
TEST(CredentialScrambler, SubstitutionIsABijectionOfTheDomainPerClass) {
    const std::string_view domain = S::domain();
    const std::set<char> domain_set(domain.begin(), domain.end());
    for (std::size_t index = 0; index < 3; ++index) {  // positions 1, 2, 3: classes 1, 2, 0
        SCOPED_TRACE(index);
        std::set<char> images;
        for (int b = 0; b < 256; ++b) {
            // The dots hold the other two positions, so the byte under test is the only one of its
            // class.
            std::string text = "...";
            text[index] = static_cast<char>(b);
            const char image = S::substitute_pass(text)[index];
            // Only the tested position receives its image while the dots stay as they were, so the
            // check also shows that a position is restored without regard to its neighbours.
            std::string back = text;
            back[index] = image;
            EXPECT_EQ(S::restore_pass(back)[index], static_cast<char>(b)) << b;
            if (domain_set.count(static_cast<char>(b))) {
                EXPECT_TRUE(domain_set.count(image)) << b;
                images.insert(image);
            } else {
                EXPECT_EQ(image, static_cast<char>(b)) << b;
            }
        }
        // Two bytes sharing an image would leave this set short of the domain's 80, so equality
        // proves the mapping one to one and onto.
        EXPECT_EQ(images, domain_set);
    }
    // The class repeats every three positions.
    const std::string x(9, 'x');
    // Nine equal bytes run through the classes 1, 2, 0 three times, so the result must be one
    // group of three repeated.
    const std::string once = S::substitute_pass(x);
    EXPECT_EQ(once.substr(0, 3), once.substr(3, 3));
    EXPECT_EQ(once.substr(0, 3), once.substr(6, 3));
}

TEST(CredentialScrambler, StagesUndoEachOtherForBothLayouts) {
    const std::string text = "中文 user \"x\""_gbk + all_bytes();
    for (const auto& [a, b, c] : std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {2, 3, 2}, {4, 2, 6}, {5, 1, 7}}) {
        SCOPED_TRACE(testing::Message() << a << ',' << b << ',' << c);
        EXPECT_EQ(S::restore_rounds(S::substitute_rounds(text, a), a), text);
        // Both directions must get the same three numbers. The stage returns four bytes for each
        // one it is given.
        const std::string mixed = S::interleave_stage(text, a, b, c);
        EXPECT_EQ(mixed.size(), 4 * text.size());
        EXPECT_EQ(S::extract_stage(mixed, a, b, c), text);
    }
}

TEST(CredentialScrambler, FillerVariesButEveryScrambleUnscramblesAlike) {
    std::set<std::string> outputs;
    for (int i = 0; i < 20; ++i) {
        const std::string stored = S::scramble("user");
        EXPECT_EQ(S::unscramble(stored), "user");
        outputs.insert(stored);
    }
    // Outputs may coincide by chance, so two different ones among the twenty are enough.
    EXPECT_GT(outputs.size(), 1u);
}

TEST(CredentialScrambler, TrailingBytesOfAnOddLengthAreIgnored) {
    const std::string stored = S::scramble("k");
    // One letter is stored as 16 bytes; up to three more do not complete a second group of sixteen
    // and so add no byte to the result.
    for (const std::string tail : {"Z", "ZZ", "\"\"\""}) EXPECT_EQ(S::unscramble(stored + tail), "k") << tail;

    const std::string garbage = "!!hand-edited?!!";  // 16 bytes not made by scramble
    EXPECT_EQ(S::unscramble(garbage + "x"), S::unscramble(garbage));
    EXPECT_EQ(S::unscramble(garbage).size(), 1u);
}

TEST(CredentialScrambler, ArbitraryStoredTextsAreProcessed) {
    // The fixed seed gives the same texts in every run, so that a failure can be repeated.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length < 200; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(byte(rng));
        // An incomplete group gives nothing: lengths 0 to 15 yield 0 bytes, 16 to 31 yield 1, and
        // 199 yields 12.
        EXPECT_EQ(S::unscramble(text).size(), length / 16) << length;
    }
}

TEST(CredentialScrambler, ConcurrentScramblesStayExact) {
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own, which needs no lock. The counts are read only
    // after the joins, and nothing is asserted inside the threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The number t is copied because the loop changes it while the thread runs; failures can
        // be a reference as the threads are joined before it goes.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "thread" + std::to_string(t) + "-" + std::to_string(i);
                if (S::unscramble(S::scramble(text)) != text) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quorvel
