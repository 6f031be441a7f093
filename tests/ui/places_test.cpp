// Where the client keeps its files, installed and portable: the settings file, the history and
// the cookies. This program lies in a folder of its own, so that marking it portable touches
// no other test program.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/application.h"
#include "client/history_place.h"
#include "files/program_directory.h"
#include "http/cookie_store.h"
#include "session/session_state.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty home folder and a program folder cleared of the files it may hold. SetUp
// points both XDG variables into home_ before a test creates its SettingsFile, because the
// expected paths are built from them. The environment and the cookie file name belong to the whole
// process, so TearDown puts both back.
class PlacesTest : public testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("quorvel"));  // as the entry names it
        // The process id keeps two runs at the same time apart; remove_all clears what an earlier
        // process with the same id left.
        home_ = fs::temp_directory_path() / ("quorvel_places_" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty text, so that
            // TearDown knows when to unset it.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        program_ = program_directory();
        ASSERT_FALSE(program_.empty());
        remove_program_files();
    }
    void TearDown() override {
        set_cookie_file("");
        remove_program_files();
        for (const auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        fs::remove_all(home_);
    }
    void remove_program_files() const {
        // fs::remove only returns false for a name that does not exist, so this serves both before
        // and after a test.
        for (const char* name : {"portable", "quorvelconfig.ini", kHistoryFileName, kCookieFileName})
            fs::remove(program_ / name);
    }
    // The cookie file the client names when it starts with `settings`.
    static std::string cookie_place(const SettingsFile& settings) {
        // The session comes first because the client is built on it. The name is read while the
        // client still lives.
        SessionState session;
        Application client(session, nullptr, settings, [] {});
        return cookie_file();
    }

    fs::path home_;
    fs::path program_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(PlacesTest, InstalledTheFilesLieInTheUsersFolders) {
    const SettingsFile settings;
    EXPECT_EQ(settings.path(), (home_ / "config/quorvel/quorvelconfig.ini").string());
    EXPECT_EQ(history_database_path(settings), (home_ / "data/quorvel/quorvelhistory.db").string());
    EXPECT_EQ(cookie_place(settings), (home_ / "config/quorvel/quorvelcookies.txt").string());
}

TEST_F(PlacesTest, PortableTheFilesLieBesideTheProgram) {
    // The marker must exist before SettingsFile is constructed. The temporary stream closes at the
    // end of this statement.
    std::ofstream(program_ / "portable").put('\n');
    const SettingsFile settings;
    EXPECT_EQ(settings.path(), (program_ / "quorvelconfig.ini").string());
    EXPECT_EQ(history_database_path(settings), (program_ / "quorvelhistory.db").string());
    EXPECT_EQ(cookie_place(settings), (program_ / "quorvelcookies.txt").string());
    EXPECT_FALSE(fs::exists(home_ / "data")) << "nothing in the user's data folder";
}

TEST_F(PlacesTest, ASettingsFileOfItsOwnKeepsItsOwnHistoryAndCookies) {
    // With a path given, the history and the cookies follow that file's folder, not the XDG
    // variables.
    const SettingsFile settings((home_ / "elsewhere/my.ini").string());
    EXPECT_EQ(history_database_path(settings), (home_ / "elsewhere/quorvelhistory.db").string());
    EXPECT_EQ(cookie_place(settings), (home_ / "elsewhere/quorvelcookies.txt").string());
}

}  // namespace
}  // namespace quorvel
