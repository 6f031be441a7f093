// The whole road by keyboard alone, in English, against quorvel-sim: log in, choose a project
// by typing its name, rent, poll, copy, blacklist, send an SMS, open settings and history,
// quit. Keys go where the person's focus is; nothing is clicked.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/application.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/history_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/translations.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

QWidget* focused() { return QApplication::focusWidget(); }
QString focused_name() { return focused() ? focused()->objectName() : QString(); }

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : focused();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k, modifiers);
}

// Typed as a keyboard (or an input method, for Chinese) delivers it: a key event per character.
void type(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(focused(), c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focused(), &press);
        QApplication::sendEvent(focused(), &release);
    }
}

// Tab until `name` has the focus, as a person does.
void tab_to(const char* name) {
    for (int i = 0; i < 30 && focused_name() != QString::fromUtf8(name); ++i) key(Qt::Key_Tab);
    ASSERT_EQ(focused_name(), QString::fromUtf8(name));
}

void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// The menu that is open: the `n`-th item chosen with Down and Enter.
void choose_item(int n) {
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    for (int i = 0; i < n; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
}

TEST(KeyboardRoad, TheWholeRoadByKeyboardInEnglish) {
    test::BaseAddressGuard addresses;
    message_box::set_test_mode(true);
    ASSERT_TRUE(use_language(Language::english));
    struct Restore {
        ~Restore() {
            use_language(Language::chinese);
            message_box::set_test_mode(false);
        }
    } restore;
    test::SimProcess sim({"--code-delay-ms", "0"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    const fs::path dir = fs::temp_directory_path() / ("keyboard_road_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const SettingsFile settings((dir / "quorvelconfig.ini").string());
    settings.create_default_file();
    settings.write_value(settings_keys::verification_section(), "自动获取验证码"_gbk, "假"_gbk);

    SessionState session;
    bool quit = false;
    {
        Application client(session, nullptr, settings, [&] { quit = true; });
        client.open_login();
        LoginWindow* login = client.login_window();
        activate(login);
        ASSERT_EQ(focused_name(), QStringLiteral("编辑框1"));
        type(QStringLiteral("demo"));
        key(Qt::Key_Tab);
        type(QStringLiteral("demo123"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(client.main_window() != nullptr, 10000);
        MainWindow* main = client.main_window();
        auto* projects = test::find_control<QComboBox>(main, "组合框1");
        QTRY_VERIFY_WITH_TIMEOUT(projects->count() > 0, 10000);
        activate(main);

        // The project by typing the start of its name.
        key(Qt::Key_F10);
        tab_to("组合框1");
        type(QStringLiteral("快手"));
        EXPECT_EQ(projects->currentText(), QStringLiteral("快手"));
        EXPECT_TRUE(test::find_control<QLineEdit>(main, "编辑框3")->text().startsWith(QStringLiteral("Price: ")));

        // Rent with Enter in the count, then poll with 获取验证码.
        tab_to("编辑框2");
        QSignalSpy rented(main, &MainWindow::acquisition_finished);
        key(Qt::Key_Return);
        ASSERT_TRUE(rented.wait(20000));
        auto* list = test::find_control<QTreeView>(main, "超级列表框1");
        ASSERT_EQ(list->model()->rowCount(), 1);
        tab_to("按钮3");
        QSignalSpy polled(main, &MainWindow::code_poll_ended);
        key(Qt::Key_Space);
        ASSERT_TRUE(polled.wait(20000));
        EXPECT_EQ(list->model()->index(0, kStateColumn).data().toString(), QStringLiteral("Received"));

        // Copy the code, then blacklist the number, from the list's menu.
        tab_to("超级列表框1");
        key(Qt::Key_Down);
        key(Qt::Key_Menu);
        choose_item(2);
        EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("Code copied")});
        EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
        key(Qt::Key_Menu);
        choose_item(4);
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() == 0, 10000);
        EXPECT_EQ(message_box::take_shown(), QStringList{QString::fromStdString(gbk_to_utf8("拉黑成功"_gbk))})
            << "the service's own words";

        // A project that sends: rent, then Ctrl+Enter in the message.
        activate(main);  // the menu that closed may leave no window active offscreen
        key(Qt::Key_F10);
        tab_to("组合框1");
        type(QStringLiteral("微信发"));
        EXPECT_EQ(projects->currentText(), QStringLiteral("微信发短信"));
        tab_to("编辑框2");
        key(Qt::Key_Return);
        ASSERT_TRUE(rented.wait(20000));
        tab_to("超级列表框1");
        key(Qt::Key_Space);  // the current row, selected
        tab_to("编辑框5");
        type(QStringLiteral("hello"));
        key(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(sim.wait_for_log("fsnr=hello"));
        QTRY_VERIFY_WITH_TIMEOUT(!message_box::take_shown().isEmpty(), 10000);

        // Settings and history open with their keys and close with Escape.
        key(Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(main->settings_window() && main->settings_window()->isVisible());
        activate(main->settings_window());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!main->settings_window());
        activate(main);
        key(Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(main->history_window() && main->history_window()->isVisible());
        activate(main->history_window());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!main->history_window() || !main->history_window()->isVisible());
        message_box::take_shown();

        // Quit from the account menu: its last item, confirmed.
        activate(main);
        key(Qt::Key_F10);
        key(Qt::Key_Return);
        message_box::queue_answer(true);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        key(Qt::Key_Up);
        key(Qt::Key_Return);
        QTRY_VERIFY(quit);
        client.stop_work();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
