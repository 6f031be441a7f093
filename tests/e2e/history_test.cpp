// The history through the client as the entry wires it (Application) against quorvel-sim:
// numbers still waiting when the client ends come back at the next login of their account and
// get their codes; a history file that is read-only, on a full disk, cut short or not a
// database at all leaves the client working and is told about once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>
#include <QtTest/QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/application.h"
#include "client/history_store.h"
#include "session/session_state.h"
#include "support/fault_support.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename T>
T* control(QWidget* window, const char* name) {
    return test::find_control<T>(window, name);
}

QAction* menu_item(QWidget* window, const char* menu, const char* text) {
    return test::find_menu_item(window, menu, QString::fromUtf8(text));
}

class HistoryClientTest : public test::WindowTest {
protected:
    void TearDown() override {
        client_.reset();
        message_box::take_shown();
        WindowTest::TearDown();
    }

    std::string database() const { return (dir_ / "quorvelhistory.db").string(); }

    void start(test::SimProcess& sim) {
        set_base_addresses(sim.base_url(), sim.base_url());
        client_session_ = std::make_unique<SessionState>();
        client_ = std::make_unique<Application>(*client_session_, nullptr, SettingsFile(settings_path_), [] {});
    }
    // Ends the program as its entry does: the work first, then the windows.
    void quit() {
        client_->stop_work();
        client_.reset();
        client_session_.reset();
    }

    // Through LoginWindow: the first one of the run, or the one MainWindow's menu opens.
    MainWindow* log_in(const char* user, const char* password) {
        if (MainWindow* main = client_->main_window())
            menu_item(main, "账号", "登陆")->trigger();
        else
            client_->open_login();
        LoginWindow* login = client_->login_window();
        if (!login) {
            ADD_FAILURE() << "no login window";
            return nullptr;
        }
        control<QLineEdit>(login, "编辑框1")->setText(QString::fromUtf8(user));
        control<QLineEdit>(login, "编辑框2")->setText(QString::fromUtf8(password));
        QTest::mouseClick(control<QPushButton>(login, "按钮2"), Qt::LeftButton);
        if (!test::wait_until([&] { return client_->main_window() && !client_->login_window(); }, 10000)) {
            ADD_FAILURE() << "not logged in: " << message_box::take_shown().join('|').toStdString();
            return nullptr;
        }
        MainWindow* main = client_->main_window();
        EXPECT_TRUE(test::wait_until([&] { return control<QComboBox>(main, "组合框1")->count() > 0; }, 10000));
        return main;
    }

    // Rents `count` numbers of the project selected.
    static bool rent(MainWindow* main, int count) {
        QSignalSpy finished(main, &MainWindow::acquisition_finished);
        control<QLineEdit>(main, "编辑框2")->setText(QString::number(count));
        QTest::mouseClick(control<QPushButton>(main, "按钮2"), Qt::LeftButton);
        return finished.wait(20000);
    }

    // Waits until the poll ended on its own: the one the rental started, or else a press of
    // 获取验证码.
    static bool poll_until_done(MainWindow* main) {
        QSignalSpy ended(main, &MainWindow::code_poll_ended);
        if (!main->code_poll_active()) QTest::mouseClick(control<QPushButton>(main, "按钮3"), Qt::LeftButton);
        return ended.wait(30000);
    }

    // Whatever the recorder was handed has been written, and what it posted back has arrived.
    static void settle(MainWindow* main) {
        ASSERT_NE(main->history_recorder(), nullptr);
        ASSERT_TRUE(main->history_recorder()->flush(10s));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SessionState> client_session_;
    std::unique_ptr<Application> client_;
};

TEST_F(HistoryClientTest, NumbersWaitingAtTheEndComeBackForTheirAccountAndGetTheirCodes) {
    test::SimProcess sim({"--code-delay-ms", "-1", "--account", "alice:pw12345"});
    ASSERT_TRUE(sim.running());

    // ---- the first run: three numbers, one blacklisted, two asked for and still waiting
    start(sim);
    MainWindow* main = log_in("demo", "demo123");
    ASSERT_NE(main, nullptr);
    auto* list = control<QTreeView>(main, "超级列表框1");
    ASSERT_TRUE(rent(main, 3));
    ASSERT_EQ(test::list_rows(list), 3);
    const QString first = test::list_cell(list, 0, 1);
    const QString second = test::list_cell(list, 1, 1);
    const QString gone = test::list_cell(list, 2, 1);
    test::select_list_row(list, 2);
    menu_item(main, "取号", "加入黑名单")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(test::list_rows(list), 2, 10000);
    EXPECT_EQ(message_box::take_shown(), QStringList{"拉黑成功"});

    // The poll started by itself with the first number.
    ASSERT_TRUE(main->code_poll_active());
    // Both rows show the service's answer: no code yet.
    QTRY_VERIFY_WITH_TIMEOUT(!test::list_cell(list, 0, 3).isEmpty() && !test::list_cell(list, 1, 3).isEmpty(), 15000);
    const QStringList shown_before{test::list_cell(list, 0, 2), test::list_cell(list, 0, 3),
                                   test::list_cell(list, 1, 2), test::list_cell(list, 1, 3)};
    EXPECT_NE(test::list_cell(list, 0, 3), QStringLiteral("获取成功"));
    quit();  // while the poll runs

    // The codes come now, for the numbers rented before.
    ASSERT_TRUE(sim.configure("code_delay_ms=0"));

    // ---- the next run: another account first, whose list stays empty
    start(sim);
    main = log_in("alice", "pw12345");
    ASSERT_NE(main, nullptr);
    list = control<QTreeView>(main, "超级列表框1");
    settle(main);
    EXPECT_EQ(test::list_rows(list), 0) << "rows of another account never appear";

    // ---- the same account again: both waiting rows back, clean: the last run's answers
    // say nothing about this one
    QSignalSpy restored(main, &MainWindow::numbers_restored);
    ASSERT_EQ(log_in("demo", "demo123"), main);
    ASSERT_TRUE(restored.count() > 0 || restored.wait(10000));
    EXPECT_EQ(restored.first().first().toInt(), 2);
    ASSERT_EQ(test::list_rows(list), 2);
    EXPECT_EQ(test::list_cell(list, 0, 1), first);
    EXPECT_EQ(test::list_cell(list, 1, 1), second);
    EXPECT_EQ((QStringList{test::list_cell(list, 0, 2), test::list_cell(list, 0, 3), test::list_cell(list, 1, 2),
                           test::list_cell(list, 1, 3)}),
              QStringList(4, QString()));
    EXPECT_NE(shown_before, QStringList(4, QString()));
    EXPECT_TRUE(message_box::take_shown().isEmpty());

    // ---- the poll starts by itself with them: their codes arrive
    EXPECT_TRUE(main->code_poll_active());
    QSignalSpy ended(main, &MainWindow::code_poll_ended);
    ASSERT_TRUE(ended.wait(30000));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(test::list_cell(list, row, 3), QStringLiteral("获取成功")) << row;
        EXPECT_TRUE(test::list_cell(list, row, 2).startsWith(QStringLiteral("您的验证码"))) << row;
    }
    EXPECT_GE(sim.settled_count("sjhaoma=" + first.toStdString()), 2u);

    // ---- a login again brings back nothing twice
    restored.clear();
    ASSERT_EQ(log_in("demo", "demo123"), main);
    settle(main);
    EXPECT_EQ(test::list_rows(list), 2);

    // ---- the history window from "历史": each number once, with how it ended
    settle(main);
    QTest::mousePress(control<QWidget>(main, "历史"), Qt::LeftButton);
    HistoryWindow* history = main->history_window();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    std::map<QString, QString> states;
    const QAbstractItemModel* model = history->history_table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        states[model->index(row, HistoryModel::kNumber).data().toString()] =
            model->index(row, HistoryModel::kState).data().toString();
    EXPECT_EQ(states, (std::map<QString, QString>{{first, "获取成功"}, {second, "获取成功"}, {gone, "已拉黑"}}));
    quit();
}

TEST_F(HistoryClientTest, WithTheDefaultSettingsANumberRentedFiveMinutesBeforeTheEndComesBack) {
    // A fresh settings file: a poll of 15 minutes, asked every 3 s. One number was rented 5
    // minutes before the client ended, one 16 minutes before; neither had its code.
    test::SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    const std::int64_t ended = QDateTime::currentMSecsSinceEpoch();
    {
        HistoryStore store;
        ASSERT_EQ(store.open(database(), "stamp").outcome, HistoryOpenOutcome::opened);
        for (const auto& [number, minutes] : {std::pair{"13800000005", 5}, std::pair{"13800000016", 16}}) {
            HistoryRecord r;
            r.account = "demo";
            r.rented_at_ms = ended - minutes * 60000LL;
            r.project_id = "1";
            r.number = number;
            ASSERT_GT(store.insert(r), 0);
        }
    }
    start(sim);
    MainWindow* main = log_in("demo", "demo123");
    ASSERT_NE(main, nullptr);
    settle(main);
    auto* list = control<QTreeView>(main, "超级列表框1");
    QTRY_COMPARE_WITH_TIMEOUT(test::list_rows(list), 1, 10000);
    EXPECT_EQ(test::list_cell(list, 0, 1), QStringLiteral("13800000005"));
    quit();
}

// The history file in a bad way before the client starts: it logs in, rents, gets codes,
// and says so once.
class HistoryFaultTest : public HistoryClientTest {
protected:
    static void SetUpTestSuite() { sim_ = new test::SimProcess({"--code-delay-ms", "0"}); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    // A healthy history of `records` numbers of an earlier day.
    void fill(int records) {
        HistoryStore store;
        ASSERT_EQ(store.open(database(), "stamp").outcome, HistoryOpenOutcome::opened);
        for (int i = 0; i < records; ++i) {
            HistoryRecord r;
            r.account = "demo";
            r.rented_at_ms = QDateTime::currentMSecsSinceEpoch() - 86400000 + i;
            r.project_id = "1";
            r.project_name = "旧项目"_gbk;
            r.number = std::to_string(17000000000LL + i);
            r.sms_text = std::string(200, 'x');
            r.state = HistoryState::no_code;
            r.in_list = false;
            ASSERT_GT(store.insert(r), 0);
        }
    }
    // Database files set aside beside the database (not their logs).
    std::vector<fs::path> set_aside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            const bool log = name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"));
            if (name.rfind("quorvelhistory.db.damaged-", 0) == 0 && !log) found.push_back(entry.path());
        }
        return found;
    }
    static std::int64_t records_in(const std::string& path) {
        HistoryStore store;
        return store.open_existing(path) ? store.count({}) : -1;
    }

    enum class Full { never, from_the_start, after_the_login };
    // A run of the client: log in, rent two numbers, poll their codes, clear the numbers that
    // are over (which closes them), rent two more and poll again. Returns every box it showed.
    // A full disk: no file grows past `size_limit` bytes.
    QStringList work(Full full = Full::never, rlim_t size_limit = 0) {
        std::unique_ptr<test::FileSizeLimit> limit;
        auto fill_the_disk = [&] {
            limit = std::make_unique<test::FileSizeLimit>(size_limit);
            EXPECT_TRUE(limit->active());
        };
        if (full == Full::from_the_start) fill_the_disk();
        start(*sim_);
        MainWindow* main = log_in("demo", "demo123");
        if (main) {
            // The database is open and the numbers an earlier run left in the list are back,
            // before the rows are counted.
            settle(main);
            if (full == Full::after_the_login) fill_the_disk();
            auto* list = control<QTreeView>(main, "超级列表框1");
            for (int round = 0; round < 2; ++round) {
                menu_item(main, "取号", "清除已结束的号码")->trigger();
                EXPECT_TRUE(rent(main, 2));
                EXPECT_EQ(test::list_rows(list), 2);
                EXPECT_TRUE(poll_until_done(main));
                for (int row = 0; row < test::list_rows(list); ++row)
                    EXPECT_EQ(test::list_cell(list, row, 3), QStringLiteral("获取成功")) << round << row;
            }
            settle(main);
        }
        quit();
        return message_box::take_shown();
    }

    static test::SimProcess* sim_;
};

test::SimProcess* HistoryFaultTest::sim_ = nullptr;

TEST_F(HistoryFaultTest, AReadOnlyFileIsReadAndLeftAsItWas) {
    fill(3);
    ::chmod(database().c_str(), 0444);
    const std::string before = test::read_file(database());
    EXPECT_EQ(work(), QStringList{"历史记录文件是只读的,本次运行不记录号码。"});
    EXPECT_EQ(test::read_file(database()), before);
    EXPECT_EQ(records_in(database()), 3);
}

// A disk full from the start leaves that run unrecorded; one that fills up later keeps what
// the database cannot take aside, and the next run writes it in. The old records stay.
TEST_F(HistoryFaultTest, AFullDiskLosesNoOldRecordAndKeepsTheNewOnesAside) {
    struct Case {
        const char* name;
        Full full;
        rlim_t limit;
        const char* told;
        std::int64_t kept_aside;  // records of the full run the next run writes in
    };
    // The database's log cannot take the pages of a write; the small file beside it can.
    const Case cases[] = {
        {"full from the start", Full::from_the_start, 1024, "历史记录文件无法打开,本次运行不记录号码。", 0},
        {"full after the login", Full::after_the_login, 8192,
         "历史记录暂时无法写入(磁盘已满),号码已另存,下次打开历史记录时补记。", 4},
    };
    std::int64_t kept = 3;
    fill(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(work(c.full, c.limit), QStringList{QString::fromUtf8(c.told)});
        EXPECT_TRUE(set_aside().empty()) << "a full disk is no damage";
        EXPECT_EQ(records_in(database()), kept);
        // With room again, the next run records, and writes in what was kept aside.
        EXPECT_EQ(work(), QStringList{});
        kept += 4 + c.kept_aside;
        EXPECT_EQ(records_in(database()), kept);
    }
}

TEST_F(HistoryFaultTest, ADamagedFileIsSetAsideWholeAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"cut short",
         [&] {
             fill(400);
             fs::resize_file(database(), fs::file_size(database()) / 2);
         }},
        {"random bytes",
         [&] {
             std::mt19937 random(16);
             std::string bytes(64 * 1024, '\0');
             for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
             test::write_file(database(), bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("quorvelhistory.db", 0) == 0) fs::remove(entry.path());
        c.spoil();
        const std::string spoilt = test::read_file(database());
        const QStringList shown = work();
        const std::vector<fs::path> aside = set_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::read_file(aside[0].string()), spoilt) << "kept as it was found";
        EXPECT_EQ(shown, QStringList{QStringLiteral("历史记录文件已损坏或无法打开,已改名为 %1 保留,并新建了历史记录。")
                                         .arg(QString::fromStdString(aside[0].filename().string()))});
        EXPECT_EQ(records_in(database()), 4) << "the new file holds this run's numbers";
    }
}

}  // namespace
}  // namespace quorvel
