#include "client/code_alerts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "text/charset.h"

namespace quorvel {
namespace {

ArrivedCode arrived(RowId row, std::string project, std::string number, std::string code, std::string copy) {
    return {row, std::move(project), std::move(number), std::move(code), std::move(copy)};
}

TEST(CodeAlerts, ALoneCodeIsItsOwnNotification) {
    CodeAlerts alerts;
    const CodeNotice n = alerts.add(arrived(1, "快手"_gbk, "13800000001", "123456", "13800000001|123456"), 5000);
    EXPECT_EQ(n.group, 1u);
    EXPECT_TRUE(n.first);
    EXPECT_EQ(n.codes, 1u);
    EXPECT_EQ(n.title.gbk(), "快手"_gbk);
    EXPECT_EQ(n.body.gbk(), "13800000001  123456");
    EXPECT_EQ(n.copy_text, "13800000001|123456");

    // A second later: a notification of its own.
    const CodeNotice later = alerts.add(arrived(2, "快手"_gbk, "13800000002", "654321", "654321"), 6000);
    EXPECT_EQ(later.group, 2u);
    EXPECT_TRUE(later.first);
    EXPECT_EQ(later.body.gbk(), "13800000002  654321");
    EXPECT_EQ(later.copy_text, "654321");
}

TEST(CodeAlerts, CodesWithinASecondOfTheFirstShareItsNotification) {
    CodeAlerts alerts;
    alerts.add(arrived(1, "快手"_gbk, "13800000001", "1111", "13800000001|1111"), 0);
    alerts.add(arrived(2, "快手"_gbk, "13800000002", "2222", "13800000002|2222"), 400);
    const CodeNotice third = alerts.add(arrived(3, "快手"_gbk, "13800000003", "3333", "13800000003|3333"), 999);
    EXPECT_EQ(third.group, 1u);
    EXPECT_FALSE(third.first) << "no new notification, no second sound";
    EXPECT_EQ(third.codes, 3u);
    EXPECT_EQ(third.title.gbk(), "快手"_gbk);
    EXPECT_EQ(third.body.gbk(), "13800000001  1111\n13800000002  2222\n13800000003  3333");
    EXPECT_EQ(third.copy_text, "13800000001|1111\n13800000002|2222\n13800000003|3333");

    // The window counts from the group's first code: a steady stream makes new groups.
    const CodeNotice fourth = alerts.add(arrived(4, "快手"_gbk, "13800000004", "4444", ""), 1000);
    EXPECT_EQ(fourth.group, 2u);
    EXPECT_TRUE(fourth.first);
    EXPECT_EQ(fourth.body.gbk(), "13800000004  4444");
    EXPECT_EQ(fourth.copy_text, "") << "the click's rules copy nothing: no action";

    // A clock that went back starts afresh rather than joining a group of the future.
    EXPECT_TRUE(alerts.add(arrived(5, "快手"_gbk, "13800000005", "5555", ""), 500).first);
}

TEST(CodeAlerts, AGroupOfSeveralProjectsNamesEach) {
    CodeAlerts alerts;
    alerts.add(arrived(1, "快手"_gbk, "13800000001", "1111", "1111"), 0);
    alerts.add(arrived(2, "抖音"_gbk, "13800000002", "2222", ""), 100);
    const CodeNotice n = alerts.add(arrived(3, "快手"_gbk, "13800000003", "3333", "3333"), 200);
    EXPECT_EQ(n.title.gbk(), "快手、抖音"_gbk);
    EXPECT_EQ(n.body.gbk(), "快手 13800000001  1111\n抖音 13800000002  2222\n快手 13800000003  3333"_gbk);
    EXPECT_EQ(n.copy_text, "1111\n3333") << "a code whose click copies nothing adds no line";
}

// An SMS in which no code was found is told as such, with its message, in one line.
TEST(CodeAlerts, AnSmsWithoutACodeSaysSoWithItsMessage) {
    CodeAlerts alerts;
    ArrivedCode none = arrived(1, "快手"_gbk, "13800000001", "", "13800000001");
    none.sms = "您的快递\n已到驿站"_gbk;
    CodeNotice n = alerts.add(none, 0);
    EXPECT_EQ(n.body.gbk(), "13800000001  收到短信,没有找到验证码: 您的快递 已到驿站"_gbk);
    n = alerts.add(arrived(2, "快手"_gbk, "13800000002", "4821", "4821"), 10);
    EXPECT_EQ(n.body.gbk(), "13800000001  收到短信,没有找到验证码: 您的快递 已到驿站\n13800000002  4821"_gbk);
}

TEST(CodeAlerts, AWholeMessageIsOneShortLineAndALongGroupIsCounted) {
    CodeAlerts alerts;
    const std::string sms = "您的验证码\r\n888888\t"_gbk + std::string(300, 'x');
    const CodeNotice n = alerts.add(arrived(1, "", "13800000001", sms, ""), 0);
    EXPECT_EQ(n.title.gbk(), "收到验证码"_gbk) << "a row without a project still has a title";
    const std::string line = n.body.gbk().substr(std::string("13800000001  ").size());
    EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos);
    EXPECT_TRUE(line.starts_with("您的验证码  888888 x"_gbk)) << gbk_to_utf8(line);
    EXPECT_EQ(line.size(), CodeAlerts::kMaxCodeBytes + 3);
    EXPECT_TRUE(line.ends_with("..."));
    // At the bound a text is shown whole; one byte more is cut.
    const std::string longest(CodeAlerts::kMaxCodeBytes, '7');
    EXPECT_EQ(CodeAlerts().add(arrived(1, "", "1", longest, ""), 0).body.gbk(), "1  " + longest);
    EXPECT_EQ(CodeAlerts().add(arrived(1, "", "1", longest + "8", ""), 0).body.gbk(), "1  " + longest + "...");

    // A double-byte character is never cut in two.
    CodeAlerts chinese;
    std::string many;
    for (int i = 0; i < 100; ++i) many += "码"_gbk;
    const std::string cut = chinese.add(arrived(1, "", "1", "x" + many, ""), 0).body.gbk().substr(3);
    EXPECT_EQ(cut.size(), CodeAlerts::kMaxCodeBytes - 1 + 3);
    EXPECT_EQ(utf8_to_gbk_bytes(gbk_to_utf8(cut)), cut);

    CodeAlerts burst;
    CodeNotice last;
    for (int i = 1; i <= 11; ++i)
        last =
            burst.add(arrived(static_cast<RowId>(i), "快手"_gbk, "138000000" + std::to_string(10 + i), "1234", "c"), i);
    EXPECT_EQ(last.codes, 11u);
    const std::string tail = "\n" + "另有3个验证码"_gbk;
    const std::string body = last.body.gbk();
    EXPECT_TRUE(body.ends_with(tail)) << gbk_to_utf8(body);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 8);
    EXPECT_EQ(last.copy_text, "c\nc\nc\nc\nc\nc\nc\nc\nc\nc\nc") << "the action copies every code of the group";
}

TEST(CodeAlerts, TheTitleIsBoundedLikeTheBody) {
    // A project name of the service's making: 100 KB on several lines.
    std::string name;
    for (int i = 0; i < 10000; ++i) name += "项目\r\n名称"_gbk;
    CodeAlerts alerts;
    const std::string lone = alerts.add(arrived(1, name, "13800000001", "1234", ""), 0).title.gbk();
    EXPECT_EQ(lone.size(), CodeAlerts::kMaxTitleBytes + 3) << "cut between characters";
    EXPECT_TRUE(lone.starts_with("项目  名称项目"_gbk)) << gbk_to_utf8(lone);
    EXPECT_TRUE(lone.ends_with("..."));

    // Many projects in one group: one short title; each name in the body is cut too.
    CodeNotice many;
    for (int i = 2; i < 20; ++i)
        many = alerts.add(arrived(static_cast<RowId>(i), name + std::to_string(i), "13800000001", "1234", ""), 1);
    EXPECT_EQ(many.title.gbk().size(), CodeAlerts::kMaxTitleBytes + 3);
    const std::string body = many.body.gbk();
    EXPECT_LE(body.size(), CodeAlerts::kMaxListed * (2 * CodeAlerts::kMaxTitleBytes + 64));
    EXPECT_EQ(body.find('\r'), std::string::npos);
}

TEST(CodeAlerts, TheTitleIsTheProjectsNameElseItsId) {
    ProjectTable projects;
    projects.append("快手"_gbk, "1001", "1");
    projects.append("抖音"_gbk, "1002", "1");
    EXPECT_EQ(project_title(projects, "1002"), "抖音"_gbk);
    EXPECT_EQ(project_title(projects, "1001"), "快手"_gbk);
    EXPECT_EQ(project_title(projects, "2001"), "2001") << "not in the catalogue (a search narrowed it)";
    projects.append("", "1003", "1");  // listed without a name
    EXPECT_EQ(project_title(projects, "1003"), "1003");
    EXPECT_EQ(project_title(ProjectTable(10000), ""), "") << "never the first empty row of the table";
    EXPECT_EQ(project_title(ProjectTable(), "1001"), "1001");
}

}  // namespace
}  // namespace quorvel
