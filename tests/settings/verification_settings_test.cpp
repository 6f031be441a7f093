/*
 * Checks how the verification settings are repaired, loaded and saved. The repair table needs no
 * file: repair_setting takes a box and a text and answers nothing when the text may stay, or else
 * the text to put in its place. The other tests share one INI path in a folder of their own; they
 * put raw bytes or a default file there, load it through SettingsFile and compare the fields. The
 * saving test also compares the bytes on disk before it loads them back. Names and values are
 * typed in UTF-8 here and turned into GBK for the file.
 */
#include "settings/verification_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/charset.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class VerificationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run in parallel out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("verification_settings_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "quorvelconfig.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // next read. Binary mode keeps each \r\n as given, and earlier content is replaced.
    void write_raw(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string raw_file() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
    std::string path_;
};

TEST(RepairSetting, FollowsTheBoxLimits) {
    const std::string keyword = "关键字"_gbk;
    struct Case {
        SettingsBox box;
        std::string text;
        std::optional<std::string> repaired;
    };
    // Interval goes to the nearer end of 3 to 3600: "2" gives "3", "3601" gives "3600", and a
    // number too long for an integer must also end at 3600 instead of wrapping. Duration allows 2
    // to 15 but falls back to "15" on both sides, so "1" does not become "2". Keyword length
    // counts GBK bytes, 2 to 30: sixteen Chinese characters make 32 and are refused.
    const Case cases[] = {
        {SettingsBox::interval, "", "3"},
        {SettingsBox::interval, "1", "3"},
        {SettingsBox::interval, "2", "3"},
        {SettingsBox::interval, "abc", "3"},
        {SettingsBox::interval, "3", std::nullopt},
        {SettingsBox::interval, "3600", std::nullopt},
        {SettingsBox::interval, "3601", "3600"},  // more than an hour is no poll at all
        {SettingsBox::interval, "99999999999999999999", "3600"},
        {SettingsBox::interval, "５"_gbk, std::nullopt},  // full-width digits count
        {SettingsBox::duration, "", "15"},
        {SettingsBox::duration, "1", "15"},
        {SettingsBox::duration, "16", "15"},
        {SettingsBox::duration, "2", std::nullopt},
        {SettingsBox::duration, "15", std::nullopt},
        {SettingsBox::keyword, "", keyword},
        {SettingsBox::keyword, "a", keyword},
        {SettingsBox::keyword, "码"_gbk, std::nullopt},  // one Chinese character is two bytes
        {SettingsBox::keyword, std::string(30, 'x'), std::nullopt},
        {SettingsBox::keyword, std::string(31, 'x'), keyword},
        {SettingsBox::keyword, "一二三四五六七八九十一二三四五六"_gbk, keyword},  // 32 bytes
        {SettingsBox::keyword, "码=;[#]"_gbk, std::nullopt},
        {SettingsBox::digits, "", "1"},
        {SettingsBox::digits, "0", "1"},
        {SettingsBox::digits, "-2", "1"},
        {SettingsBox::digits, "1", std::nullopt},
        {SettingsBox::digits, "99", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.box));
        SCOPED_TRACE(c.text);
        const auto repaired = repair_setting(c.box, c.text);
        EXPECT_EQ(repaired, c.repaired);
        // A repair must satisfy its own box, or the window would keep repairing.
        if (repaired) {
            EXPECT_EQ(repair_setting(c.box, *repaired), std::nullopt);
        }
    }
}

TEST_F(VerificationSettingsTest, LoadsEmptyWithoutTheSectionAndDefaultsFromTheDefaultFile) {
    write_raw("[" + "账号设置"_gbk + "]\r\n" + "用户名"_gbk + "=abc\r\n");
    VerificationSettings missing = load_verification_settings(SettingsFile(path_));
    EXPECT_FALSE(missing.copy_number || missing.copy_code || missing.auto_poll || missing.extract ||
                 missing.code_before || missing.code_after);
    // The joined text is empty only if all four fields are, so one comparison covers them.
    EXPECT_EQ(missing.interval + missing.duration + missing.keyword + missing.digits, "");

    // The file without the section has to go first, so that the defaults are created from nothing.
    fs::remove(path_);
    SettingsFile(path_).create_default_file();
    VerificationSettings d = load_verification_settings(SettingsFile(path_));
    EXPECT_TRUE(d.copy_number && d.copy_code && d.auto_poll);
    EXPECT_FALSE(d.extract);
    EXPECT_EQ(d.interval, "3");
    EXPECT_EQ(d.duration, "15");
    EXPECT_EQ(d.keyword, "关键字"_gbk);
    EXPECT_FALSE(d.code_before);
    EXPECT_TRUE(d.code_after);
    EXPECT_EQ(d.digits, "4");
}

TEST_F(VerificationSettingsTest, PositionFlagsExcludeEachOtherWithAfterWinning) {
    struct Case {
        const char* before;
        const char* after;
        bool code_before;
        bool code_after;
    };
    const Case cases[] = {
        {"真", "真", false, true},
        {"真", "假", true, false},
        {"假", "假", false, false},
        {"1", "true", false, false},  // only the exact word counts as true
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "/" + c.after);
        // Each round replaces the whole file, so no flag of the previous case can leak into this
        // one.
        write_raw("[" + "验证设置"_gbk + "]\r\n" + "单选择框1="_gbk + utf8_to_gbk_bytes(c.before) + "\r\n" +
                  "单选择框2="_gbk + utf8_to_gbk_bytes(c.after) + "\r\n");
        VerificationSettings s = load_verification_settings(SettingsFile(path_));
        EXPECT_EQ(s.code_before, c.code_before);
        EXPECT_EQ(s.code_after, c.code_after);
    }
}

TEST_F(VerificationSettingsTest, SavingWritesTheTenKeysInOrderAndKeepsTheAccountSection) {
    const std::string account = "[" + "账号设置"_gbk + "]\r\n" + "用户名"_gbk + "=QmZ8x\r\n" + "密码"_gbk + "=\r\n";
    write_raw(account);

    // copy_code, extract and code_after stay unset, yet their keys are expected below with the
    // word for false: saving writes every flag, not just those that are on.
    VerificationSettings s;
    s.copy_number = true;
    s.auto_poll = true;
    s.interval = "7";
    s.duration = "12";
    s.keyword = "码=;[#]"_gbk;
    s.code_before = true;
    s.digits = "6";
    save_verification_settings(SettingsFile(path_), s);

    const std::string raw = raw_file();
    EXPECT_EQ(raw.find(account), 0u) << "the account section stays byte for byte";
    const std::string expected_order[] = {
        "自动复制手机号=真", "自动复制验证码=假", "自动获取验证码=真", "获取验证码间隔时间=7", "持续验证码时间=12",
        "自动提取验证码=假", "关键字=码=;[#]",    "单选择框1=真",      "单选择框2=假",         "几位=6",
    };
    std::size_t last = raw.find("[" + "验证设置"_gbk + "]");
    ASSERT_NE(last, std::string::npos);
    for (const std::string& line : expected_order) {
        // The search starts at the previous hit, so a key written too early is not found and the
        // assertion stops the test. The leading \r\n ties the match to the start of a line.
        const std::size_t at = raw.find("\r\n" + utf8_to_gbk_bytes(line), last);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_GT(at, last) << line;
        last = at;
    }

    VerificationSettings back = load_verification_settings(SettingsFile(path_));
    // The keyword contains =, ; and brackets, which have a meaning in INI files; only the first =
    // may split the line.
    EXPECT_EQ(back.keyword, s.keyword) << "a keyword is kept as typed";
    EXPECT_TRUE(back.copy_number && back.auto_poll && back.code_before);
    EXPECT_FALSE(back.copy_code || back.extract || back.code_after);
    EXPECT_EQ(back.interval + "," + back.duration + "," + back.digits, "7,12,6");
}

}  // namespace
}  // namespace quorvel
