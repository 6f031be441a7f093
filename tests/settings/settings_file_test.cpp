#include "settings/settings_file.h"
#include "files/program_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "text/charset.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("settings_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path() const { return (dir_ / "quorvelconfig.ini").string(); }

    static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

// The documented default block, one line per key in file order.
const std::vector<std::pair<std::string, std::string>>& default_pairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"自动复制手机号"_gbk, "真"_gbk}, {"自动复制验证码"_gbk, "真"_gbk},
        {"自动获取验证码"_gbk, "真"_gbk}, {"获取验证码间隔时间"_gbk, "3"},
        {"持续验证码时间"_gbk, "15"},     {"自动提取验证码"_gbk, "假"_gbk},
        {"关键字"_gbk, "关键字"_gbk},     {"单选择框1"_gbk, "假"_gbk},
        {"单选择框2"_gbk, "真"_gbk},      {"几位"_gbk, "4"},
    };
    return pairs;
}

TEST_F(SettingsFileTest, DefaultFileIsExactlyTheDocumentedBytes) {
    std::string expected = "[验证设置]"_gbk;
    for (const auto& [key, value] : default_pairs()) expected += "\r\n" + key + "=" + value;
    ASSERT_EQ(expected.size(), 178u);

    const SettingsFile file(path());
    file.create_default_file();
    EXPECT_EQ(get(path()), expected);
    EXPECT_EQ(SettingsFile::default_content(), expected);
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});  // no temporary left

    const auto keys = settings_keys::verification_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], default_pairs()[i].first) << i;
        EXPECT_EQ(file.read_value(settings_keys::verification_section(), keys[i]), default_pairs()[i].second) << i;
    }
}

TEST_F(SettingsFileTest, DefaultFileLeavesAnythingAtThePathAlone) {
    const SettingsFile file(path());
    for (const std::string& existing :
         {std::string(), "[账号设置]\r\n用户名=abc\r\n"_gbk, std::string("no line end")}) {
        put(path(), existing);
        file.create_default_file();
        EXPECT_EQ(get(path()), existing);
    }
    fs::remove(path());
    fs::create_directory(path());
    put(fs::path(path()) / "inside", "x");
    file.create_default_file();
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_EQ(get(fs::path(path()) / "inside"), "x");
}

struct ReadCase {
    const char* name;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

TEST_F(SettingsFileTest, ReadsAsTheProfileFunctionsDo) {
    const std::string sec = "验证设置"_gbk;
    const std::string key = "关键字"_gbk;
    const std::vector<ReadCase> cases = {
        {"crlf", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"lf_only", "[a]\nx=1\nk=v\n", "a", "k", "v"},
        {"no_final_line_end", "[a]\r\nk=v", "a", "k", "v"},
        {"gbk_names", "[" + sec + "]\r\n" + key + "=" + "验证码"_gbk + "\r\n", sec, key, "验证码"_gbk},
        {"ascii_case_ignored", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        {"blanks_around", "  [ a \t]  \r\n \t k \t=  v w \t\r\n", "a", "k", "v w"},
        {"caller_spaces", "[a]\r\nk=v\r\n", " a ", " k ", "v"},
        {"double_quotes_keep_blanks", "[a]\r\nk= \"  v  \" \r\n", "a", "k", "  v  "},
        {"single_quotes", "[a]\r\nk='v'\r\n", "a", "k", "v"},
        {"unmatched_quotes", "[a]\r\nk=\"v'\r\n", "a", "k", "\"v'"},
        {"lone_quote", "[a]\r\nk=\"\r\n", "a", "k", "\""},
        {"equals_in_value", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        {"empty_value", "[a]\r\nk=\r\n", "a", "k", ""},
        {"first_key_wins", "[a]\r\nk=1\r\nK=2\r\n", "a", "k", "1"},
        {"first_section_wins", "[a]\r\nk=1\r\n[b]\r\n[A]\r\nk=2\r\nj=3\r\n", "a", "j", ""},
        {"key_of_other_section", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n", "a", "k", ""},
        {"missing_section", "[a]\r\nk=1\r\n", "b", "k", ""},
        {"missing_key", "[a]\r\nk=1\r\n", "a", "j", ""},
        {"before_any_section", "k=0\r\n[a]\r\nk=1\r\n", "b", "k", ""},
        {"comment_line", "[a]\r\n;k=1\r\n", "a", ";k", ""},
        {"text_after_header", "[a] note\r\nk=1\r\n", "a", "k", "1"},
        // 0x81 0x41 and 0x81 0x61 are two characters; their second bytes are not letters.
        {"double_byte_not_case_folded", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", ""},
        {"double_byte_bracket", "[\x81\x5D]\r\nk=1\r\n", "\x81\x5D", "k", "1"},
    };
    const SettingsFile file(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(path(), c.content);
        EXPECT_EQ(file.read_value(c.section, c.key), c.expected);
    }
}

TEST_F(SettingsFileTest, ReadStopsAtTheLimitWithoutSplittingACharacter) {
    const SettingsFile file(path());
    put(path(), "[a]\r\nk=" + std::string(20000, 'x') + "\r\n");
    EXPECT_EQ(file.read_value("a", "k"), std::string(10239, 'x'));

    std::string wide;
    for (int i = 0; i < 6000; ++i) wide += "中"_gbk;
    put(path(), "[a]\r\nk=" + wide + "\r\n");
    EXPECT_EQ(file.read_value("a", "k"), wide.substr(0, 10238));
}

TEST_F(SettingsFileTest, NothingToReadGivesTheEmptyText) {
    EXPECT_EQ(SettingsFile(path()).read_value("a", "k"), "");
    fs::create_directory(path());
    EXPECT_EQ(SettingsFile(path()).read_value("a", "k"), "");
}

struct WriteCase {
    const char* name;
    bool exists;
    std::string before;
    std::string section, key, value;
    std::string after;
};

TEST_F(SettingsFileTest, WritesChangeOnlyTheirOwnLine) {
    const std::string account = "[账号设置]\r\n用户名=abc\r\n密码=\r\n"_gbk;
    const std::vector<WriteCase> cases = {
        {"new_file", false, "", "a", "k", "v", "[a]\r\nk=v\r\n"},
        {"new_section_after_other", true, account, "验证设置"_gbk, "几位"_gbk, "4",
         account + "[验证设置]\r\n几位=4\r\n"_gbk},
        {"new_key_no_final_line_end", true, "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        {"new_section_no_final_line_end", true, "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"new_key_after_last_key_line", true, "[a]\nx=1\n\n; c\n[b]\nz=3\n", "a", "k", "v",
         "[a]\nx=1\nk=v\r\n\n; c\n[b]\nz=3\n"},
        {"new_key_in_empty_section", true, "[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
        {"new_key_after_bare_header", true, "[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
        {"replace_keeps_everything_else", true, "; note\r\n[A]\r\n  K = old  \r\n[b]\r\nk=keep", "a", "k", "new",
         "; note\r\n[A]\r\n  K =new\r\n[b]\r\nk=keep"},
        {"replace_first_of_two", true, "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", "[a]\r\nk=3\r\nk=2\r\n"},
        {"replace_gbk", true, SettingsFile::default_content(), "验证设置"_gbk, "关键字"_gbk, "码"_gbk,
         [] {
             std::string s = SettingsFile::default_content();
             const std::string from = "关键字=关键字"_gbk;
             return s.replace(s.find(from), from.size(), "关键字=码"_gbk);
         }()},
        {"caller_spaces_trimmed", false, "", " a ", " k ", "v", "[a]\r\nk=v\r\n"},
    };
    const SettingsFile file(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path());
        if (c.exists) put(path(), c.before);
        file.write_value(c.section, c.key, c.value);
        EXPECT_EQ(get(path()), c.after);
        EXPECT_EQ(file.read_value(c.section, c.key), c.value);
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(SettingsFileTest, SavingAllVerificationKeysKeepsTheAccountSection) {
    const std::string account = "[账号设置]\r\n用户名=Zx!q\r\n密码=\r\n"_gbk;
    put(path(), SettingsFile::default_content() + "\r\n" + account);
    const SettingsFile file(path());
    const auto keys = settings_keys::verification_keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        file.write_value(settings_keys::verification_section(), keys[i], "v" + std::to_string(i));

    const std::string content = get(path());
    EXPECT_EQ(content.substr(content.size() - account.size()), account);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(file.read_value(settings_keys::verification_section(), keys[i]), "v" + std::to_string(i));
    EXPECT_EQ(file.read_value(settings_keys::account_section(), settings_keys::user_name_key()), "Zx!q");
}

TEST_F(SettingsFileTest, ReplacementKeepsPermissionsAndFollowsALink) {
    const fs::path real = dir_ / "real.ini";
    put(real, "[a]\r\nk=1\r\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, path());

    SettingsFile(path()).write_value("a", "k", "2");
    EXPECT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(get(real), "[a]\r\nk=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Where the file cannot be written, nothing at the path is harmed and no debris is left.
TEST_F(SettingsFileTest, FailedWritesLeaveThingsAsTheyWere) {
    // The path is a directory.
    fs::create_directory(path());
    put(fs::path(path()) / "inside", "x");
    SettingsFile(path()).write_value("a", "k", "v");
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_EQ(get(fs::path(path()) / "inside"), "x");
    EXPECT_EQ(entries().size(), 1u);

    // The directory does not exist.
    const fs::path nowhere = dir_ / "missing" / "quorvelconfig.ini";
    SettingsFile(nowhere.string()).write_value("a", "k", "v");
    SettingsFile(nowhere.string()).create_default_file();
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// A file-size limit makes every write past 4 KiB fail, as a full disk would (and unlike a
// read-only mode, also for root). The old file must survive whole, with no temporary beside it.
TEST_F(SettingsFileTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    const std::string before = "[b]\r\nbig=" + std::string(3000, 'b') + "\r\n[a]\r\nk=old\r\n";
    put(path(), before);

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    SettingsFile(path()).write_value("a", "k", std::string(2000, 'n'));

    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(get(path()), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});
}

// A reader running beside a writer sees the old or the new file, never a part of one.
TEST_F(SettingsFileTest, ConcurrentReaderSeesWholeFiles) {
    const SettingsFile file(path());
    const std::string padding = "[p]\r\npad=" + std::string(200000, 'p') + "\r\n";
    const std::string first(5000, 'a'), second(5000, 'b');
    put(path(), padding + "[a]\r\nk=" + first + "\r\n");

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string v = file.read_value("a", "k");
            if (v != first && v != second) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i) file.write_value("a", "k", i % 2 ? first : second);
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}

TEST(SettingsFilePath, LivesBesideTheRunningProgram) {
    const std::string dir = program_directory();
    ASSERT_FALSE(dir.empty());
    bool holds_this_program = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        holds_this_program = holds_this_program || fs::equivalent(e.path(), "/proc/self/exe", ec);
    }
    EXPECT_TRUE(holds_this_program);
    EXPECT_EQ(SettingsFile().path(), (fs::path(dir) / "quorvelconfig.ini").string());
}

}  // namespace
}  // namespace quorvel
