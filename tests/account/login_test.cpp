#include "account/login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "account/credential_scrambler.h"
#include "account/password_store.h"
#include "session/session_state.h"
#include "support/fake_password_store.h"
#include "text/charset.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using test::FakePasswordStore;

// GoogleTest makes a new fixture object for each test, so the session and the store start fresh,
// and the settings file does not exist until a test or a login writes it.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directory.
        dir_ = fs::temp_directory_path() / ("login_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "quorvelconfig.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode leaves the line ends as they were written, which the searches for \r\n rely on.
    // A file that cannot be opened reads as empty.
    std::string raw_file() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Opens the file anew at each call, so the value is what is on disk, still scrambled in the
    // case of the user name.
    std::string account(const std::string& key) const {
        return SettingsFile(path_).read_value(settings_keys::account_section(), key);
    }

    fs::path dir_;
    std::string path_;
    SessionState session_;
    FakePasswordStore store_;
};

// Thirty-two characters, the one length that is_login_token() accepts.
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST_F(LoginTest, OnlyAnAnswerOfExactly32BytesLogsIn) {
    struct Case {
        const char* name;
        std::string answer;
        bool accepted;
    };
    // The long message has 17 Chinese characters, 34 bytes, and is cut to 32 to meet the accepted
    // length. The plain refusal has 8 characters, 16 bytes, and fails on its length alone.
    const Case cases[] = {
        {"31 bytes", std::string(31, 'a'), false},
        {"32 bytes", std::string(32, 'a'), true},
        {"33 bytes", std::string(33, 'a'), false},
        {"empty (service unreachable)", "", false},
        // Sixteen Chinese characters are 32 GBK bytes: accepted whatever they say.
        {"32-byte message", "用户名或密码错误请重新输入谢谢合作"_gbk.substr(0, 32), true},
        {"refusal message", "用户名或密码错误"_gbk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_login_token(c.answer), c.accepted);
        // A session for each case, so that the token of an accepted answer cannot be mistaken for
        // one set by the next.
        SessionState session;
        Login login(session, SettingsFile(path_), &store_);
        EXPECT_EQ(login.apply_answer(c.answer, "demo", "demo123"), c.accepted);
        EXPECT_EQ(session.token(), c.accepted ? c.answer : "");
        EXPECT_EQ(session.user_name(), c.accepted ? "demo" : "");
        if (!c.accepted) {
            EXPECT_FALSE(fs::exists(path_)) << "a refused login writes nothing";
        }
        // An accepted case leaves a file behind, which would fail the check of the next refused
        // one. Removing a file that is not there is no error.
        fs::remove(path_);
    }
}

TEST_F(LoginTest, SuccessKeepsScrambledUserNameAndNoPasswordInTheFile) {
    Login login(session_, SettingsFile(path_), &store_);
    ASSERT_TRUE(login.apply_answer(kToken, "demo", "demo123"));

    const std::string stored_user = account("用户名"_gbk);
    // The name demo has 4 bytes and scramble() makes 16 of each, 64 in all.
    EXPECT_EQ(stored_user.size(), 16u * 4u);
    EXPECT_EQ(CredentialScrambler::unscramble(stored_user), "demo");
    // "密码" is present but empty: the password lives in the credential store.
    const std::string raw = raw_file();
    // The line ends on both sides belong to the search: they prove that the value is empty, not
    // merely that the key exists.
    EXPECT_NE(raw.find("\r\n" + "密码"_gbk + "=\r\n"), std::string::npos) << raw.size() << " bytes: " << raw;
    EXPECT_EQ(raw.find("demo123"), std::string::npos);
    EXPECT_EQ(store_.kept["demo"], "demo123");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the file begins with this text.
    EXPECT_EQ(raw.rfind("[" + "账号设置"_gbk + "]", 0), 0u) << "the account section is written first";
}

TEST_F(LoginTest, RememberedUserNameRoundTripsAndASecondLoginReplacesTheFirst) {
    Login login(session_, SettingsFile(path_), &store_);
    // Without a settings file both remembered texts are empty.
    EXPECT_EQ(login.remembered().user_name, "");
    EXPECT_EQ(login.remembered().file_password, "");

    const std::string chinese_user = "张三abc"_gbk;
    ASSERT_TRUE(login.apply_answer(kToken, chinese_user, "pw&=+%"));
    // The name has 7 bytes in GBK, two for each Chinese character and one for each letter, so 112
    // are stored.
    EXPECT_EQ(account("用户名"_gbk).size(), 16u * chinese_user.size());
    // A new Login object has only the file to go by, so the name cannot come from the state of the
    // first one.
    EXPECT_EQ(Login(session_, SettingsFile(path_), &store_).remembered().user_name, chinese_user);

    const std::string second_token(32, 'f');
    ASSERT_TRUE(login.apply_answer(second_token, "other", ""));
    EXPECT_EQ(session_.token(), second_token);
    EXPECT_EQ(session_.user_name(), "other");
    EXPECT_EQ(login.remembered().user_name, "other");
    EXPECT_EQ(store_.kept["other"], "");
    // Passwords are kept by user name, so the second login leaves the entry of the first user
    // alone.
    EXPECT_EQ(store_.kept[chinese_user], "pw&=+%");
}

TEST_F(LoginTest, RefusalLeavesTheRememberedLoginInPlace) {
    Login login(session_, SettingsFile(path_), &store_);
    ASSERT_TRUE(login.apply_answer(kToken, "demo", "demo123"));
    // The filler of a scrambled name varies, so even a rewrite with the same user name would very
    // likely show as a difference in the bytes.
    const std::string before = raw_file();
    EXPECT_FALSE(login.apply_answer("密码错误"_gbk, "intruder", "x"));
    EXPECT_EQ(raw_file(), before);
    EXPECT_EQ(session_.user_name(), "demo");
    // The one save is that of the accepted login; the refused password never reached the store.
    EXPECT_EQ(store_.saves, 1);
}

TEST_F(LoginTest, PasswordFromAnOlderFileFillsTheBoxOnceAndIsBlankedAtTheNextLogin) {
    // Puts the older form of the file together by hand, with a scrambled password still in it.
    SettingsFile file(path_);
    file.write_value(settings_keys::account_section(), "用户名"_gbk, CredentialScrambler::scramble("demo"));
    file.write_value(settings_keys::account_section(), "密码"_gbk, CredentialScrambler::scramble("demo123"));

    Login login(session_, file, &store_);
    EXPECT_EQ(login.remembered().user_name, "demo");
    EXPECT_EQ(login.remembered().file_password, "demo123");

    // This login moves the password: afterwards the file's key is blank and the store has it.
    ASSERT_TRUE(login.apply_answer(kToken, "demo", "demo123"));
    EXPECT_EQ(account("密码"_gbk), "");
    EXPECT_EQ(login.remembered().file_password, "");
    EXPECT_EQ(store_.kept["demo"], "demo123");
}

TEST_F(LoginTest, LoginSucceedsWithoutCredentialStoreOrWritableFile) {
    // Made with false, this store keeps nothing but still counts what it is handed.
    FakePasswordStore unavailable(false);
    // The directory is never created, so the file cannot be opened for writing.
    const std::string unwritable = (dir_ / "missing-dir" / "quorvelconfig.ini").string();
    struct Case {
        const char* name;
        PasswordStore* store;
        std::string path;
    };
    const Case cases[] = {
        {"store fails", &unavailable, path_},
        {"no store", nullptr, path_},
        {"file cannot be written", &unavailable, unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts without the file, so that a user name remembered in the case before cannot stand
        // in for one that was not written.
        fs::remove(path_);
        SessionState session;
        Login login(session, SettingsFile(c.path), c.store);
        EXPECT_TRUE(login.apply_answer(kToken, "demo", "demo123"));
        EXPECT_EQ(session.token(), kToken);
        EXPECT_EQ(session.user_name(), "demo");
        // Where the store cannot keep the password, the file does not keep it instead; the
        // user name is remembered where the file can be written.
        const bool writable = c.path == path_;
        // Reads through a second Login object, as the next start of the client would, so only what
        // reached the disk counts.
        const RememberedLogin next = Login(session, SettingsFile(c.path), c.store).remembered();
        EXPECT_EQ(next.user_name, writable ? "demo" : "");
        EXPECT_EQ(next.file_password, "");
        if (writable) {
            EXPECT_EQ(account("密码"_gbk), "");
            EXPECT_EQ(raw_file().find("demo123"), std::string::npos);
        }
    }
    // The first and third case use this store and the second has none, which makes two saves.
    EXPECT_EQ(unavailable.saves, 2) << "the store is still handed the password; it keeps nothing";
    EXPECT_FALSE(fs::exists(unwritable));
}

// The first login puts the verification defaults in force; a file that has some of them keeps
// them byte for byte and gains only the missing ones.
TEST_F(LoginTest, LoginPutsTheMissingVerificationDefaultsInForce) {
    const std::string& section = settings_keys::verification_section();
    Login(session_, SettingsFile(path_), &store_).remember("demo", "demo123");
    const SettingsSnapshot fresh = SettingsFile(path_).load();
    for (const auto& [key, value] : settings_keys::verification_table())
        EXPECT_EQ(fresh.find_value(section, key), std::optional<std::string>(value)) << gbk_to_utf8(key);
    EXPECT_EQ(CredentialScrambler::unscramble(account("用户名"_gbk)), "demo");

    // Three keys set by hand, one with blanks around its equals sign and one without a value. A
    // key that is present but empty counts as set and must not receive the default.
    const std::string mine = "[验证设置]\r\n自动获取验证码=假\r\n获取验证码间隔时间 = 10\r\n关键字=\r\n"_gbk;
    {
        // The enclosing block closes the stream, and so writes out its buffer, before the login
        // reads the file.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << mine;
    }
    Login(session_, SettingsFile(path_), &store_).remember("demo", "demo123");
    const std::string raw = raw_file();
    EXPECT_EQ(raw.rfind(mine, 0), 0u) << "the keys that were there stay as they were";
    const SettingsSnapshot kept = SettingsFile(path_).load();
    EXPECT_EQ(kept.read_value(section, "自动获取验证码"_gbk), "假"_gbk);
    EXPECT_EQ(kept.read_value(section, "获取验证码间隔时间"_gbk), "10");
    EXPECT_EQ(kept.read_value(section, "关键字"_gbk), "");
    // These two keys are not in the text written above, so their values come from the defaults
    // that the login added.
    EXPECT_EQ(kept.read_value(section, "几位"_gbk), "4");
    EXPECT_EQ(kept.read_value(section, "自动复制手机号"_gbk), "真"_gbk);

    // A later login adds nothing more (the user name is scrambled afresh each time).
    Login(session_, SettingsFile(path_), &store_).remember("demo", "demo123");
    const std::string account_header = "[账号设置]"_gbk;
    // Only the part before the account section can be compared byte for byte. The sizes below
    // still agree, because the length of a scrambled name depends only on the length of the name.
    EXPECT_EQ(raw_file().substr(0, raw_file().find(account_header)), raw.substr(0, raw.find(account_header)));
    EXPECT_EQ(raw_file().size(), raw.size());
}

// An oversized settings file is set aside at the login; the login then works on a fresh
// default file and says what it did, once.
TEST_F(LoginTest, LoginSetsAnOversizedFileAside) {
    const std::string big = "[账号设置]\r\n用户名="_gbk + CredentialScrambler::scramble("demo") + "\r\n" +
                            std::string(SettingsFile::kOversizedBytes, '\n');
    {
        std::ofstream out(path_, std::ios::binary);
        out << big;
    }
    Login login(session_, SettingsFile(path_), &store_);
    EXPECT_EQ(login.remembered().user_name, "demo");
    const OversizedCheck first = login.remember("other", "pw").oversized;
    ASSERT_EQ(first.outcome, OversizedOutcome::set_aside);
    EXPECT_FALSE(oversized_notice(first).empty());
    std::ifstream aside(first.set_aside_as, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), big);

    const std::string raw = raw_file();
    EXPECT_EQ(raw.rfind(SettingsFile::default_content(), 0), 0u);
    EXPECT_LT(raw.size(), 1024u);
    EXPECT_EQ(login.remembered().user_name, "other");
    EXPECT_EQ(login.remember("other", "pw").oversized.outcome, OversizedOutcome::fine);
}

// Whatever the umask and whether or not the folder was there before, the settings file and
// its folder are the user's alone; a folder that holds the person's other files too is left
// as it is and the login says, once, that others can look into it.
TEST_F(LoginTest, TheSettingsFileAndItsFolderAreTheUsersAlone) {
    const auto mode_of = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const mode_t old_mask = ::umask(022);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    { std::ofstream(path_, std::ios::binary) << "[账号设置]\r\n"_gbk; }
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    EXPECT_TRUE(Login(session_, SettingsFile(path_), &store_).remember("demo", "pw").notice.empty());
    EXPECT_EQ(mode_of(path_), 0600u);
    EXPECT_EQ(mode_of(dir_), 0700u) << "it held nothing but the client's files";

    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    std::ofstream(shared / "notes.txt") << "the person's own";
    const std::string named = (shared / "my.ini").string();
    const RememberResult first = Login(session_, SettingsFile(named), &store_).remember("demo", "pw");
    EXPECT_NE(first.notice.gbk().find(shared.string()), std::string::npos) << gbk_to_utf8(first.notice.gbk());
    EXPECT_EQ(mode_of(shared), 0755u);
    EXPECT_EQ(mode_of(named), 0600u);
    EXPECT_TRUE(Login(session_, SettingsFile(named), &store_).remember("demo", "pw").notice.empty()) << "said once";
    ::umask(old_mask);
}

// A file named for the settings that holds lines of another kind (a copy of a system file)
// is never written; the login says why. Comments and blanks are settings lines.
TEST_F(LoginTest, ANamedFileOfAnotherKindIsNotWritten) {
    struct Case {
        const char* name;
        std::string content;
        bool written;
    };
    const Case cases[] = {
        {"a system text file", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n", false},
        {"settings with one stray line", "[a]\r\nk=1\r\nstray words\r\n", false},
        {"a half section line", "[a\r\nk=1\r\n", false},
        {"comments, blanks and sections", "; mine\r\n# also\r\n\r\n  \t\r\n [a] \r\nk=1\n", true},
        {"empty", "", true},
        {"an editor's byte-order mark first", "\xEF\xBB\xBF[a]\r\nk=1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.content; }
        const RememberResult result = Login(session_, SettingsFile(path_), &store_).remember("demo", "pw");
        EXPECT_EQ(raw_file() == c.content, !c.written);
        EXPECT_EQ(result.notice.gbk().find(path_) != std::string::npos, !c.written) << gbk_to_utf8(result.notice.gbk());
        if (!c.written) {
            EXPECT_EQ(CredentialScrambler::unscramble(account("用户名"_gbk)), "");
        }
    }
}

}  // namespace
}  // namespace quorvel
