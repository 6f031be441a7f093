#include "files/program_directory.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(ProgramDirectory, HoldsTheRunningProgram) {
    const std::string dir = program_directory();
    ASSERT_FALSE(dir.empty());
    bool holds_this_program = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        holds_this_program = holds_this_program || fs::equivalent(e.path(), "/proc/self/exe", ec);
    }
    EXPECT_TRUE(holds_this_program);
}

TEST(UserConfigDirectory, FollowsTheXdgRules) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string from_database = std::string(entry->pw_dir) + "/.config/quorvel";
    struct Case {
        const char* what;
        const char* xdg_config_home;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME wins", "/x/config", "/home/a", "/x/config/quorvel"},
        {"a trailing slash", "/x/config/", "/home/a", "/x/config/quorvel"},
        {"a relative XDG_CONFIG_HOME is ignored", "config", "/home/a", "/home/a/.config/quorvel"},
        {"an empty XDG_CONFIG_HOME is ignored", "", "/home/a", "/home/a/.config/quorvel"},
        {"no XDG_CONFIG_HOME", nullptr, "/home/a/", "/home/a/.config/quorvel"},
        {"HOME at the root", nullptr, "/", "/.config/quorvel"},
        {"no HOME: the password database", nullptr, nullptr, from_database},
        {"a relative HOME: the password database", nullptr, "home", from_database},
    };
    for (const auto& c : cases) EXPECT_EQ(user_config_directory(c.xdg_config_home, c.home), c.expected) << c.what;
    // The data folder by the same rules.
    EXPECT_EQ(user_data_directory("/x/data/", "/home/a"), "/x/data/quorvel");
    EXPECT_EQ(user_data_directory("data", "/home/a"), "/home/a/.local/share/quorvel");
    EXPECT_EQ(user_data_directory(nullptr, "home"), std::string(entry->pw_dir) + "/.local/share/quorvel");
}

class FileHomeTest : public test::TempFolderTest {
protected:
    std::string program() const { return (dir_ / "bin").string(); }
    std::string config() const { return (dir_ / "config" / "quorvel").string(); }
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir_ / "bin");
    }
};

TEST_F(FileHomeTest, PortableOnlyWhereTheProgramFolderHoldsItsFileOrTheMarker) {
    struct Case {
        const char* what;
        const char* file;   // put into the program folder
        bool as_directory;  // ...as a folder instead of a file
        bool portable;
    };
    const Case cases[] = {
        {"an empty program folder", nullptr, false, false},
        {"quorvelconfig.ini beside the executable", "quorvelconfig.ini", false, true},
        {"a file named portable", "portable", false, true},
        {"a folder named portable is no marker", "portable", true, false},
        {"a folder named quorvelconfig.ini is no settings file", "quorvelconfig.ini", true, false},
        {"another file", "quorvel.conf", false, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(program());
        fs::create_directories(program());
        if (c.file && c.as_directory) fs::create_directories(fs::path(program()) / c.file);
        if (c.file && !c.as_directory) put(fs::path(program()) / c.file, "");
        const FileHome home = file_home(program(), config());
        EXPECT_EQ(home.portable, c.portable) << c.what;
        EXPECT_EQ(home.directory, c.portable ? program() : config()) << c.what;
    }
    // Nothing was made by looking.
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_EQ(file_home("", config()).directory, config());
}

// What file_home tells nobody (uid and gid 65534), asked in a child process; nullopt when the
// child could not become nobody or failed.
std::optional<FileHome> file_home_as_nobody(const std::string& program, const std::string& config) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const FileHome home = file_home(program, config);
        const std::string said = (home.portable ? "1" : "0") + home.directory;
        const bool written = ::write(pipe_fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_fds[1]);
    if (child < 0) {
        ::close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.empty())
        return std::nullopt;
    return FileHome{said[0] == '1', said.substr(1)};
}

TEST_F(FileHomeTest, AProgramFolderThatCannotBeWrittenIsNotPortable) {
    put(fs::path(program()) / "quorvelconfig.ini", "");
    ASSERT_EQ(::chmod(program().c_str(), 0555), 0);
    // Root may write to any folder: there the rule is looked at by a user who may not.
    std::optional<FileHome> home;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // nobody may go in and look, not write
        home = file_home_as_nobody(program(), config());
    } else {
        home = file_home(program(), config());
    }
    ::chmod(program().c_str(), 0755);
    ASSERT_TRUE(home.has_value());
    EXPECT_FALSE(home->portable);
    EXPECT_EQ(home->directory, config());
    // The same folder, writable, is portable to the same user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(program().c_str(), 65534, 65534), 0);
        home = file_home_as_nobody(program(), config());
        ASSERT_TRUE(home.has_value());
        EXPECT_TRUE(home->portable);
    }
}

TEST_F(FileHomeTest, MakesTheConfigurationFolderPrivate) {
    const fs::path deep = dir_ / "a" / "b" / "quorvel";
    ASSERT_TRUE(make_private_directories(deep.string()));
    for (const fs::path& made : {dir_ / "a", dir_ / "a" / "b", deep}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 0077, 0u) << made;
    }
    EXPECT_TRUE(make_private_directories(deep.string() + "/"));  // already there
    // A folder that exists keeps its permissions.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    EXPECT_TRUE(make_private_directories(dir_.string()));
    struct stat st {};
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // A file in the way, or a relative path, makes nothing.
    put(dir_ / "file", "x");
    EXPECT_FALSE(make_private_directories((dir_ / "file" / "quorvel").string()));
    EXPECT_FALSE(make_private_directories("relative/quorvel"));
    EXPECT_FALSE(make_private_directories(""));
}

}  // namespace
}  // namespace quorvel
