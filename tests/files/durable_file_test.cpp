#include "files/durable_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public test::TempFolderTest {
protected:
    std::string file(const char* name = "f") const { return (dir_ / name).string(); }
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(DurableFileTest, ReadTellsWhatIsAtThePath) {
    put(file(), "abc");
    ::chmod(file().c_str(), 0640);
    const FileRead ok = read_file(file(), 3);
    EXPECT_EQ(ok.state, ReadState::ok);
    EXPECT_EQ(ok.text, "abc");
    EXPECT_EQ(ok.mode, 0600u) << "others' rights taken on reading";
    EXPECT_EQ(mode_of(file()), 0600u);
    ASSERT_EQ(::symlink("/dev/zero", file("zero").c_str()), 0);

    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        ReadState state;
        FileError error;
    };
    fs::create_directory(dir_ / "d");
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    const Case cases[] = {
        {"nothing there", file("none"), 100, ReadState::missing, FileError::none},
        {"under a file", file() + "/x", 100, ReadState::missing, FileError::none},
        {"a directory", file("d"), 100, ReadState::failed, FileError::not_regular},
        {"a fifo does not block", file("fifo"), 100, ReadState::failed, FileError::not_regular},
        {"a device through the person's own link", file("zero"), 100, ReadState::failed, FileError::not_regular},
        {"one byte over the limit", file(), 2, ReadState::failed, FileError::too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRead r = read_file(c.path, c.limit);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.text, "");
    }
}

// Root may write any file, so read-only means the permission bits the person set.
TEST_F(DurableFileTest, AReadOnlyFileIsNotReplaced) {
    put(file(), "kept");
    ::chmod(file().c_str(), 0444);
    EXPECT_TRUE(is_read_only(file()));
    const FileResult r = replace_file(file(), "new");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, FileError::read_only);
    EXPECT_EQ(get(file()), "kept");
    EXPECT_EQ(mode_of(file()), 0444u);
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});

    ::chmod(file().c_str(), 0200);  // write-only is not read-only
    EXPECT_FALSE(is_read_only(file()));
    EXPECT_TRUE(replace_file(file(), "new"));
    EXPECT_EQ(mode_of(file()), 0200u);
    EXPECT_FALSE(is_read_only(file("none")));
}

TEST_F(DurableFileTest, ReplaceSaysWhyItFailed) {
    fs::create_directory(dir_ / "d");
    EXPECT_EQ(replace_file(file("d"), "x").error, FileError::not_regular);
    EXPECT_TRUE(fs::is_directory(dir_ / "d"));

    const FileResult nowhere = replace_file(file("missing") + "/f", "x");
    EXPECT_EQ(nowhere.error, FileError::create_failed);
    EXPECT_EQ(nowhere.system_error, ENOENT);

    // A new file is the user's alone whatever the umask; an old one loses others' rights.
    const mode_t old_mask = ::umask(022);
    EXPECT_TRUE(replace_file(file("new"), "x"));
    EXPECT_TRUE(create_file(file("made"), "y"));
    put(file("open"), "z");
    ::chmod(file("open").c_str(), 0664);
    EXPECT_TRUE(replace_file(file("open"), "w"));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(file("new")), 0600u);
    EXPECT_EQ(mode_of(file("made")), 0600u);
    EXPECT_EQ(mode_of(file("open")), 0600u);
    EXPECT_EQ(get(file("new")), "x");
}

// A link is followed only where nobody but the person could have made it: in a folder that is
// theirs and that nobody else may write in. A shared folder's link is never followed, whether
// it leads to the person's own file or to another.
TEST_F(DurableFileTest, ALinkIsFollowedOnlyInTheOwnFolder) {
    put(file("real"), "mine");
    ::chmod(file("real").c_str(), 0600);
    fs::create_directory(dir_ / "shared");
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 01777), 0);
    const std::string planted = (dir_ / "shared" / "f").string();
    fs::create_symlink(file("real"), planted);
    fs::create_symlink(file("real"), file("own"));

    const FileRead own = read_file(file("own"), 100);
    EXPECT_EQ(own.state, ReadState::ok);
    EXPECT_EQ(own.text, "mine");
    EXPECT_TRUE(replace_file(file("own"), "new"));
    EXPECT_TRUE(fs::is_symlink(file("own")));
    EXPECT_EQ(get(file("real")), "new");

    const FileRead shared = read_file(planted, 100);
    EXPECT_EQ(shared.state, ReadState::failed);
    EXPECT_EQ(shared.error, FileError::link);
    EXPECT_EQ(replace_file(planted, "through").error, FileError::link);
    EXPECT_EQ(get(file("real")), "new") << "nothing written through the planted link";
    EXPECT_TRUE(fs::is_symlink(planted));
    // Where the person chose the place (an export), a link of that name is replaced, not followed.
    EXPECT_TRUE(replace_file(planted, "export", 0600, Links::never));
    EXPECT_FALSE(fs::is_symlink(planted));
    EXPECT_EQ(get(planted), "export");
    EXPECT_EQ(mode_of(planted), 0600u);
    EXPECT_EQ(get(file("real")), "new");
}

// Another user's file is neither read nor replaced nor made private, wherever it lies (root
// may open any file, so the owner decides, not the permission bits).
TEST_F(DurableFileTest, AnotherUsersFileIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    put(file(), "theirs");
    ::chmod(file().c_str(), 0666);
    ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    fs::create_symlink(file(), file("link"));
    for (const std::string& path : {file(), file("link")}) {
        SCOPED_TRACE(path);
        const FileRead r = read_file(path, 100);
        EXPECT_EQ(r.state, ReadState::failed);
        EXPECT_EQ(r.error, FileError::foreign);
        EXPECT_EQ(replace_file(path, "mine").error, FileError::foreign);
    }
    EXPECT_EQ(keep_private(file()), FileError::foreign);
    EXPECT_EQ(get(file()), "theirs");
    EXPECT_EQ(mode_of(file()), 0666u);
}

TEST_F(DurableFileTest, CreateAndRenameNeverReplaceAnything) {
    put(file(), "first");
    EXPECT_EQ(create_file(file(), "second").error, FileError::exists);
    EXPECT_EQ(get(file()), "first");
    EXPECT_TRUE(create_file(file("g"), "made"));
    EXPECT_EQ(get(file("g")), "made");

    EXPECT_EQ(rename_new(file(), file("g")).error, FileError::exists);
    EXPECT_EQ(get(file()), "first");
    EXPECT_EQ(get(file("g")), "made");
    EXPECT_TRUE(rename_new(file(), file("h")));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(get(file("h")), "first");
    EXPECT_EQ(entries().size(), 2u);  // g and h, no temporary
}

// A file read or written piece by piece (the history's spool) is opened by the same rule:
// never through a link, never a FIFO (refused at once) or another user's file, private.
TEST_F(DurableFileTest, AFileOpenedPieceByPieceKeepsTheSameRule) {
    const mode_t old_mask = ::umask(022);
    put(file("open"), "x");
    ::chmod(file("open").c_str(), 0644);
    fs::create_symlink(file("open"), file("link"));
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        int flags;
        int error;  // 0: opened
    } cases[] = {
        {"the person's file, open to others", file("open"), O_RDWR, 0},
        {"a new file", file("new"), O_WRONLY | O_CREAT | O_APPEND, 0},
        {"a link, even the person's own", file("link"), O_RDWR, ELOOP},
        {"a FIFO for writing", file("fifo"), O_WRONLY | O_CREAT | O_APPEND, ENXIO},
        {"a FIFO for both", file("fifo"), O_RDWR, EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = open_kept_file(c.path, c.flags);
        if (c.error == 0) {
            EXPECT_GE(fd, 0);
            EXPECT_EQ(mode_of(c.path), 0600u);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
        if (fd >= 0) ::close(fd);
    }
    ::umask(old_mask);
    if (::geteuid() == 0) {
        put(file("theirs"), "y");
        ASSERT_EQ(::chown(file("theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(open_kept_file(file("theirs"), O_RDWR), -1);
        EXPECT_EQ(errno, EPERM);
    }
}

}  // namespace
}  // namespace quorvel
