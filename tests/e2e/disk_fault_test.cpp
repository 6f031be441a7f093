// The windows with a settings file that cannot be read or written as usual: the client still
// starts, logs in and works, and never leaves the file cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "account/login.h"
#include "http/endpoints.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "support/fault_support.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "ui/gbk_qstring.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings_window.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What lies at a path, to compare before and after: a file's bytes, a directory's listing
// with its files' bytes, or nothing.
std::string snapshot(const fs::path& path) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) return "file:" + read_bytes(path);
    if (fs::is_directory(path, error)) {
        std::string out = "dir:";
        for (const auto& entry : fs::directory_iterator(path))
            out += entry.path().filename().string() + "=" +
                   (entry.is_regular_file() ? read_bytes(entry.path()) : "<dir>") + ";";
        return out;
    }
    return "none";
}

// A settings file that remembers "demo", then lines of padding until it holds `size` bytes.
void write_padded_settings(const fs::path& path, std::streamoff size) {
    write_bytes(path, "");
    SessionState scratch;
    Login(scratch, SettingsFile(path.string()), nullptr).remember("demo", "");
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "[padding]\r\n";
    for (int i = 0; out.tellp() < size; ++i) out << "line" << i << "=" << std::string(100, 'p') << "\r\n";
}

// Files a write left behind beside the settings file.
int temporary_files(const fs::path& dir) {
    int n = 0;
    std::error_code error;
    if (!fs::is_directory(dir, error)) return 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++n;
    return n;
}

class DiskFaultTest : public test::WindowTest {
protected:
    static void SetUpTestSuite() { sim_ = new test::SimProcess({"--code-delay-ms", "-1"}); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
    }
    void TearDown() override {
        message_box::take_shown();
        WindowTest::TearDown();
    }

    // The whole road on one settings file: LoginWindow (returns what it pre-filled), the
    // login, MainWindow with its catalogue, SettingsWindow saving a keyword. Returns the
    // boxes the save showed.
    QStringList walk(const std::string& path, QString* prefilled) {
        SessionState session;
        bool logged_in = false;
        QPointer<LoginWindow> login = new LoginWindow(
            session, workers_, nullptr, [&](const QString&) { logged_in = true; }, SettingsFile(path));
        login->show();
        *prefilled = login->编辑框1->text();
        login->编辑框1->setText(QStringLiteral("demo"));
        login->编辑框2->setText(QStringLiteral("demo123"));
        QTest::mouseClick(login->按钮2, Qt::LeftButton);
        EXPECT_TRUE(test::wait_until([&] { return logged_in; }, 10000))
            << message_box::take_shown().join('|').toStdString();
        delete login.data();
        if (!logged_in) return {};

        MainWindow window(session, workers_, SettingsFile(path));
        QSignalSpy loaded(&window, &MainWindow::catalogue_applied);
        window.show();
        EXPECT_TRUE(loaded.wait(10000));
        EXPECT_GT(loaded.isEmpty() ? 0 : loaded.first().first().toInt(), 0);
        EXPECT_GT(window.findChild<QComboBox*>(QStringLiteral("组合框1"))->count(), 0);

        SettingsWindow settings(&window, SettingsFile(path));
        settings.show();
        settings.编辑框3->setText(QStringLiteral("验证码"));
        before_save_ = message_box::take_shown();
        QTest::mouseClick(settings.按钮1, Qt::LeftButton);
        return message_box::take_shown();
    }

    static test::SimProcess* sim_;
    QStringList before_save_;  // the boxes of the last walk's login and main window
};

test::SimProcess* DiskFaultTest::sim_ = nullptr;

TEST_F(DiskFaultTest, UnwritableSettingsPlacesLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<fs::path()> prepare;  // returns the settings path
        rlim_t size_limit;                  // 0: none
    };
    const Case cases[] = {
        {"a directory at the path",
         [&] {
             fs::create_directories(dir_ / "quorvelconfig.ini");
             write_bytes(dir_ / "quorvelconfig.ini" / "inside", "kept");
             return dir_ / "quorvelconfig.ini";
         },
         0},
        {"under a directory that does not exist", [&] { return dir_ / "missing" / "quorvelconfig.ini"; }, 0},
        {"in a directory that takes no new file (procfs)", [] { return fs::path("/proc/quorvelconfig.ini"); }, 0},
        {"a full disk (file size limit) under a good file",
         [&] {
             const fs::path path = dir_ / "full" / "quorvelconfig.ini";
             fs::create_directories(path.parent_path());
             write_bytes(path, SettingsFile::default_content() + "\r\n");
             Login(*std::make_unique<SessionState>(), SettingsFile(path.string()), nullptr).remember("demo", "");
             return path;
         },
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.prepare();
        const std::string before = snapshot(path);
        // procfs lists the running processes: its listing is no witness.
        const bool watch_parent = path.parent_path() != "/proc";
        const std::string parent_before = watch_parent ? snapshot(path.parent_path()) : "";
        QString prefilled;
        QStringList shown;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.size_limit) {
                limit = std::make_unique<FileSizeLimit>(c.size_limit);
                ASSERT_TRUE(limit->active());
            }
            shown = walk(path.string(), &prefilled);
        }
        EXPECT_EQ(prefilled, c.size_limit ? QStringLiteral("demo") : QString());
        EXPECT_EQ(shown, QStringList{QStringLiteral("保存失败")}) << shown.join('|').toStdString();
        EXPECT_EQ(snapshot(path), before) << "nothing written, nothing cut";
        if (watch_parent) {
            EXPECT_EQ(snapshot(path.parent_path()), parent_before);
        }
        EXPECT_EQ(temporary_files(path.parent_path()), 0);
    }
}

// A named file of random bytes is not a settings file: the login says so and nothing is
// written to it. A settings file of nearly 1 MB keeps its bytes while the client writes its keys.
TEST_F(DiskFaultTest, GarbageIsNeverWrittenAndAHugeFileKeepsItsBytes) {
    std::mt19937 random(8);
    std::string garbage(64 * 1024, '\0');
    for (char& b : garbage) b = static_cast<char>(random() & 0xFF);

    // Nearly the size beyond which a file is set aside.
    const fs::path big = dir_ / "big.ini";
    write_padded_settings(big, static_cast<std::streamoff>(SettingsFile::kOversizedBytes) - 200);
    ASSERT_LE(fs::file_size(big), SettingsFile::kOversizedBytes);
    SessionState scratch;

    write_bytes(dir_ / "garbage.ini", garbage);
    {
        SCOPED_TRACE("64 KB of random bytes");
        const fs::path path = dir_ / "garbage.ini";
        QString prefilled;
        EXPECT_EQ(walk(path.string(), &prefilled), QStringList{QStringLiteral("保存失败")});
        EXPECT_EQ(prefilled, QString());
        ASSERT_EQ(before_save_.size(), 1);
        EXPECT_TRUE(before_save_.front().contains(QString::fromStdString(path.string()))) << "the login says why";
        EXPECT_EQ(read_bytes(path), garbage);
        EXPECT_EQ(temporary_files(dir_), 0);
    }
    {
        SCOPED_TRACE("a file of nearly 1 MB");
        const std::string before = read_bytes(big);
        QString prefilled;
        EXPECT_EQ(walk(big.string(), &prefilled), QStringList{QStringLiteral("保存成功")});
        EXPECT_EQ(prefilled, QStringLiteral("demo"));
        const std::string after = read_bytes(big);
        ASSERT_GE(after.size(), before.size());
        const std::size_t from = before.find("[padding]");
        ASSERT_NE(from, std::string::npos);
        EXPECT_NE(after.find(std::string_view(before).substr(from)), std::string::npos) << "the old bytes stay whole";
        const SettingsFile file(big.string());
        EXPECT_EQ(file.read_value(settings_keys::verification_section(),
                                  settings_keys::verification_key(settings_keys::kKeyword)),
                  to_gbk(QStringLiteral("验证码")));
        EXPECT_EQ(Login(scratch, file, nullptr).remembered().user_name, "demo");
        EXPECT_EQ(temporary_files(dir_), 0);
    }
}

// A file far larger than any the client writes (10 MB) is set aside whole at the login; the
// client goes on with a fresh default file and never loses the old bytes.
TEST_F(DiskFaultTest, OversizedFileIsSetAsideAtTheLogin) {
    const fs::path path = dir_ / "quorvelconfig.ini";
    write_padded_settings(path, 10 * 1024 * 1024);
    SessionState scratch;
    const std::string before = read_bytes(path);

    QString prefilled;
    const QStringList shown = walk(path.string(), &prefilled);
    EXPECT_EQ(prefilled, QStringLiteral("demo")) << "read from the oversized file before the login";
    EXPECT_EQ(shown, QStringList{QStringLiteral("保存成功")});
    // The person is told once, at that login, where the old file went.
    ASSERT_EQ(before_save_.size(), 1) << before_save_.join('|').toStdString();
    EXPECT_TRUE(before_save_.front().startsWith(QStringLiteral("设置文件过大，已另存为 quorvelconfig.ini.oversized-")))
        << before_save_.front().toStdString();

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().filename().string().rfind("quorvelconfig.ini.oversized-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_bytes(aside.front()), before) << "the old file is kept whole";

    const SettingsFile file(path.string());
    EXPECT_LT(fs::file_size(path), 4096u);
    EXPECT_EQ(file.read_value(settings_keys::verification_section(),
                              settings_keys::verification_key(settings_keys::kKeyword)),
              to_gbk(QStringLiteral("验证码")));
    EXPECT_EQ(file.read_value(settings_keys::verification_section(),
                              settings_keys::verification_key(settings_keys::kCodeLength)),
              settings_keys::verification_default(settings_keys::kCodeLength));
    EXPECT_EQ(Login(scratch, file, nullptr).remembered().user_name, "demo");
    EXPECT_EQ(temporary_files(dir_), 0);

    // The next login finds an ordinary file: nothing more to tell.
    EXPECT_EQ(walk(path.string(), &prefilled), QStringList{QStringLiteral("保存成功")});
    EXPECT_TRUE(before_save_.isEmpty()) << before_save_.join('|').toStdString();
}

}  // namespace
}  // namespace quorvel
