/*
 * Drives the extended settings page through simulated clicks and keystrokes, then checks the
 * result from outside: the settings read back from disk, a fake password store, the proxy
 * configuration in force and the message boxes shown. The fixture holds the store and the settings
 * window that leads to the page; a test first writes a default settings file, then opens the page,
 * edits it and clicks save. The store can answer at once or queue its answers, which lets a test
 * place a save or some typing before the password arrives. One test builds its own settings window
 * with no store at all.
 */
#include "ui/extended_settings_window.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QtTest/QTest>

#include <functional>
#include <tuple>

#include "http/proxy.h"
#include "support/fake_password_store.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/gbk_qstring.h"
#include "ui/settings_window.h"

namespace quorvel {
namespace {

// The tests share one way in, open(), which creates the settings window on first use and reuses it
// afterwards. Closing and reopening the page within a test therefore keeps the same settings
// window and the same store.
class ExtendedSettingsWindowTest : public test::WindowTest {
protected:
    // The settings window has no parent, so nothing else deletes it. It goes before the base class
    // tears down, while the settings and store_ it was given still exist. In a test that never
    // called open() the pointer is null, and deleting null does nothing.
    void TearDown() override {
        delete settings_window_.data();
        WindowTest::TearDown();
    }
    // Opened as a person does: 扩展设置... in the settings window.
    ExtendedSettingsWindow* open() {
        if (!settings_window_) settings_window_ = new SettingsWindow(nullptr, settings(), &store_);
        settings_window_->show();
        QTest::mouseClick(settings_window_->扩展按钮, Qt::LeftButton);
        return settings_window_->extended_window();
    }

    // Handed to the settings window by address, so it has to outlive that window; TearDown sees to
    // this.
    test::FakePasswordStore store_;
    // A QPointer does not own the window but turns null once the window is destroyed, so neither
    // open() nor TearDown can touch a dangling pointer.
    QPointer<SettingsWindow> settings_window_;
};

TEST_F(ExtendedSettingsWindowTest, OpensOnceFromTheSettingsWindowWithTheDefaults) {
    settings().create_default_file();
    ExtendedSettingsWindow* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("扩展设置"));
    EXPECT_EQ(settings_window_->扩展按钮->text(), QStringLiteral("扩展设置..."));
    EXPECT_EQ(settings_window_->扩展按钮->geometry(), QRect(8, 280, 88, 24)) << "beside the window's own controls";
    // A second click while the page is still open must lead back to the same object, so the
    // pointer is compared, not just the title.
    QTest::mouseClick(settings_window_->扩展按钮, Qt::LeftButton);
    EXPECT_EQ(settings_window_->extended_window(), page) << "the open page, not a second";

    EXPECT_TRUE(page->notify_box->isChecked());
    EXPECT_TRUE(page->sound_box->isChecked());
    EXPECT_FALSE(page->copy_box->isChecked());
    EXPECT_TRUE(page->poll_after_rental_box->isChecked());
    EXPECT_FALSE(page->keep_filter_box->isChecked());
    EXPECT_TRUE(page->proxy_none->isChecked());
    EXPECT_FALSE(page->proxy_host->isEnabled()) << "the manual proxy's boxes wait for 手动设置";
    EXPECT_FALSE(page->proxy_password->isEnabled()) << "no password for a proxy not set by hand";
    EXPECT_EQ(page->history_days->text(), QStringLiteral("90"));
    // Every control lies inside the page.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // findChildren also returns nested widgets, such as the inner parts of a combo box. Their
        // geometry is relative to their own parent, so comparing it with the page's rectangle
        // would mean nothing.
        if (w->parentWidget() != page) continue;
        EXPECT_TRUE(page->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}

// Follows one set of edits through the whole round trip: typed into the page, saved, loaded from
// the file, and finally shown again by a newly opened page.
TEST_F(ExtendedSettingsWindowTest, SavesTheOptionsAndKeepsTheProxyPasswordOutOfTheFile) {
    settings().create_default_file();
    ExtendedSettingsWindow* page = open();
    ASSERT_NE(page, nullptr);
    page->notify_box->setChecked(false);
    page->copy_box->setChecked(true);
    page->poll_after_rental_box->setChecked(false);
    page->keep_filter_box->setChecked(true);
    page->pattern_edit->setText(QStringLiteral("码(\\d{6})"));
    // A real click instead of setChecked, and it has to come before the proxy boxes are typed
    // into: they are disabled until manual mode is chosen, and a disabled box takes no keys.
    QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
    EXPECT_TRUE(page->proxy_host->isEnabled());
    page->proxy_type->setCurrentIndex(page->proxy_type->findText(QStringLiteral("SOCKS5")));
    page->proxy_host->setText(QStringLiteral(" 127.0.0.1 "));  // pasted with blanks around it
    // As many digits as the largest value has, and no more.
    for (auto [box, typed, taken] :
         {std::tuple{page->proxy_port, "655351", "65535"}, std::tuple{page->history_days, "36501", "3650"}}) {
        // The box starts empty so that the limit applies to the typed digits alone: of 655351 the
        // sixth digit is dropped, leaving 65535, and of 36501 the fifth, leaving 3650.
        box->clear();
        QToolTip::hideText();
        // Qt hides a tooltip after a short delay. Without this wait, the tip left by the port box
        // could still be visible and satisfy the check made for the history box.
        QTRY_VERIFY(!QToolTip::isVisible());
        QTest::keyClicks(box, QString::fromLatin1(typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(taken)) << box->objectName().toStdString();
        // The dropped digit is told at the box.
        EXPECT_TRUE(QToolTip::isVisible()) << box->objectName().toStdString();
        // The limit named in the tip is the length of the accepted text, so 5 for the port and 4
        // for the days.
        EXPECT_EQ(QToolTip::text(), QStringLiteral("这里最多%1位数字").arg(static_cast<int>(std::strlen(taken))));
    }
    page->proxy_port->clear();
    QToolTip::hideText();
    // The x is dropped and the digits around it stay, which leaves 1080, the port expected from
    // the file further down.
    QTest::keyClicks(page->proxy_port, QStringLiteral("10x80"));  // digits only
    EXPECT_EQ(QToolTip::text(), QStringLiteral("这里只能输入数字"));
    QToolTip::hideText();
    page->proxy_user->setText(QStringLiteral("user"));
    page->proxy_password->setText(QStringLiteral("s3cret"));
    // Zero is below the allowed range but is not refused: saving goes through, and both the box
    // and the file end up with 1.
    page->history_days->setText(QStringLiteral("0"));
    QTest::mouseClick(page->save_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功\n保留天数为1到3650天, 已改为1")})
        << "a repaired value is told";
    EXPECT_EQ(page->history_days->text(), QStringLiteral("1")) << "repaired to the least";

    const ExtendedSettings s = load_extended_settings(settings());
    EXPECT_FALSE(s.notify);
    EXPECT_TRUE(s.copy_on_arrival);
    EXPECT_FALSE(s.poll_after_rental);
    EXPECT_TRUE(s.keep_filter);
    // The stored pattern is GBK bytes, so the expected literal is converted before the comparison.
    EXPECT_EQ(s.code_pattern, "码(\\d{6})"_gbk);
    EXPECT_EQ(s.proxy_mode, ProxyMode::manual);
    EXPECT_EQ(s.proxy_type, ProxyType::socks5);
    // The blanks pasted around the address are gone by the time it is saved.
    EXPECT_EQ(s.proxy_host, "127.0.0.1");
    EXPECT_EQ(s.proxy_port, 1080);
    EXPECT_EQ(s.history_days, 1);
    // The store's key is derived from the settings, so it is computed from what was loaded back,
    // not from what was typed.
    EXPECT_EQ(store_.kept[ExtendedSettingsWindow::proxy_password_key(s)], "s3cret");
    EXPECT_EQ(test::read_file(settings_path_).find("s3cret"), std::string::npos);

    // Opened again: the password comes from the store.
    page->close();
    // The page may go away only after further events are handled, so this keeps the event loop
    // running until the pointer is null. Calling open() sooner could return the page that is
    // closing.
    QTRY_VERIFY(settings_window_->extended_window() == nullptr);
    page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->proxy_manual->isChecked());
    EXPECT_EQ(page->proxy_password->text(), QStringLiteral("s3cret"));
}

// The store answers late: a save meanwhile keeps the stored password, a password typed
// meanwhile wins over the late answer.
TEST_F(ExtendedSettingsWindowTest, ASaveBeforeTheStoreAnswersKeepsTheStoredPassword) {
    settings().create_default_file();
    ExtendedSettings s = load_extended_settings(settings());
    s.proxy_mode = ProxyMode::manual;
    s.proxy_host = "127.0.0.1";
    s.proxy_port = 3128;
    s.proxy_user = "user";
    ASSERT_TRUE(save_extended_settings(settings(), s));
    // Computed from the same values just written to the file, so the page asks the store under
    // this very key.
    const std::string key = ExtendedSettingsWindow::proxy_password_key(s);
    store_.kept[key] = "s3cret";
    // Set before the page opens, so that its request for the password is queued in deferred
    // instead of being answered. The test then delivers the answer by calling the queued function
    // itself.
    store_.defer = true;

    ExtendedSettingsWindow* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(store_.deferred.size(), 1u);
    QTest::mouseClick(page->save_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(store_.saves, 0) << "an empty box not yet filled is not the password";
    EXPECT_EQ(store_.kept[key], "s3cret");
    store_.deferred.front()();
    // Emptied so that what is queued later can only come from the second opening; defer is still
    // on.
    store_.deferred.clear();
    EXPECT_EQ(page->proxy_password->text(), QStringLiteral("s3cret"));

    page->close();
    QTRY_VERIFY(settings_window_->extended_window() == nullptr);
    page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(store_.deferred.empty());
    QTest::keyClicks(page->proxy_password, QStringLiteral("new"));
    store_.deferred.back()();
    EXPECT_EQ(page->proxy_password->text(), QStringLiteral("new")) << "typed meanwhile, kept";
    QTest::mouseClick(page->save_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(store_.kept[key], "new");
}

// What cannot work is refused, naming the field, the focus taken there; nothing is saved.
TEST_F(ExtendedSettingsWindowTest, RefusesWhatCannotWorkAndSavesNothing) {
    settings().create_default_file();
    // Taken before the page opens and compared after each refusal, so even a partly written save
    // would show up as a difference.
    const std::string before = test::read_file(settings_path_);
    ExtendedSettingsWindow* page = open();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* what;
        std::function<void()> set;
        QWidget* field;
        QString message;
    };
    // Returns a function instead of acting at once, because the table is built before the loop
    // runs. The host and port are captured by value, since the arguments are gone by the time it
    // is called.
    const auto manual = [page](const QString& host, const QString& port) {
        return [page, host, port] {
            QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
            page->proxy_host->setText(host);
            page->proxy_port->setText(port);
        };
    };
    const Case cases[] = {
        {"manual proxy without an address", manual("", "1080"), page->proxy_host, "代理地址不能为空"},
        {"manual proxy without a port", manual("127.0.0.1", ""), page->proxy_port, "代理端口应为1到65535之间的数字"},
        {"a port beyond the last", manual("127.0.0.1", "70000"), page->proxy_port, "代理端口应为1到65535之间的数字"},
        {"the port after the last", manual("127.0.0.1", "65536"), page->proxy_port, "代理端口应为1到65535之间的数字"},
        {"an address that is no host", manual("a b/c", "1080"), page->proxy_host, "代理地址无效: a b/c"},
        {"a pattern that does not compile", [page] { page->pattern_edit->setText(QStringLiteral("([0-9")); },
         page->pattern_edit, "验证码规则不是有效的正则表达式"},
        {"a sound file that does not exist",
         [page, this] { page->sound_file_edit->setText(QString::fromStdString((dir_ / "无此文件.wav").string())); },
         page->sound_file_edit,
         QStringLiteral("声音文件不存在: ") + QString::fromStdString((dir_ / "无此文件.wav").string())},
        {"a folder for a sound file",
         [page, this] { page->sound_file_edit->setText(QString::fromStdString(dir_.string())); }, page->sound_file_edit,
         QStringLiteral("声音文件不存在: ") + QString::fromStdString(dir_.string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        QTest::mouseClick(page->save_button, Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(), QStringList{c.message});
        // Asks the page which of its children holds the focus, which works even when the page is
        // not the active window.
        EXPECT_EQ(page->focusWidget(), c.field);
        EXPECT_EQ(test::read_file(settings_path_), before) << "nothing saved";
        EXPECT_EQ(proxy_config(), ProxyConfig{}) << "nothing put in force";
        // Back to what works.
        QTest::mouseClick(page->proxy_none, Qt::LeftButton);
        page->pattern_edit->clear();
        page->sound_file_edit->clear();
    }
    // A pattern that compiles and a sound file that is there pass.
    const std::string wav = (dir_ / "提示.wav").string();
    // Four bytes are no playable sound, but they are enough here, since what the save requires is
    // a file at that path.
    test::write_file(wav, "RIFF");
    page->sound_file_edit->setText(QString::fromStdString(wav));
    page->pattern_edit->setText(QStringLiteral("码(\\d{6})"));
    manual("127.0.0.1", "65535")();  // the last port there is
    QTest::mouseClick(page->save_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(load_extended_settings(settings()).proxy_port, 65535);
}

// Without a password store, a proxy password holds for this run only, and saying so is owed
// only when there is a password.
TEST_F(ExtendedSettingsWindowTest, WithoutAPasswordStoreAPasswordIsToldToHoldForThisRunOnly) {
    settings().create_default_file();
    // Built here rather than through open(), which would pass the fixture's store. As a local it
    // is destroyed at the end of the test, and settings_window_ stays null.
    SettingsWindow settings_window(nullptr, settings(), nullptr);
    QTest::mouseClick(settings_window.扩展按钮, Qt::LeftButton);
    ExtendedSettingsWindow* page = settings_window.extended_window();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
    page->proxy_host->setText(QStringLiteral("127.0.0.1"));
    page->proxy_port->setText(QStringLiteral("3128"));
    page->proxy_user->setText(QStringLiteral("user"));
    // The order matters: the empty password comes second, so that round also shows that clearing
    // the box removes the password already in force.
    for (const QString& password : {QStringLiteral("s3cret"), QString()}) {
        page->proxy_password->setText(password);
        QTest::mouseClick(page->save_button, Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(),
                  QStringList{password.isEmpty()
                                  ? QStringLiteral("保存成功")
                                  : QStringLiteral("保存成功\n没有可用的密码存储,代理密码只在本次运行中有效")});
        EXPECT_EQ(proxy_config().password, to_gbk(password)) << "in force for this run";
    }
}

TEST_F(ExtendedSettingsWindowTest, EscapeClosesThePageAndTabFollowsTheScreen) {
    settings().create_default_file();
    ExtendedSettingsWindow* page = open();
    ASSERT_NE(page, nullptr);
    // Tab skips disabled widgets, so the manual proxy is chosen first to bring its boxes into the
    // walk.
    QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
    // Reading order: down the page, left to right in a row.
    const QStringList walked = test::tab_walk(page->keep_filter_box);
    QList<QWidget*> reached;
    for (const QString& name : walked) reached << page->findChild<QWidget*>(name);
    // Keeps the loop below from passing on a walk that is empty or stops early.
    ASSERT_GE(reached.size(), 10) << walked.join(' ').toStdString();
    for (int i = 1; i < reached.size(); ++i) {
        ASSERT_NE(reached[i], nullptr) << walked[i].toStdString();
        // Positions are mapped to the page because a control inside a container reports its
        // position relative to that container.
        const QPoint a = reached[i - 1]->mapTo(page, QPoint(0, 0));
        const QPoint b = reached[i]->mapTo(page, QPoint(0, 0));
        // Tops within 4 pixels count as one row, since controls of different heights rarely align
        // exactly. From y 100, a control at 103 must lie further right, while one at 105 is
        // already the next row and may start anywhere.
        EXPECT_TRUE(b.y() > a.y() + 4 || (std::abs(b.y() - a.y()) <= 4 && b.x() > a.x()))
            << walked[i - 1].toStdString() << " before " << walked[i].toStdString();
    }
    EXPECT_EQ(walked.last(), QStringLiteral("save_button"));

    test::press_escape(page);
    QTRY_VERIFY(settings_window_->extended_window() == nullptr);
}

}  // namespace
}  // namespace quorvel
