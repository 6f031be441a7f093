#include "files/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
    EXPECT_EQ(ok.mode, 0640u);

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

    // A new file gets 0666 less the umask.
    const mode_t old_mask = ::umask(027);
    EXPECT_TRUE(replace_file(file("new"), "x"));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(file("new")), 0640u);
    EXPECT_EQ(get(file("new")), "x");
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

}  // namespace
}  // namespace quorvel
