// MainWindow's chrome against quorvel-sim: the account poll behind the status bar, the menu
// "账号", the settings window, "顶置", the count box guard and the update check.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "http/endpoints.h"
#include "support/fault_support.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "ui/extended_settings_window.h"
#include "ui/gbk_qstring.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings_window.h"
#include "ui/web_page.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class ChromeTest : public test::WindowTest {
protected:
    void TearDown() override {
        window_.reset();  // ends a poll in flight before the session goes
        sim_.reset();
        WindowTest::TearDown();
    }

    void open(std::vector<std::string> args = {}) {
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
        const std::string token = endpoints::login("demo", "demo123").text;
        ASSERT_EQ(token.size(), 32u) << token;
        session_.set_login(token, "demo");
        window_ = std::make_unique<MainWindow>(session_, workers_, settings());
        window_->show();
    }
    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.get(), name);
    }
    QTimer* clock() const { return find<QTimer>("时钟1"); }
    QStringList status() const {
        QStringList parts;
        for (int part = 0; part < 4; ++part) parts << window_->status_part_text(part);
        return parts;
    }
    void press(const char* label) { QTest::mousePress(find<QWidget>(label), Qt::LeftButton); }
    QAction* menu_item(const QString& text) const { return test::find_menu_item(window_.get(), "账号", text); }
    int settings_windows() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<SettingsWindow*>(w) && w->isVisible()) ++n;
        return n;
    }
    bool on_top() const { return window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
};

// A megabyte of markup as the balance: shown as plain text, one bounded line, the longer text
// in the tooltip; the window keeps running while it comes every 3 s.
TEST_F(ChromeTest, AHugeMarkupBalanceIsOneBoundedPlainLine) {
    open();
    std::string markup = "<b>";
    while (markup.size() < 1024 * 1024) markup += "<i>9</i>";
    // Sent as plain text: the stand-in's HTTP library caps form bodies at 8 KB.
    const std::string body = "balance=" + markup;
    const std::string request =
        "POST /_sim/config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: text/plain\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(test::raw_exchange(sim_->port(), request).rfind("HTTP/1.1 200", 0), 0u);
    test::StallMeter meter;
    QSignalSpy polled(window_.get(), &MainWindow::account_polled);
    ASSERT_TRUE(polled.wait(10000));
    ASSERT_TRUE(polled.wait(10000)) << "a second poll with the same answer";
    auto* part = find<QLabel>("状态条1_1");
    EXPECT_EQ(part->textFormat(), Qt::PlainText);
    EXPECT_TRUE(part->text().startsWith(QStringLiteral("码币:<b><i>9</i>"))) << "the markup is shown, not read";
    // The bounds count the service's own GBK bytes, after the label's "码币:".
    const std::size_t prefix = to_gbk(QStringLiteral("码币:")).size();
    EXPECT_LE(to_gbk(part->text()).size(), prefix + 256);
    const QString tip = test::tooltip_text(part->toolTip());
    EXPECT_LE(to_gbk(tip).size(), prefix + 4096);
    EXPECT_TRUE(QString(tip).remove(u'\n').startsWith(part->text()))
        << "the markup is shown in the tooltip too, not read";
    test::report_figure("1 MB markup balance: longest window-thread stall over two polls",
                        std::to_string(meter.longest_stall_ms()) + " ms");
    EXPECT_LT(meter.longest_stall_ms(), 1000) << "only a freeze breaks this bound";
}

TEST_F(ChromeTest, StatusBarFromTheFirstTickAndMaxNumbersByPoints) {
    open();
    EXPECT_EQ(clock()->interval(), 3000);
    EXPECT_EQ(status(), (QStringList{"账号", "码币", "积分", "最大获取号码数:"}));
    EXPECT_EQ(session_.max_numbers.load(), 0);

    // The first tick on the window's own period; the stand-in answers 12.5 and 73.
    QSignalSpy polled(window_.get(), &MainWindow::account_polled);
    ASSERT_TRUE(polled.wait(8000));
    EXPECT_EQ(status(), (QStringList{"账号:demo", "码币:12.5", "积分:73", "最大获取号码数量:7"}));
    EXPECT_EQ(session_.max_numbers.load(), 7);
    EXPECT_EQ(sim_->settled_count("GET /jf.html"), 1u);
    EXPECT_EQ(sim_->settled_count("GET /zhjf.html"), 1u);

    struct Case {
        const char* points;
        const char* part2;
        const char* part3;
        int max_numbers;
    };
    const Case cases[] = {
        {"49", "积分:49", "最大获取号码数量:5", 5},   {"120", "积分:120", "最大获取号码数量:12", 12},
        {"", "积分:", "最大获取号码数量:5", 5},  // a failed or empty answer
        {"abc", "积分:abc", "最大获取号码数量:5", 5}, {"99.9分", "积分:99.9分", "最大获取号码数量:9", 9},
    };
    clock()->setInterval(50);
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_->configure(std::string("points=") + c.points)) << c.points;
        // A poll already under way may still bring the old figure; the next one has the new.
        QTRY_VERIFY2_WITH_TIMEOUT(window_->status_part_text(2) == QString::fromUtf8(c.part2), c.points, 5000);
        QSignalSpy next(window_.get(), &MainWindow::account_polled);
        ASSERT_TRUE(next.wait(5000));
        EXPECT_EQ(window_->status_part_text(2), QString::fromUtf8(c.part2)) << c.points;
        EXPECT_EQ(window_->status_part_text(3), QString::fromUtf8(c.part3)) << c.points;
        EXPECT_EQ(session_.max_numbers.load(), c.max_numbers) << c.points;
    }
}

// An expired login found by the status poll while the person is idle is told once and offers
// the login; the status bar keeps the last known figures, marked as old, never the service's
// words; after the login the figures are fresh.
TEST_F(ChromeTest, TheStatusPollMeetingAnExpiredLoginOffersTheLoginOnce) {
    open();
    const QStringList figures{"账号:demo", "码币:12.5", "积分:73", "最大获取号码数量:7"};
    QSignalSpy polled(window_.get(), &MainWindow::account_polled);
    ASSERT_TRUE(polled.wait(8000));
    ASSERT_EQ(status(), figures);

    QSignalSpy renewal(window_.get(), &MainWindow::login_renewal_requested);
    clock()->setInterval(50);
    message_box::queue_answer(true);
    ASSERT_TRUE(sim_->configure("expire_tokens=1"));
    ASSERT_TRUE(renewal.count() > 0 || renewal.wait(5000));
    EXPECT_EQ(renewal.first().first().toString(), QStringLiteral("demo"));
    polled.clear();
    QTRY_VERIFY_WITH_TIMEOUT(polled.count() >= 3, 5000);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("登录已失效,是否重新登陆?")}) << "told once";
    EXPECT_EQ(renewal.count(), 1);
    EXPECT_EQ(status(), (QStringList{"账号:demo(登录已失效)", "码币:12.5(旧)", "积分:73(旧)", "最大获取号码数量:7"}));

    session_.set_login(endpoints::login("demo", "demo123").text, "demo");
    window_->resume_after_login();
    QTRY_COMPARE_WITH_TIMEOUT(status(), figures, 5000);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(ChromeTest, SlowAnswersDoNotPileUpPolls) {
    open({"--fault", "slow:700@/jf.html"});
    clock()->setInterval(20);
    QSignalSpy polled(window_.get(), &MainWindow::account_polled);
    QElapsedTimer elapsed;
    elapsed.start();
    // Three polls, with a tick every 20 ms all the while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polled.count() >= 3; }, 20000));
    const std::vector<std::string> log = sim_->settled_log();
    const auto seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    // One poll at a time: at most one balance request per 0.7 s (ticks every 20 ms would make
    // over a hundred otherwise), and each poll's two requests before the next poll's first.
    const auto balance = static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("GET /jf.html"); }));
    EXPECT_GE(balance, 3u);
    EXPECT_LE(balance, static_cast<std::size_t>(seconds / 0.7) + 2);
    std::vector<std::string> order;
    for (const std::string& line : log)
        if (line.find("GET /jf.html") != std::string::npos)
            order.push_back("B");
        else if (line.find("GET /zhjf.html") != std::string::npos)
            order.push_back("P");
    for (std::size_t i = 0; i + 1 < order.size(); ++i) EXPECT_NE(order[i], order[i + 1]) << "at " << i;
    EXPECT_EQ(status()[3], QStringLiteral("最大获取号码数量:7"));
}

TEST_F(ChromeTest, ClosingTheWindowEndsAPollInFlight) {
    open({"--log-arrivals", "--fault", "slow:8000@/jf.html"});
    clock()->setInterval(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->arrivals("/jf.html") > 0; }, 10000))
        << "the poll is waiting for its balance answer";
    QElapsedTimer elapsed;
    elapsed.start();
    window_.reset();
    // Within the stop's reach (about a second), far from the 8-s answer; nothing written.
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_EQ(session_.max_numbers.load(), 0);
}

TEST_F(ChromeTest, TheMenuRowByKeyboardAndTheTabOrderAlongTheScreen) {
    open({"--projects", "3"});
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const auto focus = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };

    // F10 reaches the row; Tab then goes along the screen, row by row, left to right. The
    // selectors under the list and the hidden send row are passed by.
    QTest::keyClick(window_.get(), Qt::Key_F10);
    EXPECT_EQ(focus(), QStringLiteral("标签1"));
    QStringList order{focus()};
    for (int i = 0; i < 15; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focus();
    }
    EXPECT_EQ(order, (QStringList{"标签1", "标签2", "标签3", "历史", "选择框1", "组合框1", "按钮4", "编辑框1", "按钮1",
                                  "选择框2", "编辑框2", "按钮2", "按钮3", "编辑框3", "超级列表框1", "编辑框4"}));
    // Lowered, the second row's selectors are reached between the first row and the list.
    QTest::mouseClick(find<QCheckBox>("选择框2"), Qt::LeftButton);
    find<QWidget>("按钮3")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focus(), QStringLiteral("组合框2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focus(), QStringLiteral("组合框3"));

    // Enter or Space opens an item; the account menu opens below its label, never over it.
    auto* account = find<QLabel>("标签1");
    QMenu* menu = find<QMenu>("账号");
    account->setFocus();
    QTest::keyClick(account, Qt::Key_Space);
    QTRY_VERIFY(menu->isVisible());
    const QRect label(account->mapToGlobal(QPoint(0, 0)), account->size());
    EXPECT_FALSE(menu->geometry().intersects(label));
    EXPECT_EQ(menu->geometry().topLeft(), label.bottomLeft() + QPoint(0, 1));
    menu->hide();
    // From the mouse too.
    press("标签1");
    QTRY_VERIFY(menu->isVisible());
    EXPECT_FALSE(menu->geometry().intersects(label));
    menu->hide();

    // Each item has its key, told in its tooltip; Alt with it opens the item.
    EXPECT_EQ(account->toolTip(), QStringLiteral("账号 (Alt+A)"));
    EXPECT_EQ(find<QLabel>("标签3")->toolTip(), QStringLiteral("检测更新 (Alt+U)"));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(settings_windows(), 1);
    window_->settings_window()->close();
    QApplication::setActiveWindow(window_.get());
    QTest::keyClick(window_.get(), Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(window_->history_window() && window_->history_window()->isVisible());
    window_->history_window()->close();
    message_box::take_shown();
    QApplication::setActiveWindow(window_.get());
    find<QWidget>("标签3")->setFocus();
    QSignalSpy checked(window_.get(), &MainWindow::update_checked);
    QTest::keyClick(find<QWidget>("标签3"), Qt::Key_Return);
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(message_box::take_shown(), QStringList{"已经是最新版!"});
}

TEST_F(ChromeTest, AccountMenuItems) {
    open();
    QMenu* menu = find<QMenu>("账号");
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"注册", "登陆", "充值", "进入官网", "退出"}));

    // 标签1 opens it at the mouse, without waiting in a loop of its own.
    press("标签1");
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    QSignalSpy login(window_.get(), &MainWindow::login_requested);
    QSignalSpy quit(window_.get(), &MainWindow::quit_requested);
    const QString base = QString::fromStdString(sim_->base_url());
    menu_item("注册")->trigger();
    menu_item("充值")->trigger();
    menu_item("进入官网")->trigger();
    EXPECT_EQ(take_opened_urls(), (QStringList{base + "/zhuce2.html", base + "/", base + "/"}));
    menu_item("登陆")->trigger();
    EXPECT_EQ(login.count(), 1);

    message_box::take_shown();
    message_box::queue_answer(false);
    menu_item("退出")->trigger();
    EXPECT_EQ(message_box::take_shown(), QStringList{"确定退出?"});
    EXPECT_EQ(quit.count(), 0);
    message_box::queue_answer(true);
    menu_item("退出")->trigger();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_TRUE(take_opened_urls().isEmpty());
}

TEST_F(ChromeTest, SettingsOpensOnceAndReleasesTopMost) {
    open();
    auto* top = find<QCheckBox>("选择框1");
    QTest::mouseClick(top, Qt::LeftButton);
    EXPECT_EQ(session_.always_on_top, 1);
    EXPECT_TRUE(top->isChecked());
    EXPECT_TRUE(on_top());
    EXPECT_TRUE(window_->isVisible()) << "shown again after the flag changed";

    press("标签2");
    SettingsWindow* settings = window_->settings_window();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(on_top());
    EXPECT_TRUE(top->isChecked()) << "the tick stays";
    EXPECT_EQ(session_.always_on_top, 1);
    EXPECT_TRUE(window_->isVisible());

    press("标签2");
    EXPECT_EQ(window_->settings_window(), settings) << "the open one, not a second";
    EXPECT_EQ(settings_windows(), 1);

    // The next click clears the tick and leaves the window ordinary.
    QTest::mouseClick(top, Qt::LeftButton);
    EXPECT_EQ(session_.always_on_top, 0);
    EXPECT_FALSE(top->isChecked());
    EXPECT_FALSE(on_top());
    QTest::mouseClick(top, Qt::LeftButton);
    EXPECT_TRUE(on_top());

    // Top-most again while the settings window is open: pressing 标签2 releases it again.
    press("标签2");
    EXPECT_FALSE(on_top());
    EXPECT_EQ(window_->settings_window(), settings);

    settings->close();
    QTRY_COMPARE(window_->settings_window(), static_cast<SettingsWindow*>(nullptr));
    press("标签2");
    ASSERT_NE(window_->settings_window(), nullptr);
    EXPECT_EQ(settings_windows(), 1);
}

// The windows opened from the main window open centred over it, and wholly on the screen
// where the main window is near its edge (the history window, the widest, made narrower only
// where the screen is).
TEST_F(ChromeTest, SecondaryWindowsOpenOverTheMainWindowOnTheScreen) {
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    const QRect screen = window_->screen()->availableGeometry();
    const auto centre_gap = [](const QWidget* a, const QWidget* b) {
        return (a->frameGeometry().center() - b->frameGeometry().center()).manhattanLength();
    };
    const struct {
        const char* where;
        QPoint main_at;
        bool centred;  // the room around the main window allows it
    } places[] = {
        {"in the middle", screen.center() - QPoint(window_->width() / 2, window_->height() / 2), true},
        {"at the bottom right", screen.bottomRight() - QPoint(window_->width() - 40, window_->height() - 40), false},
        {"at the top left", screen.topLeft(), false},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.where);
        window_->move(p.main_at);
        press("标签2");
        SettingsWindow* settings = window_->settings_window();
        ASSERT_NE(settings, nullptr);
        QTest::mouseClick(settings->扩展按钮, Qt::LeftButton);
        ASSERT_NE(settings->extended_window(), nullptr);
        press("历史");
        ASSERT_NE(window_->history_window(), nullptr);
        const std::pair<const char*, const QWidget*> opened[] = {
            {"设置", settings}, {"扩展设置", settings->extended_window()}, {"历史", window_->history_window()}};
        for (const auto& [name, w] : opened) {
            EXPECT_TRUE(w->isVisible()) << name;
            EXPECT_TRUE(screen.contains(w->frameGeometry())) << name << " leaves the screen";
            if (p.centred && w != settings->extended_window()) {
                EXPECT_LE(centre_gap(w, window_.get()), 2) << name << " is not centred over the main window";
            }
        }
        EXPECT_LE(centre_gap(settings->extended_window(), settings), p.centred ? 2 : 2000)
            << "扩展设置 opens over the settings window";
        window_->history_window()->close();
        settings->close();
        QTRY_VERIFY(!window_->settings_window() && !window_->history_window());
    }
}

TEST_F(ChromeTest, CountBoxGuard) {
    open();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* count = find<QLineEdit>("编辑框2");
    struct Case {
        const char* text;
        const char* stays;
    };
    // Repaired when the person has finished with the box (Enter here), as a whole.
    const Case cases[] = {{"0", "1"}, {"-3", "1"}, {"abc", "1"}, {"", "1"}, {"500", "500"}, {"7", "7"}, {"12x", "12x"}};
    count->setFocus();
    for (const Case& c : cases) {
        count->selectAll();
        QTest::keyClicks(count, QString::fromUtf8(c.text));
        if (c.text[0] == '\0') QTest::keyClick(count, Qt::Key_Backspace);
        EXPECT_EQ(count->text(), QString::fromUtf8(c.text)) << c.text << ": typed as it is";
        QTest::keyClick(count, Qt::Key_Return);
        EXPECT_EQ(count->text(), QString::fromUtf8(c.stays)) << c.text;
    }
    // Typing "-3" goes through "-" without a repair in between; leaving the box repairs it.
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("-3"));
    EXPECT_EQ(count->text(), QStringLiteral("-3"));
    find<QLineEdit>("编辑框1")->setFocus();
    EXPECT_EQ(count->text(), QStringLiteral("1"));
}

TEST_F(ChromeTest, UpdateCheck) {
    open();
    const std::string download = sim_->base_url() + "/download";
    struct Case {
        const char* name;
        std::string config;  // the update file's text on the stand-in
        QStringList shown;
        QStringList opened;
        bool quit;
    };
    const Case cases[] = {
        {"same version", "version=3.9", {"已经是最新版!"}, {}, false},
        {"newer",
         "version=4.0&download_url=" + download,
         {"客户端已升级,点击下载!"},
         {QString::fromStdString(download)},
         true},
        {"lower counts too", "version=3.8", {"客户端已升级,点击下载!"}, {QString::fromStdString(download)}, true},
        {"no bar", "update_text=4.0", {"已经是最新版!"}, {}, false},
        {"last bar's address",
         "update_text=4.0|x|" + download,
         {"客户端已升级,点击下载!"},
         {QString::fromStdString(download)},
         true},
        {"not a web address",
         "update_text=4.0|file:///etc/passwd",
         {"客户端已升级,点击下载!", "下载地址无效,请进入官网下载新版!"},
         {},
         false},
        // Nothing reaches the desktop's opener without a host, or with a user name and password.
        {"no host",
         "update_text=4.0|http:///etc/passwd",
         {"客户端已升级,点击下载!", "下载地址无效,请进入官网下载新版!"},
         {},
         false},
        {"credentials before the host",
         "update_text=4.0|http://user:pass@127.0.0.1/new",
         {"客户端已升级,点击下载!", "下载地址无效,请进入官网下载新版!"},
         {},
         false},
        // A text file's line end after the address: trimmed, the page opens.
        {"CR LF after the address",
         "update_text=4.0|" + download + "%0D%0A",
         {"客户端已升级,点击下载!"},
         {QString::fromStdString(download)},
         true},
        {"blanks and LF around", "update_text=%203.9%20|x%0A", {"已经是最新版!"}, {}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_->configure(c.config)) << c.name;
        message_box::take_shown();
        QSignalSpy checked(window_.get(), &MainWindow::update_checked);
        QSignalSpy quit(window_.get(), &MainWindow::quit_requested);
        press("标签3");
        press("标签3");  // a second press while the first is on its way starts nothing
        ASSERT_TRUE(checked.wait(5000)) << c.name;
        QTest::qWait(50);
        EXPECT_EQ(checked.count(), 1) << c.name;
        EXPECT_EQ(message_box::take_shown(), c.shown) << c.name;
        EXPECT_EQ(take_opened_urls(), c.opened) << c.name;
        EXPECT_EQ(quit.count(), c.quit ? 1 : 0) << c.name;
    }
    EXPECT_EQ(sim_->settled_count("GET /kh.txt"), std::size(cases));

    // The version file cannot be fetched: the check says it failed, opens nothing, ends nothing.
    sim_->stop();
    message_box::take_shown();
    QSignalSpy checked(window_.get(), &MainWindow::update_checked);
    QSignalSpy quit(window_.get(), &MainWindow::quit_requested);
    press("标签3");
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_EQ(message_box::take_shown(), QStringList{"检测更新失败: 无法连接服务器，请检查网络后重试"});
    EXPECT_TRUE(take_opened_urls().isEmpty());
    EXPECT_EQ(quit.count(), 0);
}

// The download page is opened by the desktop's opener, and only an opener that succeeded ends
// the client: with no browser (xdg-open: "no method available") the person gets the address
// to copy and the client keeps running.
TEST_F(ChromeTest, AnUpdateWhosePageCannotBeOpenedLeavesTheClientRunning) {
    open();
    const std::string download = sim_->base_url() + "/download";
    ASSERT_TRUE(sim_->configure("version=4.0&download_url=" + download));
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
    run_opener_in_test_mode(true);
    struct Case {
        const char* what;
        const char* opener;  // the body of xdg-open
        QStringList shown;
        bool quit;
    };
    const Case cases[] = {
        {"no browser",
         "echo 'xdg-open: no method available for opening' >&2; exit 3",
         {QStringLiteral("客户端已升级,点击下载!"),
          QStringLiteral("无法打开下载页面,请复制下面的地址到浏览器中下载新版:\n") + QString::fromStdString(download)},
         false},
        {"a browser took it", "exit 0", {QStringLiteral("客户端已升级,点击下载!")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path asked = dir_ / "asked";
        fs::remove(asked);
        test::write_file((bin / "xdg-open").string(),
                         "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.string() + "'\n" + c.opener + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        message_box::take_shown();
        QSignalSpy checked(window_.get(), &MainWindow::update_checked);
        QSignalSpy quit(window_.get(), &MainWindow::quit_requested);
        press("标签3");
        ASSERT_TRUE(checked.wait(10000));
        EXPECT_EQ(test::read_file(asked.string()), download) << "the opener was asked";
        EXPECT_EQ(message_box::take_shown(), c.shown);
        QTest::qWait(50);
        EXPECT_EQ(quit.count(), c.quit ? 1 : 0);
        EXPECT_TRUE(window_->isVisible());
    }
    qputenv("PATH", path);
    run_opener_in_test_mode(false);
}

}  // namespace
}  // namespace quorvel
