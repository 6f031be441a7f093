#include "settings/settings_file.h"
#include "files/program_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"
#include "text/charset.h"

// Sanitizers reserve address space of their own and cannot run under a limit of it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// GCC announces a sanitizer by a macro, Clang through __has_feature. The call sits in a nested #if
// because a preprocessor without __has_feature could not parse it in the same condition as the
// defined() test.
#define QUORVEL_UNDER_SANITIZER 1
#endif
#endif
#ifndef QUORVEL_UNDER_SANITIZER
#define QUORVEL_UNDER_SANITIZER 0
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public test::TempFolderTest {
protected:
    // Names the file without creating it, so a test starts with nothing at the path until it puts
    // something there.
    std::string path() const { return (dir_ / "quorvelconfig.ini").string(); }
};

// The documented default block, one line per key in file order.
const std::vector<std::pair<std::string, std::string>>& default_pairs() {
    // Built once, so the returned reference stays valid. The order matters: tests match entry i
    // with entry i of verification_keys().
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
    // Checks the table above before it is used to judge the code.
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
    // An empty file counts as existing too and must not be filled with the defaults.
    for (const std::string& existing :
         {std::string(), "[账号设置]\r\n用户名=abc\r\n"_gbk, std::string("no line end")}) {
        put(path(), existing);
        file.create_default_file();
        EXPECT_EQ(get(path()), existing);
    }
    // A directory at the path must be neither replaced nor emptied; the file inside it shows that.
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
    // Empty for a missing section or key as well as for an empty value, since read_value() does
    // not tell them apart.
    std::string expected;
};

TEST_F(SettingsFileTest, ReadsAsTheProfileFunctionsDo) {
    const std::string sec = "验证设置"_gbk;
    const std::string key = "关键字"_gbk;
    // Some results are easy to get wrong. Quotes are removed only as a matching pair, so a lone
    // one stays. In first_section_wins, [A] is the same section as [a], yet its j=3 is not found
    // because the search ends with the first. In double_byte_bracket, 0x5D is the second byte of a
    // character and must not close the header, although alone it is a ']'.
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
    // At most 10239 bytes of a value come back; the rest is cut without an error.
    EXPECT_EQ(file.read_value("a", "k"), std::string(10239, 'x'));

    std::string wide;
    // 6000 characters of two bytes make 12000. A cut at 10239 would fall inside the 5120th
    // character, so the result stops after 5119 whole ones, at 10238 bytes.
    for (int i = 0; i < 6000; ++i) wide += "中"_gbk;
    put(path(), "[a]\r\nk=" + wide + "\r\n");
    EXPECT_EQ(file.read_value("a", "k"), wide.substr(0, 10238));
}

TEST_F(SettingsFileTest, NothingToReadGivesTheEmptyText) {
    EXPECT_EQ(SettingsFile(path()).read_value("a", "k"), "");
    // A directory can be found at the path but not read as a file; it must give the same empty
    // text as no file.
    fs::create_directory(path());
    EXPECT_EQ(SettingsFile(path()).read_value("a", "k"), "");
}

struct WriteCase {
    const char* name;
    // Tells a file that is absent from one that is empty; when false, before is not used.
    bool exists;
    std::string before;
    std::string section, key, value;
    std::string after;
};

TEST_F(SettingsFileTest, WritesChangeOnlyTheirOwnLine) {
    const std::string account = "[账号设置]\r\n用户名=abc\r\n密码=\r\n"_gbk;
    // The expected bytes fix where a line goes and what it keeps. A new key follows the section's
    // last key line, ahead of blank lines and comments, and ends in CR LF even among LF lines. If
    // the text before it has no line end, one is added first. A replacement keeps everything up to
    // the equals sign and drops the blanks around the old value: "  K = old  " becomes "  K =new".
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
             // Key and value are the same word here, so the search takes the whole pair; the word
             // alone would match the key first.
             const std::string from = "关键字=关键字"_gbk;
             return s.replace(s.find(from), from.size(), "关键字=码"_gbk);
         }()},
        {"caller_spaces_trimmed", false, "", " a ", " k ", "v", "[a]\r\nk=v\r\n"},
    };
    const SettingsFile file(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before, which would otherwise be there for the cases that
        // expect none.
        fs::remove(path());
        if (c.exists) put(path(), c.before);
        file.write_value(c.section, c.key, c.value);
        EXPECT_EQ(get(path()), c.after);
        EXPECT_EQ(file.read_value(c.section, c.key), c.value);
        // One entry means that no temporary file was left beside the settings file.
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(SettingsFileTest, SavingAllVerificationKeysKeepsTheAccountSection) {
    const std::string account = "[账号设置]\r\n用户名=Zx!q\r\n密码=\r\n"_gbk;
    // The default content has no final line end, so one is added here; without it the account
    // header would run on from the last value.
    put(path(), SettingsFile::default_content() + "\r\n" + account);
    const SettingsFile file(path());
    const auto keys = settings_keys::verification_keys();
    // Ten writes in a row, each with a value of its own, v0 to v9, so that one landing on another
    // key's line would show.
    for (std::size_t i = 0; i < keys.size(); ++i)
        file.write_value(settings_keys::verification_section(), keys[i], "v" + std::to_string(i));

    const std::string content = get(path());
    // The lines above change length and move the account section, so it is compared as the tail of
    // the file.
    EXPECT_EQ(content.substr(content.size() - account.size()), account);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(file.read_value(settings_keys::verification_section(), keys[i]), "v" + std::to_string(i));
    EXPECT_EQ(file.read_value(settings_keys::account_section(), settings_keys::user_name_key()), "Zx!q");
}

// A link the person made in their own folder leads to the file; the file becomes theirs alone.
TEST_F(SettingsFileTest, ReplacementIsPrivateAndFollowsTheOwnLink) {
    const fs::path real = dir_ / "real.ini";
    put(real, "[a]\r\nk=1\r\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, path());

    SettingsFile(path()).write_value("a", "k", "2");
    EXPECT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(get(real), "[a]\r\nk=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Where the file cannot be written, nothing at the path is harmed and no debris is left.
TEST_F(SettingsFileTest, FailedWritesLeaveThingsAsTheyWere) {
    // The path is a directory.
    fs::create_directory(path());
    // A file inside shows that the directory was not removed and made anew.
    put(fs::path(path()) / "inside", "x");
    SettingsFile(path()).write_value("a", "k", "v");
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_EQ(get(fs::path(path()) / "inside"), "x");
    EXPECT_EQ(entries().size(), 1u);

    // The directory does not exist.
    const fs::path nowhere = dir_ / "missing" / "quorvelconfig.ini";
    // Neither call may create the parent folder in order to succeed.
    SettingsFile(nowhere.string()).write_value("a", "k", "v");
    SettingsFile(nowhere.string()).create_default_file();
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// A file-size limit makes every write past 4 KiB fail, as a full disk would (and unlike a
// read-only mode, also for root). The old file must survive whole, with no temporary beside it.
TEST_F(SettingsFileTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    // The old file has 3023 bytes and fits under the limit of 4096. Putting 2000 bytes in place of
    // "old" would make 5020, so the write fails partway and not at its first byte.
    const std::string before = "[b]\r\nbig=" + std::string(3000, 'b') + "\r\n[a]\r\nk=old\r\n";
    put(path(), before);

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // code can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again, and later tests would run under it.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    SettingsFile(path()).write_value("a", "k", std::string(2000, 'n'));

    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Put back after the limit: in the other order, a write in between could still end the
    // process.
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(get(path()), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});
}

// A reader running beside a writer sees the old or the new file, never a part of one.
TEST_F(SettingsFileTest, ConcurrentReaderSeesWholeFiles) {
    const SettingsFile file(path());
    // The padding makes each write long, and k stands after it, so a file caught half written
    // would most likely lack the key or part of its value.
    const std::string padding = "[p]\r\npad=" + std::string(200000, 'p') + "\r\n";
    // 5000 bytes stay below the read limit of 10239, so a whole value comes back uncut and can be
    // compared directly.
    const std::string first(5000, 'a'), second(5000, 'b');
    put(path(), padding + "[a]\r\nk=" + first + "\r\n");

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string v = file.read_value("a", "k");
            // The file holds one of the two values from before the thread starts, so an empty
            // result counts as torn too.
            if (v != first && v != second) ++torn;
            ++reads;
        }
    });
    // Starts with second, as the file already holds first; every write therefore changes the
    // value.
    for (int i = 0; i < 60; ++i) file.write_value("a", "k", i % 2 ? first : second);
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Without a single read, the zero above would prove nothing.
    EXPECT_GT(reads, 0);
}

// A file the person made read-only stays as it is, and every write says it failed.
TEST_F(SettingsFileTest, ReadOnlyFileIsKeptAsItIs) {
    const std::string before = SettingsFile::default_content();
    put(path(), before);
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    const SettingsFile file(path());
    const std::string& section = settings_keys::verification_section();
    const std::string& keyword = settings_keys::verification_key(settings_keys::kKeyword);

    EXPECT_EQ(file.write_value(section, keyword, "码"_gbk).error, FileError::read_only);
    // Even a write that would change nothing: the save must not claim to have saved.
    EXPECT_EQ(file.write_value(section, keyword, "关键字"_gbk).error, FileError::read_only);
    EXPECT_EQ(file.write_value("new", "k", "v").error, FileError::read_only);
    EXPECT_EQ(get(path()), before);
    EXPECT_EQ(file.read_value(section, keyword), "关键字"_gbk);
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u) << "still read-only, and the person's alone";
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});

    // Through a link, the file it points to decides.
    fs::remove(path());
    const fs::path real = dir_ / "real.ini";
    put(real, before);
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    fs::create_symlink(real, path());
    EXPECT_EQ(file.write_value(section, keyword, "码"_gbk).error, FileError::read_only);
    EXPECT_EQ(get(real), before);
}

// The file of 32 MB of line feeds that took a minute and a gigabyte to read ten keys from:
// read, written and read again in a child whose address space leaves room for a few copies
// of the file and no more.
TEST_F(SettingsFileTest, HugeFileIsReadUnderAMemoryLimit) {
    {
        // The block around the stream closes it, so all bytes are in the file before it is read.
        std::ofstream out(path(), std::ios::binary);
        const std::string block(1 << 20, '\n');
        for (int i = 0; i < 32; ++i) out << block;
        // The section comes after 32 MiB of line feeds, so finding it means getting through all of
        // them.
        out << "[验证设置]\r\n几位=6\r\n"_gbk;
    }
    const SettingsFile file(path());
    // An address space limit covers a whole process, so it is set in a child and the other tests
    // keep their memory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !QUORVEL_UNDER_SANITIZER
        long pages = 0;
        // The first number in statm is the size of the whole address space in pages. Exit codes 3
        // and 4 tell a failed setup from wrong results, which give 1.
        if (std::ifstream statm("/proc/self/statm"); !(statm >> pages)) ::_exit(3);
        // The limit is what the child uses already plus 200 MiB, room for about six copies of the
        // 32 MiB file.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (200u << 20);
        const rlimit as{limit, limit};
        if (::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(4);
#endif
        const auto& keys = settings_keys::verification_keys();
        const std::string& section = settings_keys::verification_section();
        // Both ways of reading are tried under the limit: one loaded snapshot asked for every key,
        // and the file object asked directly.
        const SettingsSnapshot snapshot = file.load();
        int wrong = snapshot.state() == ReadState::ok ? 0 : 100;
        for (const auto& key : keys) {
            // The section holds a single key; the others must read as empty.
            const std::string expected = key == "几位"_gbk ? "6" : "";
            wrong += snapshot.read_value(section, key) != expected;
            wrong += file.read_value(section, key) != expected;
        }
        wrong += file.write_value(section, "关键字"_gbk, "码"_gbk) ? 0 : 10;
        wrong += file.read_value(section, "关键字"_gbk) != "码"_gbk;
        ::_exit(wrong == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked before the exit status, which has a meaning only after a normal exit. An uncaught
    // failed allocation would end the child by a signal, and the message names it.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Beyond the read limit a file is not read at all: it reads as empty and takes no memory.
TEST_F(SettingsFileTest, FileBeyondTheReadLimitReadsAsEmpty) {
    {
        std::ofstream out(path(), std::ios::binary);
        // The key stands at the very start, so a reader that took in just the first part of the
        // file would return "v" and fail the test.
        out << "[a]\r\nk=v\r\n";
    }
    fs::resize_file(path(), SettingsFile::kReadLimit + 1);  // sparse: costs no disk
    const SettingsFile file(path());
    EXPECT_EQ(file.load().state(), ReadState::failed);
    EXPECT_EQ(file.read_value("a", "k"), "");
    // Refusing matters here: a write that started from the empty text it read would replace the
    // whole file with a single key.
    EXPECT_EQ(file.write_value("a", "k", "w").error, FileError::too_large);
    EXPECT_EQ(fs::file_size(path()), SettingsFile::kReadLimit + 1);
}

// A file far larger than any the client writes is set aside, whole, under a time-stamped
// name, a fresh default takes its place, and the person is told once.
TEST_F(SettingsFileTest, OversizedFileIsSetAsideOnceForTheDefault) {
    const std::string account = "[账号设置]\r\n用户名=abc\r\n"_gbk;
    const std::string big = account + "[p]\r\npad=" + std::string(SettingsFile::kOversizedBytes, 'p') + "\r\n";
    put(path(), big);
    const SettingsFile file(path());

    const OversizedCheck first = file.set_aside_if_oversized();
    ASSERT_EQ(first.outcome, OversizedOutcome::set_aside);
    const std::string name = fs::path(first.set_aside_as).filename().string();
    EXPECT_EQ(fs::path(first.set_aside_as).parent_path(), dir_);
    const std::string prefix = "quorvelconfig.ini.oversized-";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    const std::string stamp = name.substr(prefix.size());
    ASSERT_EQ(stamp.size(), 15u) << name;  // YYYYMMDD-HHMMSS
    for (std::size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE(i == 8 ? stamp[i] == '-' : std::isdigit(static_cast<unsigned char>(stamp[i]))) << name;
    EXPECT_EQ(get(first.set_aside_as), big);
    EXPECT_EQ(get(path()), SettingsFile::default_content());
    EXPECT_NE(oversized_notice(first).gbk().find(name), std::string::npos);

    // Told once: the fresh file is of a sensible size.
    const OversizedCheck second = file.set_aside_if_oversized();
    EXPECT_EQ(second.outcome, OversizedOutcome::fine);
    EXPECT_TRUE(oversized_notice(second).empty());
    EXPECT_EQ(entries().size(), 2u);

    // Grown again within the same second: set aside under a name of its own, never over the
    // first; and only the newest is kept.
    put(path(), big + "x=1");
    const OversizedCheck third = file.set_aside_if_oversized();
    ASSERT_EQ(third.outcome, OversizedOutcome::set_aside);
    EXPECT_NE(third.set_aside_as, first.set_aside_as);
    EXPECT_EQ(get(third.set_aside_as), big + "x=1");
    EXPECT_EQ(get(path()), SettingsFile::default_content());
    EXPECT_EQ(entries().size(), 2u);
}

// Files set aside at earlier logins go when a new one is; what the client did not make stays.
TEST_F(SettingsFileTest, OnlyTheNewestSetAsideFileIsKept) {
    const std::string earlier[] = {"quorvelconfig.ini.oversized-20240101-000000",
                                   "quorvelconfig.ini.oversized-20240102-120000-2"};
    const std::string others[] = {
        "quorvelconfig.ini.oversized-notes",                // not a name the client gives
        "quorvelconfig.ini.oversized-20240101-0000",        // nor this
        "quorvelconfig.ini.oversized-20240101-000000.bak",  // a copy the person made
        "other.ini.oversized-20240101-000000",              // another file's
        "quorvelconfig.ini.damaged-20240101-000000",
    };
    for (const std::string& name : earlier) put((dir_ / name).string(), "old");
    for (const std::string& name : others) put((dir_ / name).string(), "keep");
    // A link of that name is not a file the client made; it stays, and so does its target.
    fs::create_symlink(dir_ / others[0], dir_ / "quorvelconfig.ini.oversized-20240103-000000");
    // So is a file of that name that another user owns (root may give it away; others cannot).
    const fs::path theirs = dir_ / "quorvelconfig.ini.oversized-20240104-000000";
    put(theirs.string(), "theirs");
    const bool given_away = ::chown(theirs.c_str(), 65534, 65534) == 0;

    put(path(), std::string(SettingsFile::kOversizedBytes + 1, '\n'));
    const OversizedCheck check = SettingsFile(path()).set_aside_if_oversized();
    ASSERT_EQ(check.outcome, OversizedOutcome::set_aside);
    for (const std::string& name : earlier) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const std::string& name : others) EXPECT_EQ(get((dir_ / name).string()), "keep") << name;
    EXPECT_TRUE(fs::is_symlink(dir_ / "quorvelconfig.ini.oversized-20240103-000000"));
    if (given_away) {
        EXPECT_EQ(get(theirs.string()), "theirs");
    }
    EXPECT_EQ(get(check.set_aside_as).size(), SettingsFile::kOversizedBytes + 1);
    EXPECT_EQ(entries().size(), 1u + std::size(others) + 2u + (given_away ? 1u : 0u))
        << "the new file, the others, the link, another user's file, the set-aside";
}

TEST_F(SettingsFileTest, OneMebibyteIsKeptAndOneByteMoreIsSetAside) {
    const SettingsFile file(path());
    // The smaller size has to come first. The larger one leaves a set-aside file in the folder,
    // and the count of one entry would then fail for the smaller.
    for (const std::size_t size : {1'048'576u, 1'048'577u}) {
        SCOPED_TRACE(size);
        // The two lines take 10 bytes, so with size - 10 line feeds the file has exactly the size
        // wanted.
        const std::string content = "[a]\r\nk=v\r\n" + std::string(size - 10, '\n');
        put(path(), content);
        const bool kept = size == 1'048'576;
        EXPECT_EQ(file.set_aside_if_oversized().outcome, kept ? OversizedOutcome::fine : OversizedOutcome::set_aside);
        // After a set-aside the default file is in place, and it has no section "a", so the key
        // reads as empty.
        EXPECT_EQ(file.read_value("a", "k"), kept ? "v" : "");
        EXPECT_EQ(entries().size(), kept ? 1u : 2u);
    }
}

TEST_F(SettingsFileTest, OversizedCheckLeavesOtherFilesAlone) {
    const SettingsFile file(path());
    EXPECT_EQ(file.set_aside_if_oversized().outcome, OversizedOutcome::fine);  // no file
    // The check does not create a default for an absent file; that is left to
    // create_default_file().
    EXPECT_FALSE(fs::exists(path()));

    const std::string at_limit(SettingsFile::kOversizedBytes, '\n');
    put(path(), at_limit);
    EXPECT_EQ(file.set_aside_if_oversized().outcome, OversizedOutcome::fine);
    EXPECT_EQ(get(path()), at_limit);

    // Read-only: the person keeps it; it is still read.
    const std::string big = "[a]\r\nk=v\r\n" + at_limit;
    // Ten bytes over the limit, so only the read-only mode keeps it from being set aside.
    put(path(), big);
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    const OversizedCheck kept = file.set_aside_if_oversized();
    // The outcome is neither fine nor set_aside, and result.error carries the reason.
    EXPECT_EQ(kept.outcome, OversizedOutcome::kept);
    EXPECT_EQ(kept.result.error, FileError::read_only);
    EXPECT_TRUE(oversized_notice(kept).empty());
    EXPECT_EQ(get(path()), big);
    // Oversized is not unreadable: the limit for setting aside is far below kReadLimit.
    EXPECT_EQ(file.read_value("a", "k"), "v");
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});
}

TEST_F(SettingsFileTest, MissingVerificationKeysGainTheirDefaults) {
    const SettingsFile file(path());
    const std::string& section = settings_keys::verification_section();

    // No file: all ten, with their defaults.
    ASSERT_TRUE(file.add_missing_defaults());
    for (std::size_t i = 0; i < default_pairs().size(); ++i)
        EXPECT_EQ(file.read_value(section, default_pairs()[i].first), default_pairs()[i].second) << i;

    // Keys already there keep their bytes, whatever they hold (an empty value is a value).
    const std::string before =
        "[账号设置]\r\n用户名=abc\r\n[验证设置]\r\n ; mine\r\n几位 = 9 \r\n关键字=\r\n"
        "自动获取验证码=no\r\n[x]\r\ny=1"_gbk;
    // The three keys present are a value with blanks around it, an empty value and a word that is
    // not one of the usual two; none may be normalised.
    put(path(), before);
    ASSERT_TRUE(file.add_missing_defaults());
    const std::string after = get(path());
    const std::string kept_head =
        "[账号设置]\r\n用户名=abc\r\n[验证设置]\r\n ; mine\r\n几位 = 9 \r\n关键字=\r\n"
        "自动获取验证码=no\r\n"_gbk;
    EXPECT_EQ(after.rfind(kept_head, 0), 0u) << "the lines that were there stay first, byte for byte";
    // The section that follows keeps its bytes, down to its last line without a line end, so the
    // new lines went in before it.
    EXPECT_EQ(after.substr(after.size() - 8), "[x]\r\ny=1");
    EXPECT_EQ(file.read_value(section, "几位"_gbk), "9");
    EXPECT_EQ(file.read_value(section, "关键字"_gbk), "");
    EXPECT_EQ(file.read_value(section, "自动获取验证码"_gbk), "no");
    for (const auto& [key, value] : default_pairs()) {
        // These three hold the person's own values, checked above.
        if (key == "几位"_gbk || key == "关键字"_gbk || key == "自动获取验证码"_gbk) continue;
        EXPECT_EQ(file.read_value(section, key), value) << gbk_to_utf8(key);
    }
    // Only the seven missing lines were added.
    std::size_t added = after.size() - before.size();
    // Takes the length of each missing line, key, equals sign, value and CR LF, from the growth of
    // the file. The result is 0 only if the sizes match exactly; too little growth wraps round to
    // a huge number. The second search, with a blank before the equals sign, is needed for the 几位
    // line.
    for (const auto& [key, value] : default_pairs())
        if (before.find("\n" + key + "=") == std::string::npos && before.find("\n" + key + " =") == std::string::npos)
            added -= key.size() + 1 + value.size() + 2;
    EXPECT_EQ(added, 0u);

    // All present: nothing is written.
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    // True although the file is read-only, because nothing is missing. write_value() differs: it
    // reports read_only even for a value that is already there.
    EXPECT_TRUE(file.add_missing_defaults());
    EXPECT_EQ(get(path()), after);
}

// The test programs are not portable (nothing marks their folder), so the file lives in the
// user's configuration folder, which its first use makes.
class SettingsFileHomeTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        // Comes first because dir_, used for the variable below, belongs to the base class.
        TempFolderTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
        if (old) saved_ = old;
        had_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    // Puts the variable back before the base class finishes, so later tests do not see a path
    // inside this test's folder.
    void TearDown() override {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        TempFolderTest::TearDown();
    }
    std::string saved_;
    // Tells a variable that was not set from one set to an empty text: the first has to be unset
    // again, not set to "".
    bool had_ = false;
};

TEST_F(SettingsFileHomeTest, LivesInTheUsersConfigurationFolderWhenNotPortable) {
    // Everything below depends on this. In portable mode the file would lie beside the test
    // program, and the test would write there.
    ASSERT_FALSE(file_home().portable) << "the test program's folder holds quorvelconfig.ini or 'portable'";
    const fs::path folder = dir_ / "config" / "quorvel";
    // Made without a path, so it takes the place worked out from XDG_CONFIG_HOME, which SetUp has
    // already redirected.
    const SettingsFile file;
    EXPECT_EQ(file.path(), (folder / "quorvelconfig.ini").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The folder is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder exists by now, but the file in it is made only by a write or by
    // create_default_file().
    EXPECT_EQ(file.load().state(), ReadState::missing);

    // The first file there has the same bytes as anywhere else.
    ASSERT_TRUE(file.create_default_file());
    EXPECT_EQ(get(folder / "quorvelconfig.ini"), SettingsFile::default_content());
    EXPECT_EQ(get(folder / "quorvelconfig.ini").size(), 178u);
    ASSERT_TRUE(file.write_value("账号设置"_gbk, "用户名"_gbk, "x"));
    // A second object, given the full path, must find what the first one wrote, which shows that
    // both mean the same file.
    EXPECT_EQ(SettingsFile((folder / "quorvelconfig.ini").string()).read_value("账号设置"_gbk, "用户名"_gbk), "x");
}

TEST_F(SettingsFileHomeTest, AFolderThatCannotBeMadeFailsTheWriteAndLeavesNothing) {
    // With a plain file named config, no folder can be made beneath it.
    put(dir_ / "config", "a file where the folder should be");
    const SettingsFile file;
    // A read cannot report the failure and gives the empty text; the two writes below must return
    // a result that tests false.
    EXPECT_EQ(file.read_value("验证设置"_gbk, "几位"_gbk), "");
    EXPECT_FALSE(file.write_value("验证设置"_gbk, "几位"_gbk, "6"));
    EXPECT_FALSE(file.create_default_file());
    EXPECT_EQ(get(dir_ / "config"), "a file where the folder should be");
}

}  // namespace
}  // namespace quorvel
