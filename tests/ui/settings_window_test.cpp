#include "ui/settings_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/settings_keys.h"
#include "settings/verification_settings.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Holds the one settings window a test has open. find() looks inside that window, so it may be
// used only after open().
class SettingsWindowTest : public test::WindowTest {
protected:
    void TearDown() override {
        // The pointer is null if the window has already gone, and deleting null does nothing. The
        // window goes before the base class clears up the surroundings it was using.
        delete window_.data();
        WindowTest::TearDown();
    }

    // The window is created on the heap and belongs to the test. A second call replaces the
    // pointer without deleting the first window, so a test that opens twice deletes in between.
    SettingsWindow* open(QWidget* main_window = nullptr) {
        window_ = new SettingsWindow(main_window, SettingsFile(settings_path_));
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.data(), name);
    }
    // Raw bytes, with no conversion: the caller supplies GBK text and CRLF line ends itself.
    void write_raw(const std::string& bytes) const { test::write_file(settings_path_, bytes); }
    std::string raw_file() const { return test::read_file(settings_path_); }

    // A QPointer turns null when its window is destroyed, which is how the Escape test sees that
    // the window is gone and not merely hidden.
    QPointer<SettingsWindow> window_;
};

// QAbstractButton covers check boxes, radio buttons and push buttons alike; a group box is not one
// and needs its own case. For any other widget the "?" makes the comparison with the expected text
// fail.
QString text_of(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return QStringLiteral("?");
}

TEST_F(SettingsWindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
    SettingsFile(settings_path_).create_default_file();
    open();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("设置"));

    struct Row {
        const char* name;
        const char* parent;  // empty: the window itself
        QRect place;
        const char* text;
    };
    // Places are relative to the parent. 编辑框1 at (132, 68) in 分组框1 at (8, 8) lies at (140, 76) in
    // the window. The texts of the edit boxes are the values of the default file, so this table
    // also depends on create_default_file(). 按钮1 reaches furthest down and as far right as the
    // groups: it ends at 232 + 80 = 312 and 280 + 24 = 304.
    const Row rows[] = {
        {"分组框1", "", {8, 8, 304, 120}, "参数设置"},
        {"选择框1", "分组框1", {16, 24, 112, 16}, "自动复制手机号"},
        {"选择框2", "分组框1", {176, 24, 104, 16}, "自动复制验证码"},
        {"选择框3", "分组框1", {16, 48, 104, 16}, "自动获取验证码"},
        {"标签1", "分组框1", {16, 74, 112, 16}, "获取验证码间隔时间:"},
        {"编辑框1", "分组框1", {132, 68, 56, 22}, "3"},
        {"标签2", "分组框1", {199, 74, 40, 16}, "秒"},
        {"标签3", "分组框1", {16, 96, 112, 16}, "持续验证码时间:"},
        {"编辑框2", "分组框1", {132, 90, 56, 22}, "15"},
        {"标签4", "分组框1", {198, 96, 98, 16}, "分钟(最大15分钟)"},
        {"分组框2", "", {8, 152, 304, 120}, "提取验证码设置"},
        {"选择框4", "分组框2", {12, 24, 104, 16}, "自动提取验证码"},
        {"标签5", "分组框2", {12, 42, 56, 24}, "关键字:"},
        {"编辑框3", "分组框2", {68, 44, 72, 22}, "关键字"},
        {"单选框1", "分组框2", {152, 50, 32, 16}, "前"},
        {"单选框2", "分组框2", {188, 50, 40, 16}, "后"},
        {"编辑框4", "分组框2", {236, 44, 32, 22}, "4"},
        {"标签6", "分组框2", {276, 42, 16, 24}, "位"},
        {"标签7", "分组框2", {16, 80, 264, 32}, "如短信内容:您的验证码888888【XXXX】\n则关键为\"验证码\"选择后8位"},
        {"按钮1", "", {232, 280, 80, 24}, "保存"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* w = find<QWidget>(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), r.place);
        EXPECT_EQ(text_of(w), QString::fromUtf8(r.text));
        const QString parent = *r.parent ? QString::fromUtf8(r.parent) : QString();
        // The window as parent is turned into an empty name, to match the empty entries in the
        // table.
        EXPECT_EQ(w->parentWidget() == window_ ? QString() : w->parentWidget()->objectName(), parent);
    }
    // The window's client area holds every control.
    EXPECT_TRUE(window_->rect().contains(find<QWidget>("按钮1")->geometry()));
}

TEST_F(SettingsWindowTest, FileWithoutTheSectionOpensRepairedAndSavesTheRepairedValues) {
    // The file has a section, but not the one this window reads. It serves both as the
    // missing-section case and as foreign content that a save must leave alone.
    const std::string account = "[" + "账号设置"_gbk + "]\r\n" + "用户名"_gbk + "=Zx9Qa\r\n" + "密码"_gbk + "=\r\n";
    write_raw(account);
    open();

    EXPECT_EQ(find<QLineEdit>("编辑框1")->text(), "3");
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "15");
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QStringLiteral("关键字"));
    // Here the repaired value is 1, although a newly created default file holds 4. Repairing a
    // value and creating a file do not give the same result.
    EXPECT_EQ(find<QLineEdit>("编辑框4")->text(), "1");
    // With no section, neither radio button is chosen; the window does not pick one for the
    // person.
    for (const char* box : {"选择框1", "选择框2", "选择框3", "选择框4", "单选框1", "单选框2"}) {
        EXPECT_FALSE(find<QAbstractButton>(box)->isChecked()) << box;
    }

    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});
    const std::string raw = raw_file();
    EXPECT_EQ(raw.find(account), 0u) << "the account section stays byte for byte";
    // Read again from disk. The four values are joined into one text so that a failure shows all
    // of them together.
    const VerificationSettings saved = load_verification_settings(SettingsFile(settings_path_));
    EXPECT_EQ(saved.interval + "|" + saved.duration + "|" + saved.keyword + "|" + saved.digits,
              "3|15|" + "关键字"_gbk + "|1");
    EXPECT_FALSE(saved.copy_number || saved.copy_code || saved.auto_poll || saved.extract);
    // A choice that is off is written out as 假 and not left out, for both radio buttons.
    const std::string off = "=" + "假"_gbk;
    EXPECT_NE(raw.find("单选择框1"_gbk + off), std::string::npos);
    EXPECT_NE(raw.find("单选择框2"_gbk + off), std::string::npos);
    EXPECT_TRUE(window_->isVisible()) << "the window stays open after saving";
}

TEST_F(SettingsWindowTest, TypedTextIsRepairedWhenThePersonHasFinished) {
    SettingsFile(settings_path_).create_default_file();
    open();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.data()));
    enum Start { keep, select_all };
    struct Case {
        const char* box;
        Start start;
        QString typed;     // "\b" is Backspace
        QString while_in;  // the box's text while the person is still typing
        QString expected;  // after Enter
    };
    const QString keyword = QStringLiteral("关键字");
    const Case cases[] = {
        {"编辑框1", select_all, "10", "10", "10"},  // typed through "1", which alone is repaired
        {"编辑框1", select_all, "1", "1", "3"},
        {"编辑框1", select_all, "2", "2", "3"},
        {"编辑框1", keep, "\b", "", "3"},  // deleting the last digit: 3 when finished
        {"编辑框1", select_all, "5", "5", "5"},
        {"编辑框1", keep, "0", "50", "50"},
        {"编辑框1", keep, "x-", "50", "50"},                                              // digits only
        {"编辑框1", select_all, "99999999999999999999", "99999999999999999999", "3600"},  // at most an hour
        {"编辑框2", select_all, "16", "16", "15"},
        {"编辑框2", select_all, "\b", "", "15"},
        {"编辑框2", select_all, "7", "7", "7"},
        {"编辑框3", select_all, "a", "a", keyword},
        {"编辑框3", select_all, QStringLiteral("验"), QStringLiteral("验"), QStringLiteral("验")},
        // Fifteen Chinese characters are 30 bytes; the sixteenth makes 32.
        {"编辑框3", keep, QStringLiteral("一二三四五六七八九十一二三四"),
         QStringLiteral("验一二三四五六七八九十一二三四"), QStringLiteral("验一二三四五六七八九十一二三四")},
        {"编辑框3", keep, QStringLiteral("五"), QStringLiteral("验一二三四五六七八九十一二三四五"), keyword},
        {"编辑框3", select_all, QStringLiteral("码:&=;"), QStringLiteral("码:&=;"), QStringLiteral("码:&=;")},
        {"编辑框4", select_all, "0", "0", "1"},
        {"编辑框4", keep, "\b", "", "1"},
        {"编辑框4", keep, "2", "12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        auto* edit = find<QLineEdit>(c.box);
        edit->setFocus();
        edit->end(false);
        if (c.start == select_all) edit->selectAll();
        for (QChar ch : c.typed) {
            if (ch == u'\b') {
                QTest::keyClick(edit, Qt::Key_Backspace);
            } else if (ch.unicode() < 0x80) {
                QTest::keyClicks(edit, QString(ch));
            } else {
                // What an input method delivers for a Chinese character: a key event with text.
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
        }
        EXPECT_EQ(edit->text(), c.while_in);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), c.expected);
    }
    // A character a number box drops is told at the box, not dropped without a word.
    for (const auto& [typed, left, told] : {std::tuple{"-5", "5", true}, std::tuple{"7", "7", false}}) {
        SCOPED_TRACE(typed);
        auto* interval = find<QLineEdit>("编辑框1");
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        interval->setFocus();
        interval->selectAll();
        QTest::keyClicks(interval, QString::fromUtf8(typed));
        EXPECT_EQ(interval->text(), QString::fromUtf8(left));
        EXPECT_EQ(QToolTip::isVisible(), told);
        if (told) {
            EXPECT_EQ(QToolTip::text(), QStringLiteral("这里只能输入数字"));
        }
    }
    QToolTip::hideText();

    // Leaving a box repairs it too, and so does 保存 for a box the person is still in.
    auto* interval = find<QLineEdit>("编辑框1");
    interval->setFocus();
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("1"));
    find<QLineEdit>("编辑框2")->setFocus();
    EXPECT_EQ(interval->text(), QStringLiteral("3"));
    auto* digits = find<QLineEdit>("编辑框4");
    digits->setFocus();
    digits->selectAll();
    QTest::keyClicks(digits, QStringLiteral("0"));
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(digits->text(), QStringLiteral("1"));
    EXPECT_EQ(load_verification_settings(SettingsFile(settings_path_)).digits, "1");
}

// A value of the person's that the client changed is told with the save, once; one typed
// anew since is not; values repaired on loading the file were never the person's.
TEST_F(SettingsWindowTest, ValuesRepairedOnSaveAreTold) {
    SettingsFile(settings_path_).create_default_file();
    SettingsFile(settings_path_).write_value(settings_keys::verification_section(), "几位"_gbk, "0");
    open();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.data()));
    auto type_into = [&](const char* box, const QString& text) {
        auto* edit = find<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    };
    type_into("编辑框3", "a");
    type_into("编辑框1", "0");  // leaving 编辑框3 repaired it
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QStringLiteral("关键字"));
    type_into("编辑框3", "ab");  // typed anew: that repair is no longer news
    type_into("编辑框2", "99");  // still in the box when 保存 is pressed
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(),
              QStringList{QStringLiteral(
                  "保存成功\n获取验证码间隔时间为3到3600秒, 已改为3\n持续验证码时间为2到15分钟, 已改为15")});
    const VerificationSettings saved = load_verification_settings(SettingsFile(settings_path_));
    EXPECT_EQ(saved.interval + "|" + saved.duration + "|" + saved.keyword + "|" + saved.digits, "3|15|ab|1");

    type_into("编辑框2", "");
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功\n持续验证码时间为2到15分钟, 已改为15")})
        << "told once: the earlier repairs are not told again";
}

TEST_F(SettingsWindowTest, EscapeClosesTheWindowAndTabFollowsTheScreen) {
    SettingsFile(settings_path_).create_default_file();
    open();
    // Labels do not take part in the walk, and of the two radio buttons only 单选框1 is expected as a
    // stop.
    EXPECT_EQ(test::tab_walk(find<QWidget>("选择框1")),
              (QStringList{"选择框1", "选择框2", "选择框3", "编辑框1", "编辑框2", "选择框4", "编辑框3", "单选框1",
                           "编辑框4", "扩展按钮", "按钮1"}));
    test::press_escape(window_.data());
    // The window is destroyed through the event loop after the key press, hence the wait and not a
    // plain check.
    QTRY_VERIFY(window_.isNull());
}

TEST_F(SettingsWindowTest, LoadsTheFileAndSavesWhatTheUserChanged) {
    SettingsFile(settings_path_).create_default_file();
    open();
    // These six checks fix the starting point from the default file, so that the clicks below have
    // a known effect.
    EXPECT_TRUE(find<QCheckBox>("选择框1")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("选择框2")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("选择框3")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("选择框4")->isChecked());
    EXPECT_FALSE(find<QRadioButton>("单选框1")->isChecked());
    EXPECT_TRUE(find<QRadioButton>("单选框2")->isChecked());

    // 选择框2 goes from on to off and 选择框4 from off to on, which tests saving in both directions.
    QTest::mouseClick(find<QCheckBox>("选择框2"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("选择框4"), Qt::LeftButton);
    QTest::mouseClick(find<QRadioButton>("单选框1"), Qt::LeftButton);
    EXPECT_FALSE(find<QRadioButton>("单选框2")->isChecked()) << "the two choices exclude each other";
    // Nothing is selected first, so the "2" joins the 4 from the default file and gives 42.
    QTest::keyClicks(find<QLineEdit>("编辑框4"), "2");
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});

    const VerificationSettings s = load_verification_settings(SettingsFile(settings_path_));
    // 选择框1 and 选择框3 were not touched and must be saved as they were loaded, along with the changed
    // ones.
    EXPECT_TRUE(s.copy_number && s.auto_poll && s.extract && s.code_before);
    EXPECT_FALSE(s.copy_code || s.code_after);
    EXPECT_EQ(s.digits, "42");
    EXPECT_EQ(s.keyword, "关键字"_gbk);
}

// A settings file the person made read-only is kept as it is; the save says it failed, whether
// or not anything was changed.
TEST_F(SettingsWindowTest, SavingIntoAReadOnlyFileFails) {
    SettingsFile(settings_path_).create_default_file();
    const std::string before = raw_file();
    ASSERT_EQ(::chmod(settings_path_.c_str(), 0444), 0);
    open();
    message_box::take_shown();
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存失败")});
    QTest::mouseClick(find<QCheckBox>("选择框4"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存失败")});
    EXPECT_EQ(raw_file(), before);
    EXPECT_EQ(fs::status(settings_path_).permissions() & fs::perms::all, fs::perms::owner_read)
        << "still read-only, and the person's alone";
}

TEST_F(SettingsWindowTest, OpeningReleasesATopMostMainWindowAndNothingElse) {
    SettingsFile(settings_path_).create_default_file();
    QWidget main_window;
    // Set before show(), because changing a window flag hides a widget that is already visible.
    main_window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* on_top = new QCheckBox(QStringLiteral("顶置"), &main_window);
    on_top->setChecked(true);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));

    open(&main_window);
    EXPECT_FALSE(main_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags change, so dropping the top-most flag has to be followed by
    // showing the window again.
    EXPECT_TRUE(main_window.isVisible());
    // Only the window flag is released; the 顶置 box still carries the person's choice.
    EXPECT_TRUE(on_top->isChecked());

    // An ordinary main window keeps its flags.
    delete window_.data();
    QWidget ordinary;
    ordinary.show();
    // Taken after show() and just before opening, so any difference comes from the settings
    // window.
    const Qt::WindowFlags before = ordinary.windowFlags();
    open(&ordinary);
    EXPECT_EQ(ordinary.windowFlags(), before);
    // The settings window is deleted while the main window it was given still exists; the local
    // widget goes only at the end of the test. TearDown then finds a null pointer.
    delete window_.data();
}

}  // namespace
}  // namespace quorvel
