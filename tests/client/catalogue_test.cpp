#include "client/catalogue.h"
#include "support/project_columns.h"

#include <gtest/gtest.h>

#include "parse/regex_matcher.h"
#include "text/charset.h"

namespace quorvel {
namespace {

std::string project(const std::string& name, const std::string& id, const std::string& price) {
    return R"({"project": ")" + name + R"(", "pid":")" + id + R"(", "jine": ")" + price + R"("})";
}

TEST(Catalogue, ProjectsFillTheTableInAnswerOrder) {
    SessionState session;
    const std::string answer = "[" + project("微信"_gbk, "101", "1.5") + "," + project("淘宝发短信"_gbk, "7", "0.8") +
                               "," + project("QQ", "33", "2") + "]";
    EXPECT_EQ(catalogue::apply_answer(session, answer), 3);
    const ProjectTable& t = session.projects;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(test::row_numbers(t), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(test::names(t), (std::vector<std::string>{"微信"_gbk, "淘宝发短信"_gbk, "QQ"}));
    EXPECT_EQ(test::ids(t), (std::vector<std::string>{"101", "7", "33"}));
    EXPECT_EQ(test::prices(t), (std::vector<std::string>{"1.5", "0.8", "2"}));
}

TEST(Catalogue, PairWrittenWithOtherSpacingIsNotListed) {
    SessionState session;
    // One project per line, as the service writes them (the pattern's dot stops at a line feed).
    const std::string answer =
        project("A", "1", "1") + "\n" + R"({"project": "B", "pid": "2", "jine": "1"})" + "\n" + project("C", "3", "1");
    EXPECT_EQ(catalogue::apply_answer(session, answer), 2);
    EXPECT_EQ(test::names(session.projects), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(test::ids(session.projects), (std::vector<std::string>{"1", "3"}));
}

TEST(Catalogue, AnswerWithoutProjectsKeepsTheTable) {
    SessionState session;
    // Before any catalogue the table holds 10000 empty rows.
    EXPECT_EQ(catalogue::apply_answer(session, ""), 0);
    ASSERT_EQ(session.projects.size(), 10000u);
    EXPECT_EQ(session.projects.row_number(9999), 0);
    EXPECT_TRUE(session.projects.name(9999).empty());

    ASSERT_EQ(catalogue::apply_answer(session, project("A", "1", "1") + project("B", "2", "3")), 2);
    EXPECT_EQ(catalogue::apply_answer(session, "用户名或密码错误"_gbk), 0);
    EXPECT_EQ(test::names(session.projects), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(test::prices(session.projects), (std::vector<std::string>{"1", "3"}));
}

// A large answer is matched piece by piece; whatever the piece size, the table is the one the
// whole text gives in one run of the pattern.
TEST(Catalogue, PiecesGiveTheMatchesOfTheWholeText) {
    const std::string answer =
        "{\"charset\": \"gbk\", \"data\": [\n" + project("微信"_gbk, "101", "1.5") + ",\n" +
        project("淘宝发短信"_gbk, "7", "0.8") + "," + project("QQ", "33", "2") + ",\r\n" +  // two on one line
        R"({"project": "B", "pid": "2", "jine": "1"})" + "\n" +  // blank after the colon of pid: not listed
        R"({"project": "split", "pid":"4", )" + "\n" + R"("jine": "4"})" + "\n" +  // a pair cut by a line feed
        "\x81\n" +                                                                 // a lead byte before a line feed
        project("抖音"_gbk, "8", "3") + "\n" + project("", "", "") + "\n]}";
    RegexMatcher whole;
    ASSERT_TRUE(whole.execute(catalogue::kPattern, answer));
    ASSERT_EQ(whole.match_count(), 5);
    std::vector<std::string> names, ids, prices;
    for (std::int32_t i = 1; i <= whole.match_count(); ++i) {
        names.push_back(whole.submatch_text(i, 1));
        ids.push_back(whole.submatch_text(i, 2));
        prices.push_back(whole.submatch_text(i, 3));
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{30}, std::size_t{100},
                                    answer.size() - 1, answer.size(), catalogue::kPieceBytes}) {
        SessionState session;
        const catalogue::ParsedCatalogue parsed = catalogue::parse_answer(session, answer, piece);
        EXPECT_EQ(parsed.count, 5) << piece;
        EXPECT_EQ(test::names(parsed.projects), names) << piece;
        EXPECT_EQ(test::ids(parsed.projects), ids) << piece;
        EXPECT_EQ(test::prices(parsed.projects), prices) << piece;
        EXPECT_EQ(test::row_numbers(parsed.projects), (std::vector<std::int32_t>{1, 2, 3, 4, 5})) << piece;
    }
}

// Storing an answer hands back what it replaced, for the window to free elsewhere.
TEST(Catalogue, StoreHandsBackWhatItReplaced) {
    SessionState session;
    const std::string first = project("A", "1", "1") + project("B", "2", "3");
    ASSERT_EQ(catalogue::apply_answer(session, first), 2);

    catalogue::Stored stored = catalogue::store(session, catalogue::parse_answer(session, project("C", "9", "5")));
    EXPECT_EQ(stored.count, 1);
    EXPECT_EQ(test::names(stored.old_projects), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(test::ids(stored.old_projects), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(test::names(session.projects), (std::vector<std::string>{"C"}));

    // No project: the table stays and none comes back.
    stored = catalogue::store(session, catalogue::parse_answer(session, "用户名或密码错误"_gbk));
    EXPECT_EQ(stored.count, 0);
    EXPECT_EQ(stored.old_projects.size(), 0u);
    EXPECT_EQ(test::names(session.projects), (std::vector<std::string>{"C"}));
}

TEST(Catalogue, SearchKeywordRule) {
    struct Case {
        const char* name;
        std::string keyword;
        std::string refusal;
    };
    const Case cases[] = {
        {"empty", "", "请输入关键字!"_gbk},
        {"six ASCII bytes", "abcdef", ""},
        {"seven ASCII bytes", "abcdefg", "关键字越短越好!"_gbk},
        {"three Chinese characters", "一二三"_gbk, ""},
        {"four Chinese characters", "一二三四"_gbk, "关键字越短越好!"_gbk},
        {"blanks are not trimmed", "  abcde", "关键字越短越好!"_gbk},
    };
    for (const Case& c : cases) EXPECT_EQ(catalogue::keyword_refusal(c.keyword), c.refusal) << c.name;
}

TEST(Catalogue, SendSmsProjectRule) {
    EXPECT_TRUE(catalogue::is_send_sms_project("发短信"_gbk));
    EXPECT_TRUE(catalogue::is_send_sms_project("淘宝发短信专用"_gbk));
    EXPECT_FALSE(catalogue::is_send_sms_project("发短"_gbk));
    EXPECT_FALSE(catalogue::is_send_sms_project("收短信"_gbk));
    EXPECT_FALSE(catalogue::is_send_sms_project(""));
}

}  // namespace
}  // namespace quorvel
