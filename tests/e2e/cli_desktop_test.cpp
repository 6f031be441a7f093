// quorvel-cli beside the desktop client, both on one settings file and one history (a portable
// install): numbers the CLI left waiting come back in the window at its next login and get
// their codes there; the window and two CLI processes renting at once record every number
// exactly once.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest/QTest>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/application.h"
#include "client/history_store.h"
#include "settings/settings_keys.h"
#include "support/cli_process.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

class CliWithDesktopTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim_ = std::make_unique<test::SimProcess>(std::vector<std::string>{"--code-delay-ms", "-1"});
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
        // The CLI's portable folder holds the desktop's settings file too.
        cli_ = std::make_unique<test::CliInstall>(dir_, sim_->base_url());
        ASSERT_EQ(cli_->settings_path(), settings_path_);
        settings().create_default_file();
        settings().write_value(settings_keys::verification_section(),
                               settings_keys::verification_key(settings_keys::kPollInterval), "1");
    }
    void TearDown() override {
        if (client_) client_->stop_work();
        client_.reset();
        message_box::take_shown();
        WindowTest::TearDown();
    }

    std::vector<std::string> cli_args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--user", "demo", "--password-stdin"});
        return args;
    }
    test::CliRun cli(const std::vector<std::string>& args) const { return cli_->run(cli_args(args), "demo123\n"); }

    // The desktop client as its entry wires it, logged in through its LoginWindow.
    MainWindow* desktop_login() {
        client_ = std::make_unique<Application>(session_, nullptr, settings(), [] {});
        client_->open_login();
        LoginWindow* login = client_->login_window();
        test::find_control<QLineEdit>(login, "编辑框1")->setText(QStringLiteral("demo"));
        test::find_control<QLineEdit>(login, "编辑框2")->setText(QStringLiteral("demo123"));
        QTest::mouseClick(test::find_control<QPushButton>(login, "按钮2"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return client_->main_window() && !client_->login_window(); }, 10000)) return nullptr;
        MainWindow* main = client_->main_window();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return test::find_control<QComboBox>(main, "组合框1")->count() > 0; }, 10000));
        return main;
    }

    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<test::CliInstall> cli_;
    std::unique_ptr<Application> client_;
};

TEST_F(CliWithDesktopTest, NumbersTheCliLeftWaitingComeBackInTheDesktopAtItsLogin) {
    // Two numbers whose wait ran out, one rented without a wait: all three still waiting.
    const test::CliRun timed_out = cli({"rent", "--project", "1001", "--count", "2", "--wait", "--timeout", "1"});
    ASSERT_EQ(timed_out.status, 5) << timed_out.err;
    const test::CliRun plain = cli({"rent", "--project", "1002"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> numbers = test::lines_of(timed_out.out);
    numbers.push_back(test::lines_of(plain.out).at(0));
    ASSERT_EQ(numbers.size(), 3u);
    // One number whose code the CLI took does not come back: it is done.
    sim_->configure("code_delay_ms=0");
    const test::CliRun done = cli({"rent", "--project", "1001", "--wait"});
    ASSERT_EQ(done.status, 0) << done.err;

    MainWindow* main = desktop_login();
    ASSERT_NE(main, nullptr) << message_box::take_shown().join('|').toStdString();
    auto* list = test::find_control<QTreeView>(main, "超级列表框1");
    QTRY_COMPARE_WITH_TIMEOUT(test::list_rows(list), 3, 10000);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(test::list_cell(list, row, 1).toStdString(), numbers[row]) << row;
    EXPECT_EQ(test::list_cell(list, 2, 6), QStringLiteral("1002"));

    // The window's poll gets their codes (whether it started by itself or by 获取验证码).
    if (!main->code_poll_active()) QTest::mouseClick(test::find_control<QPushButton>(main, "按钮3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::list_cell(list, 0, 3) == QStringLiteral("获取成功") &&
                                 test::list_cell(list, 1, 3) == QStringLiteral("获取成功") &&
                                 test::list_cell(list, 2, 3) == QStringLiteral("获取成功"),
                             20000);
    ASSERT_TRUE(main->history_recorder()->flush(10s));
    const auto records = cli_->history();
    ASSERT_EQ(records.size(), 4u) << "each number once";
    for (const HistoryRecord& r : records) EXPECT_EQ(r.state, HistoryState::received) << r.number;
}

TEST_F(CliWithDesktopTest, TheDesktopAndTwoCliProcessesRentingAtOnceRecordEveryNumberOnce) {
    MainWindow* main = desktop_login();
    ASSERT_NE(main, nullptr) << message_box::take_shown().join('|').toStdString();
    sim_->configure("code_delay_ms=1500");

    // Two CLI processes rent and wait for their codes while the window rents.
    test::CliProcess first, second;
    ASSERT_TRUE(cli_->start(first, cli_args({"rent", "--project", "1001", "--count", "4", "--wait"}), "demo123\n"));
    ASSERT_TRUE(cli_->start(second, cli_args({"rent", "--project", "1002", "--count", "4", "--wait"}), "demo123\n"));
    QSignalSpy finished(main, &MainWindow::acquisition_finished);
    test::find_control<QLineEdit>(main, "编辑框2")->setText(QStringLiteral("4"));
    QTest::mouseClick(test::find_control<QPushButton>(main, "按钮2"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(first.finish(60s), 0) << first.err();
    EXPECT_EQ(second.finish(60s), 0) << second.err();
    ASSERT_TRUE(main->history_recorder()->flush(10s));

    // Every number the service handed out, once; the CLI's with their codes.
    std::set<std::string> handed_out;
    for (const std::string& line : sim_->settled_log())
        if (line.rfind("POST /tq.html", 0) == 0 && line.find(" -> 1") != std::string::npos)
            handed_out.insert(line.substr(line.find(" -> ") + 4, 11));
    ASSERT_EQ(handed_out.size(), 12u);
    std::map<std::string, int> recorded;
    for (const HistoryRecord& r : cli_->history()) {
        ++recorded[r.number];
        if (r.project_id == "1002") {
            EXPECT_EQ(r.state, HistoryState::received) << r.number;
        }
    }
    EXPECT_EQ(recorded.size(), 12u);
    for (const std::string& number : handed_out) EXPECT_EQ(recorded[number], 1) << number;
    // The settings file is whole: both sections read back.
    EXPECT_EQ(settings().read_value(settings_keys::verification_section(),
                                    settings_keys::verification_key(settings_keys::kPollInterval)),
              "1");
    EXPECT_FALSE(settings().read_value(settings_keys::account_section(), settings_keys::user_name_key()).empty());
}

}  // namespace
}  // namespace quorvel
