// A person's whole day with the built client against quorvel-sim, through the real windows as
// the entry wires them (Application): log in, rent numbers, wait for the codes, use them,
// send an SMS, read the status bar, check for an update, log in again from the menu.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest/QTest>

#include <filesystem>
#include <map>
#include <memory>

#include <unistd.h>

#include "account/password_store.h"
#include "app/application.h"
#include "http/endpoints.h"
#include "session/session_state.h"
#include "support/fake_password_store.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings_window.h"
#include "ui/web_page.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

template <typename T>
T* control(QWidget* window, const char* name) {
    return test::find_control<T>(window, name);
}

QAction* menu_item(QWidget* window, const char* menu, const char* text) {
    return test::find_menu_item(window, menu, QString::fromUtf8(text));
}

// A person's choice in a selector: keyboard steps from the first item.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

// Typed over the box's text; Chinese goes in as an input method would commit it.
void type_into(QLineEdit* box, const QString& text) {
    box->selectAll();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(box, text);
    else
        box->insert(text);
}

TEST(WholeRoad, APersonsDay) {
    test::SimProcess sim({"--code-delay-ms", "1500", "--account", "alice:pw12345"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    message_box::set_test_mode(true);
    const fs::path dir = fs::temp_directory_path() / ("whole_road_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    SessionState session;
    test::FakePasswordStore store;  // the desktop's credential store, kept in memory
    int quits = 0;
    auto client = std::make_unique<Application>(session, &store, SettingsFile((dir / "quorvelconfig.ini").string()),
                                                [&quits] { ++quits; });

    // ---- log in through LoginWindow's controls
    client->open_login();
    LoginWindow* login = client->login_window();
    ASSERT_NE(login, nullptr);
    type_into(control<QLineEdit>(login, "编辑框1"), QStringLiteral("demo"));
    type_into(control<QLineEdit>(login, "编辑框2"), QStringLiteral("demo123"));
    QTest::mouseClick(control<QPushButton>(login, "按钮2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(client->main_window() != nullptr, 10000);
    QTRY_VERIFY(client->login_window() == nullptr);
    MainWindow* main = client->main_window();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvel客户端V3.9"));
    EXPECT_EQ(main->status_part_text(0), QStringLiteral("账号demo"));
    EXPECT_EQ(store.kept["demo"], "demo123");
    auto* projects = control<QComboBox>(main, "组合框1");
    QTRY_VERIFY_WITH_TIMEOUT(projects->count() > 0, 10000);
    const int project_count = projects->count();
    QStringList project_names;
    for (int i = 0; i < project_count; ++i) project_names << projects->itemText(i);

    // ---- settings: poll on its own every 3 s for up to 2 minutes, cut the code after
    // "验证码", copy it (and not the number, which the defaults copy since the login)
    QTest::mousePress(control<QWidget>(main, "标签2"), Qt::LeftButton);
    SettingsWindow* settings = main->settings_window();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->选择框1->isChecked());
    settings->选择框1->setChecked(false);
    settings->选择框3->setChecked(true);
    settings->选择框2->setChecked(true);
    settings->选择框4->setChecked(true);
    type_into(settings->编辑框1, QStringLiteral("3"));
    type_into(settings->编辑框2, QStringLiteral("2"));
    type_into(settings->编辑框3, QStringLiteral("验证码"));
    settings->单选框2->setChecked(true);
    type_into(settings->编辑框4, QStringLiteral("6"));
    message_box::take_shown();
    QTest::mouseClick(settings->按钮1, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{"保存成功"});
    settings->close();

    // ---- pick a project, rent three numbers
    choose(projects, QStringLiteral("快手"));
    auto* list = control<QTreeView>(main, "超级列表框1");
    auto* acquire = control<QPushButton>(main, "按钮2");
    auto* poll = control<QPushButton>(main, "按钮3");
    {
        QSignalSpy finished(main, &MainWindow::acquisition_finished);
        type_into(control<QLineEdit>(main, "编辑框2"), QStringLiteral("3"));
        QTest::mouseClick(acquire, Qt::LeftButton);
        ASSERT_TRUE(finished.wait(20000));
    }
    ASSERT_EQ(test::list_rows(list), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(test::list_cell(list, row, 1).size(), 11) << row;
    EXPECT_TRUE(message_box::take_shown().isEmpty());

    // ---- the poll started by itself with the first number and runs until every code arrived
    {
        QSignalSpy ended(main, &MainWindow::code_poll_ended);
        if (main->code_poll_active()) {
            EXPECT_EQ(poll->text(), QStringLiteral("获取检测中"));
            ASSERT_TRUE(ended.wait(30000));
        }
    }
    EXPECT_EQ(poll->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(acquire->isEnabled());
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(test::list_cell(list, row, 3), QStringLiteral("获取成功")) << row;
        EXPECT_TRUE(test::list_cell(list, row, 2).startsWith(QStringLiteral("您的验证码"))) << row;
    }

    // ---- click a row: the code cut out and on the clipboard, the number beside
    const QString sms = test::list_cell(list, 0, 2);
    const QString code = sms.mid(5, 6);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, test::list_row_rect(list, 0).center());
    EXPECT_EQ(control<QPlainTextEdit>(main, "编辑框4")->toPlainText(), code);
    EXPECT_EQ(control<QLineEdit>(main, "编辑框3")->text(), test::list_cell(list, 0, 1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);

    // ---- blacklist the second number
    const QString gone = test::list_cell(list, 1, 1);
    test::select_list_row(list, 1);
    menu_item(main, "取号", "加入黑名单")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(test::list_rows(list), 2, 10000);
    EXPECT_EQ(message_box::take_shown(), QStringList{"拉黑成功"});
    EXPECT_EQ(sim.settled_count("POST /sf.html"), 1u);
    EXPECT_EQ(sim.settled_count("sjhaoma=" + gone.toStdString() + " shifan=1"), 1u);

    // ---- a send-SMS project: one number, then a message from it
    choose(projects, QStringLiteral("微信发短信"));
    EXPECT_TRUE(control<QPushButton>(main, "按钮5")->isVisible());
    {
        QSignalSpy finished(main, &MainWindow::acquisition_finished);
        type_into(control<QLineEdit>(main, "编辑框2"), QStringLiteral("1"));
        QTest::mouseClick(acquire, Qt::LeftButton);
        ASSERT_TRUE(finished.wait(20000));
    }
    // The rows the person was done with went (the code clicked, the number blacklisted); the
    // code nobody looked at yet stays, above the new number.
    ASSERT_EQ(test::list_rows(list), 2);
    EXPECT_EQ(test::list_cell(list, 0, 3), QStringLiteral("获取成功"));
    EXPECT_EQ(test::list_cell(list, 1, 6), QStringLiteral("2001"));
    test::select_list_row(list, 1);
    type_into(control<QLineEdit>(main, "编辑框5"), QStringLiteral("明天见"));
    QTest::mouseClick(control<QPushButton>(main, "按钮5"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(message_box::take_shown(), QStringList{"短信已提交,请稍后检测发送状态"}, 10000);
    EXPECT_EQ(sim.settled_count("fsnr=明天见"), 1u);

    // ---- the status bar, written by the 3-s poll meanwhile
    const QStringList figures{"账号:demo", "码币:12.5", "积分:73", "最大获取号码数量:7"};
    auto status = [main] {
        QStringList parts;
        for (int part = 0; part < 4; ++part) parts << main->status_part_text(part);
        return parts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(status(), figures, 8000);
    EXPECT_EQ(session.max_numbers.load(), 7);

    // ---- the update check: the same version, then a newer one
    auto check_update = [&] {
        QSignalSpy checked(main, &MainWindow::update_checked);
        QTest::mousePress(control<QWidget>(main, "标签3"), Qt::LeftButton);
        EXPECT_TRUE(checked.wait(10000));
    };
    check_update();
    EXPECT_EQ(message_box::take_shown(), QStringList{"已经是最新版!"});
    EXPECT_TRUE(take_opened_urls().isEmpty());
    QTest::qWait(50);
    EXPECT_EQ(quits, 0);
    const std::string download = sim.base_url() + "/download";
    ASSERT_TRUE(sim.configure("version=4.0&download_url=" + download));
    check_update();
    EXPECT_EQ(message_box::take_shown(), QStringList{"客户端已升级,点击下载!"});
    EXPECT_EQ(take_opened_urls(), QStringList{QString::fromStdString(download)});
    QTRY_COMPARE(quits, 1);

    // ---- log in again from the menu as another account: the catalogue stays
    const std::size_t catalogue_loads = sim.settled_count("POST /tqxm.html");
    menu_item(main, "账号", "登陆")->trigger();
    login = client->login_window();
    ASSERT_NE(login, nullptr);
    QTRY_COMPARE(control<QLineEdit>(login, "编辑框1")->text(), QStringLiteral("demo"));  // remembered
    type_into(control<QLineEdit>(login, "编辑框1"), QStringLiteral("alice"));
    type_into(control<QLineEdit>(login, "编辑框2"), QStringLiteral("pw12345"));
    QTest::mouseClick(control<QPushButton>(login, "按钮2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(client->login_window() == nullptr, 10000);
    EXPECT_EQ(client->main_window(), main) << "not created again";
    EXPECT_EQ(main->status_part_text(0), QStringLiteral("账号alice"));
    EXPECT_EQ(session.user_name(), "alice");
    EXPECT_EQ(projects->count(), project_count);
    QStringList names_after;
    for (int i = 0; i < projects->count(); ++i) names_after << projects->itemText(i);
    EXPECT_EQ(names_after, project_names);
    EXPECT_EQ(sim.settled_count("POST /tqxm.html"), catalogue_loads) << "no catalogue request";
    // The next poll asks with the new login.
    QTRY_COMPARE_WITH_TIMEOUT(main->status_part_text(0), QStringLiteral("账号:alice"), 8000);

    // ---- "退出", confirmed
    message_box::take_shown();
    message_box::queue_answer(true);
    menu_item(main, "账号", "退出")->trigger();
    EXPECT_EQ(message_box::take_shown(), QStringList{"确定退出?"});
    QTRY_COMPARE(quits, 2);

    client.reset();
    message_box::set_test_mode(false);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The first run: no settings file at all. The defaults are in force from the login, so the
// code poll asks on its own until the codes came, and a click copies number and code.
TEST(WholeRoad, FirstRunWithoutASettingsFile) {
    // The codes come 8 s after the numbers: later than the first pass, 3 s after the press.
    test::SimProcess sim({"--code-delay-ms", "8000"});
    ASSERT_TRUE(sim.running());
    test::BaseAddressGuard addresses;
    set_base_addresses(sim.base_url(), sim.base_url());
    message_box::set_test_mode(true);
    const fs::path dir = fs::temp_directory_path() / ("first_run_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path settings_path = dir / "quorvelconfig.ini";
    ASSERT_FALSE(fs::exists(settings_path));

    SessionState session;
    auto client = std::make_unique<Application>(session, nullptr, SettingsFile(settings_path.string()), [] {});
    client->open_login();
    LoginWindow* login = client->login_window();
    ASSERT_NE(login, nullptr);
    type_into(control<QLineEdit>(login, "编辑框1"), QStringLiteral("demo"));
    type_into(control<QLineEdit>(login, "编辑框2"), QStringLiteral("demo123"));
    QTest::keyClick(control<QLineEdit>(login, "编辑框2"), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(client->main_window() != nullptr, 10000);
    MainWindow* main = client->main_window();
    auto* projects = control<QComboBox>(main, "组合框1");
    QTRY_VERIFY_WITH_TIMEOUT(projects->count() > 0, 10000);

    choose(projects, QStringLiteral("快手"));
    {
        QSignalSpy finished(main, &MainWindow::acquisition_finished);
        type_into(control<QLineEdit>(main, "编辑框2"), QStringLiteral("2"));
        QTest::mouseClick(control<QPushButton>(main, "按钮2"), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(20000));
    }
    auto* list = control<QTreeView>(main, "超级列表框1");
    ASSERT_EQ(test::list_rows(list), 2);

    // The defaults start the poll with the rental and poll on their own (every 3 s) until both
    // codes came.
    QSignalSpy ended(main, &MainWindow::code_poll_ended);
    if (main->code_poll_active()) {
        ASSERT_TRUE(ended.wait(30000));
    }
    for (int row = 0; row < 2; ++row) EXPECT_EQ(test::list_cell(list, row, 3), QStringLiteral("获取成功")) << row;
    EXPECT_TRUE(sim.wait_for_log("POST /tqdx.html", std::chrono::seconds(5), 3))
        << "the first pass came before the codes: asked again";

    // A click copies number and code, as the defaults say: the code, not the whole SMS.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    test::click_list_row(list, 0);
    const QString sms = test::list_cell(list, 0, 2);
    ASSERT_TRUE(sms.startsWith(QStringLiteral("您的验证码"))) << sms.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), test::list_cell(list, 0, 1) + QStringLiteral("|") + sms.mid(5, 6));
    EXPECT_TRUE(message_box::take_shown().isEmpty());

    client.reset();
    message_box::set_test_mode(false);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel
