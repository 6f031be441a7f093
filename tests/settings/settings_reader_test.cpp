#include "settings/settings_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <sys/stat.h>

#include "support/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class SettingsReaderTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        path_ = (dir_ / "quorvelconfig.ini").string();
    }

    // Overwrites the file's bytes in place: same inode, as an editor that does not rename.
    void edit_in_place(const std::string& bytes) const {
        std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A clock far ahead of the file's times: the file has long been still.
    static timespec later() {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec += 60;
        return now;
    }

    std::string path_;
};

TEST_F(SettingsReaderTest, OneLoadServesEveryReadWhileTheFileStaysTheSame) {
    std::ofstream(path_, std::ios::binary) << "[a]\r\nk=1\r\nj=2\r\n";
    // Private already: a load makes a file others may read private, which is a change.
    ::chmod(path_.c_str(), 0600);
    const SettingsReader reader(SettingsFile(path_), later);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(reader.read_value("a", "k"), "1");
        EXPECT_EQ(reader.read_value("a", "j"), "2");
    }
    EXPECT_EQ(reader.loads(), 1u);

    // Every write of the client renames a new file into place: seen at the next read.
    SettingsFile(path_).write_value("a", "k", "3");
    EXPECT_EQ(reader.read_value("a", "k"), "3");
    EXPECT_EQ(reader.loads(), 2u);
    // Copies share the load.
    const SettingsReader copy = reader;
    EXPECT_EQ(copy.read_value("a", "j"), "2");
    EXPECT_EQ(reader.loads(), 2u);

    // An edit in place that changes the size is seen as well.
    edit_in_place("[a]\r\nk=4\r\nj=2\r\n; a longer file\r\n");
    EXPECT_EQ(reader.read_value("a", "k"), "4");
    fs::remove(path_);
    EXPECT_EQ(reader.read_value("a", "k"), "");
}

// Two edits within one step of the file clock leave the file's times alone; a file that
// changed moments ago is read again at every read, so the second edit is never missed.
TEST_F(SettingsReaderTest, AFreshlyChangedFileIsReadAgainEachTime) {
    std::ofstream(path_, std::ios::binary) << "[a]\r\nk=1\r\n";
    const SettingsReader reader{SettingsFile(path_)};
    EXPECT_EQ(reader.read_value("a", "k"), "1");
    edit_in_place("[a]\r\nk=2\r\n");  // same size, same inode
    EXPECT_EQ(reader.read_value("a", "k"), "2");
    edit_in_place("[a]\r\nk=3\r\n");
    EXPECT_EQ(reader.read_value("a", "k"), "3");
    EXPECT_EQ(reader.loads(), 3u);
}

// The file clock's step is two seconds: a load two seconds after the last change may have
// missed an edit within that step and is not trusted; three seconds after, it is.
TEST_F(SettingsReaderTest, ALoadIsTrustedOnlyMoreThanTwoSecondsAfterTheLastChange) {
    std::ofstream(path_, std::ios::binary) << "[a]\r\nk=1\r\n";
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    const std::time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    for (const auto& [after, loads] : {std::pair{2, 3u}, std::pair{3, 1u}}) {
        SCOPED_TRACE(after);
        const SettingsReader reader(SettingsFile(path_), [&] { return timespec{changed + after, 0}; });
        for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.read_value("a", "k"), "1");
        EXPECT_EQ(reader.loads(), loads);
    }
}

TEST_F(SettingsReaderTest, NothingToReadGivesTheEmptyText) {
    const SettingsReader reader(SettingsFile(path_), later);
    EXPECT_EQ(reader.read_value("a", "k"), "");
    fs::create_directory(path_);
    EXPECT_EQ(reader.read_value("a", "k"), "");
    fs::remove(path_);
    std::ofstream(path_, std::ios::binary) << "[a]\r\nk=1\r\n";
    EXPECT_EQ(reader.read_value("a", "k"), "1");
    EXPECT_EQ(SettingsReader(SettingsFile("")).read_value("a", "k"), "");
}

}  // namespace
}  // namespace quorvel
