#include "client/history_place.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/number_list_model.h"
#include "ui/service_text.h"
#include "ui/translations.h"
#include "ui/web_page.h"
#include "ui/window_habits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "files/program_directory.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/file_dialog.h"

namespace quorvel {
namespace {

// The euro sign is in the sample because GBK tables differ on it, so both directions have to agree
// on its bytes for the round trip to hold.
TEST(UiSupport, GbkTextsCrossTheWindowEdgeUnchanged) {
    const std::string gbk = "登陆中 €5 用户名或密码错误"_gbk;
    EXPECT_EQ(from_gbk(gbk), QStringLiteral("登陆中 €5 用户名或密码错误"));
    EXPECT_EQ(to_gbk(from_gbk(gbk)), gbk);
    // A null string converts to an empty one, so callers need no check of their own.
    EXPECT_EQ(to_gbk(QString()), "");
}

// A window's frame over the window that opened it, moved and made smaller to lie wholly on a
// 1280 x 800 screen whose top 30 pixels are a panel.
TEST(UiSupport, WindowsArePlacedWhollyOnTheScreen) {
    const QRect room(0, 30, 1280, 770);
    const struct {
        const char* what;
        QSize frame;
        QRect over;
        QRect expected;
    } centred[] = {
        {"centred over its opener", {400, 300}, {340, 200, 600, 400}, {440, 250, 400, 300}},
        {"an opener at the bottom right", {400, 300}, {1000, 600, 400, 300}, {880, 500, 400, 300}},
        {"an opener under the panel", {400, 300}, {-100, 0, 200, 100}, {0, 30, 400, 300}},
        {"higher than the screen", {1102, 900}, {340, 200, 600, 400}, {89, 30, 1102, 770}},
        {"wider than the screen", {1500, 300}, {0, 30, 1280, 770}, {0, 265, 1280, 300}},
    };
    for (const auto& c : centred) EXPECT_EQ(centred_inside(c.frame, c.over, room), c.expected) << c.what;
    EXPECT_EQ(moved_inside(QRect(1200, 700, 300, 200), room), QRect(980, 600, 300, 200)) << "a kept place";
    EXPECT_EQ(moved_inside(QRect(100, 100, 300, 200), room), QRect(100, 100, 300, 200)) << "already on it";
}

TEST(UiSupport, OnlyWebAddressesAreOpened) {
    message_box::set_test_mode(true);
    struct Case {
        const char* url;
        bool opened;
    };
    // The scheme is matched without regard to case, but the address is not trimmed: the same kind
    // of address with a leading space is refused, as is an empty one.
    const Case cases[] = {
        {"http://127.0.0.1:18080/", true}, {"HTTPS://127.0.0.1/zhuce2.html", true},
        {"file:///etc/passwd", false},     {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},    {"ftp://127.0.0.1/x", false},
        {" http://127.0.0.1/", false},     {"", false},
    };
    // Filled in table order from the accepted rows, so the comparison after the loop shows two
    // things: refused addresses leave no record, and accepted ones are recorded exactly as given,
    // with "HTTPS" still in capitals.
    QStringList expected;
    for (const Case& c : cases) {
        EXPECT_EQ(open_url(QString::fromUtf8(c.url)), c.opened) << c.url;
        if (c.opened) expected << QString::fromUtf8(c.url);
    }
    EXPECT_EQ(take_opened_urls(), expected);
    message_box::set_test_mode(false);
}

TEST(UiSupport, BoxesAreRecordedInTestModeAndQuestionsTakeQueuedAnswers) {
    message_box::set_test_mode(true);
    message_box::show(QStringLiteral("<b>保存成功</b>"));
    // One queued answer serves one question: the first call uses it up and returns true, the
    // second finds none and returns false.
    message_box::queue_answer(true);
    EXPECT_TRUE(message_box::ask_yes_no(QStringLiteral("确定退出?")));
    EXPECT_FALSE(message_box::ask_yes_no(QStringLiteral("确定退出?"))) << "No without a queued answer";
    // Messages and questions share one record, in the order they were raised, and the markup is
    // kept as typed.
    EXPECT_EQ(message_box::take_shown(), (QStringList{QStringLiteral("<b>保存成功</b>"), QStringLiteral("确定退出?"),
                                                      QStringLiteral("确定退出?")}));
    // Taking the record also empties it, so one test's boxes do not reach the next.
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    message_box::set_test_mode(false);
}

// The real box: closed from a timer once it is up, after its settings are read.
TEST(UiSupport, RealBoxIsATitledPlainTextModalBoxWithoutIcon) {
    message_box::set_test_mode(false);
    // The defaults for format, icon and modality differ from the values expected below, so a box
    // that was not read cannot pass by chance.
    struct Seen {
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::Information;
        Qt::WindowModality modality = Qt::NonModal;
        QMessageBox::StandardButtons buttons;
        QStringList captions;
        bool closed = false;
    } seen;
    // Qt's own texts in Chinese, as the entry loads them.
    ASSERT_TRUE(install_qt_translations()) << "qt6-translations-l10n is installed by scripts/setup";
    QTimer poll;
    poll.setInterval(10);
    // The timer keeps firing inside the box's own event loop, while show() or ask_yes_no() below
    // is still waiting. The lambda therefore runs in the middle of those calls and ends them by
    // clicking a button.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is up find no modal widget and wait for the next one. Once a box
        // was read, closed blocks further reads until the test resets it.
        if (!box || seen.closed) return;
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        // Sorted so that the check does not depend on the order in which the box lists its
        // buttons. By code unit 否 (U+5426) comes before 是 (U+662F), which is why No stands first
        // in the expected list.
        captions.sort();
        seen = {box->windowTitle(),
                box->text(),
                box->textFormat(),
                box->icon(),
                box->windowModality(),
                box->standardButtons(),
                captions,
                true};
        // A box with a No button is a question and is answered Yes, which makes ask_yes_no()
        // return true; a plain message has just OK.
        box->button(box->standardButtons() & QMessageBox::No ? QMessageBox::Yes : QMessageBox::Ok)->click();
    });
    poll.start();

    message_box::show(QStringLiteral("<b>用户名或密码错误</b>"));
    ASSERT_TRUE(seen.closed);
    EXPECT_EQ(seen.title, QStringLiteral("信息："));
    EXPECT_EQ(seen.text, QStringLiteral("<b>用户名或密码错误</b>"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.captions, QStringList{"确定"});

    // Lets the still running timer handle the second box; with closed left true it would ignore
    // the question, and the call would wait forever.
    seen.closed = false;
    EXPECT_TRUE(message_box::ask_yes_no(QStringLiteral("确定退出?")));
    ASSERT_TRUE(seen.closed);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.captions, (QStringList{"否(&N)", "是(&Y)"}));
}

// The window the person works in: the box opens centred over it, wide enough for its title
// beside the frame's buttons, its text selectable for copying; Escape closes it.
TEST(UiSupport, RealBoxOpensOverItsWindowWithRoomForItsTitle) {
    message_box::set_test_mode(false);
    QWidget window;
    window.setWindowTitle(QStringLiteral("历史记录"));
    window.setGeometry(120, 90, 640, 420);
    window.show();
    window.activateWindow();
    // Activation reaches the application through the event loop. show() is given no owner below,
    // yet the box must end up with this window as its parent, so the window has to be active
    // first.
    QTRY_VERIFY(QApplication::activeWindow() == &window);

    // Copied out while the box is up, since the box itself is not to be touched after show() has
    // returned.
    QRect box_place;
    QWidget* owner = nullptr;
    Qt::TextInteractionFlags text_flags;
    test::when_box_shows([&](QMessageBox* box) {
        box_place = box->frameGeometry();
        owner = box->parentWidget();
        // The name is the one Qt gives the label holding the box's text. If it is not found, the
        // flags stay empty and the last check fails.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            text_flags = label->textInteractionFlags();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    message_box::show(QStringLiteral("保存成功"));  // returns once Escape closed it

    EXPECT_EQ(owner, &window);
    // The distance is the sum of the x and y offsets, which leaves room for rounding halves.
    // Placed as asked and without a frame, the window has its centre at (439, 299): a box centred
    // at (440, 300) is 2 away and passes, one at (441, 300) is 3 away and fails.
    EXPECT_LE((box_place.center() - window.frameGeometry().center()).manhattanLength(), 2)
        << "box " << box_place.x() << "," << box_place.y() << " " << box_place.width() << "x" << box_place.height();
    EXPECT_GE(box_place.width(), message_box::minimum_width());
    // The title is measured in the title bar's font, not the box's, and 150 pixels are added for
    // the frame's buttons: a title 60 pixels wide needs a minimum of 210.
    EXPECT_GE(
        message_box::minimum_width(),
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(QStringLiteral("信息：")) + 150);
    EXPECT_TRUE(text_flags & Qt::TextSelectableByMouse);
}

// Enter presses the default button; a question that destroys data defaults to No; Escape is No.
TEST(UiSupport, RealQuestionAnswersEnterWithItsDefault) {
    message_box::set_test_mode(false);
    struct Case {
        const char* what;
        message_box::Default default_answer;
        Qt::Key key;
        bool yes;
    };
    // The Escape row has Yes as its default, so its No can come from the key alone and not from
    // the default button.
    const Case cases[] = {
        {"Enter, default Yes", message_box::Default::yes, Qt::Key_Return, true},
        {"Enter, default No", message_box::Default::no, Qt::Key_Return, false},
        {"Escape", message_box::Default::yes, Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed again for each case and before the question, which does not return until a key has
        // closed its box.
        test::when_box_shows([&](QMessageBox* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(message_box::ask_yes_no(QStringLiteral("确定清空全部历史记录?"), c.default_answer), c.yes);
    }
}

// Qt's own file dialog and calendar speak Chinese, whatever the desktop's language: texts Qt's
// translation lacks, and the dates the file list writes in the desktop's format. One call
// switches them all, English included.
TEST(UiSupport, QtsOwnDialogsSpeakTheClientsLanguage) {
    // The process id keeps runs side by side out of each other's folder. The subfolder gives the
    // file list a row whose type and date can be read.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "子文件夹");
    struct Seen {
        QString folder_type, date, cancel, month;
        QString expected_date;
    };
    // Opens the dialog and the calendar in whatever language is set at that moment and returns the
    // texts they show, so the language must be switched before each call.
    auto look = [&] {
        Seen seen;
        QFileDialog* dialog = client_file_dialog(nullptr, QStringLiteral("选择"), QString::fromStdString(dir.string()),
                                                 QStringLiteral("WAV (*.wav)"));
        dialog->show();
        // The dialog shows its files through a proxy over the file system model. If either is of
        // another kind, the empty result fails the checks on the folder's type.
        auto* files = qobject_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel());
        if (!files) return seen;
        const QModelIndex sub = files->index(QString::fromStdString((dir / "子文件夹").string()));
        // The model reads folders in the background, so its rows arrive some time after show().
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(sub.parent()) > 0; }));
        // Indexes belong to one model: the one found in the source has to be mapped before the
        // texts the dialog displays can be read. Column 2 holds the type and column 3 the date.
        const QModelIndex row = dialog->proxyModel()->mapFromSource(sub);
        seen.folder_type = row.siblingAtColumn(2).data().toString();
        seen.date = row.siblingAtColumn(3).data().toString();
        // Written in the default locale, so comparing it with the shown date tells whether the
        // list follows the language switch. The Chinese round also compares with a fixed locale,
        // in case the default itself was not switched.
        seen.expected_date = QLocale().toString(files->lastModified(sub), QLocale::ShortFormat);
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) seen.cancel = cancel->text();
        QCalendarWidget calendar;
        seen.month = calendar.locale().monthName(12);
        dialog->close();
        return seen;
    };

    ASSERT_TRUE(use_qt_language(client_language()));
    const Seen chinese = look();
    EXPECT_EQ(chinese.folder_type, QStringLiteral("文件夹"));
    EXPECT_EQ(chinese.date, chinese.expected_date);
    EXPECT_EQ(chinese.date, QLocale(QLocale::Chinese, QLocale::China)
                                .toString(QFileInfo(QString::fromStdString((dir / "子文件夹").string())).lastModified(),
                                          QLocale::ShortFormat));
    EXPECT_EQ(chinese.cancel, QStringLiteral("取消"));
    EXPECT_EQ(chinese.month, QStringLiteral("十二月"));

    // Switching a second time shows that the Chinese texts are replaced and do not linger from the
    // first call.
    ASSERT_TRUE(use_qt_language(QLocale(QLocale::English, QLocale::UnitedStates)));
    const Seen english = look();
    EXPECT_EQ(english.folder_type, QStringLiteral("Folder"));
    EXPECT_FALSE(english.cancel.isEmpty());
    EXPECT_NE(english.cancel, QStringLiteral("取消"));
    EXPECT_EQ(english.month, QStringLiteral("December"));

    // Puts the client's language back, because the translation and the default locale outlive this
    // test.
    ASSERT_TRUE(install_qt_translations());
    std::filesystem::remove_all(dir);
}

// The desktop's opener is asked, and its answer counts: one that fails (no browser) is told as
// not opened, whatever Qt's own call would have claimed.
TEST(UiSupport, AnAddressCountsAsOpenedOnlyWhenTheOpenerSucceeded) {
    message_box::set_test_mode(true);
    // Test mode stays on, but the opener is now really started, which lets the script below decide
    // the outcome.
    run_opener_in_test_mode(true);
    const std::filesystem::path bin =
        std::filesystem::temp_directory_path() / ("quorvel_opener_" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so its xdg-open is found before an installed one, while the rest
    // of the path stays usable.
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
    struct Case {
        const char* what;
        const char* script;  // the body of xdg-open
        const char* url;
        bool opened;
        bool asked;
    };
    // The last row's script would succeed, so its refusal must come from the address check, before
    // any opener is started.
    const Case cases[] = {
        {"no browser", "echo 'xdg-open: no method available for opening' >&2; exit 3", "http://127.0.0.1/x", false,
         true},
        {"a browser took it", "exit 0", "https://127.0.0.1/download", true, true},
        {"not a web address", "exit 0", "file:///etc/passwd", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string asked_file = (bin / "asked").string();
        // Removes the previous case's trace; otherwise the refused address would seem to have been
        // asked about.
        std::filesystem::remove(asked_file);
        // The script writes its first argument to the file before running the case's body, so a
        // failing opener leaves a trace too. No newline is added, which lets the file be compared
        // with the address as it is.
        test::write_file((bin / "xdg-open").string(),
                         std::string("#!/bin/sh\nprintf '%s' \"$1\" > '") + asked_file + "'\n" + c.script + "\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        QObject context;
        int answers = 0;
        // Starts as the opposite of what is expected, so the check holds only if the callback has
        // set it.
        bool opened = !c.opened;
        open_url_checked(QString::fromUtf8(c.url), &context, [&](bool ok) {
            ++answers;
            opened = ok;
        });
        // The answer comes through the event loop, which this keeps running until the callback has
        // been called.
        QTRY_COMPARE(answers, 1);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(std::filesystem::exists(asked_file), c.asked);
        if (c.asked) {
            EXPECT_EQ(test::read_file(asked_file), c.url);
        }
    }
    EXPECT_TRUE(take_opened_urls().isEmpty()) << "run for real, not recorded";
    qputenv("PATH", path);
    run_opener_in_test_mode(false);
    message_box::set_test_mode(false);
    std::filesystem::remove_all(bin);
}

// Tooltips of the service's or an SMS's text show the text as it is, whatever markup it holds:
// Qt's guess whether a text is markup is never left to decide.
TEST(UiSupport, TooltipsOfServiceTextsShowTheTextAsItIs) {
    const QString texts[] = {
        QStringLiteral("<b>粗体</b> & <a href='http://x.example'>链接</a>"),
        QStringLiteral("<font color=red size=7>红</font>\n第二行  两个空格\t制表"),
        QStringLiteral("a < b && c > d; &lt;not an entity&gt;"),
        QStringLiteral("plain"),
    };
    for (const QString& text : texts) {
        const QString tip = plain_tooltip(text);
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << "always read the same way";
        EXPECT_EQ(test::tooltip_text(tip), text);
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    }
    EXPECT_TRUE(plain_tooltip(QString()).isEmpty()) << "no tooltip at all";

    // Where they are used: a status-bar part, and a cell of the number list.
    const std::string markup = "<h1 style='font-size:72px'>" + std::string(300, 'x') + "</h1>";
    QLabel part;
    show_service_text(&part, markup);
    EXPECT_EQ(test::tooltip_text(part.toolTip()).remove(u'\n'), QString::fromStdString(markup));

    NumberList rows;
    NumberListModel model(rows);
    const RowId id = rows.append({"13800000001", "1001", "", ""});
    rows.write_result(id, "<i>" + std::string(300, 'y') + "</i>", "获取失败"_gbk);
    QCoreApplication::processEvents();
    const QString tip = model.index(0, kCodeColumn).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(test::tooltip_text(tip).remove(u'\n'), QString::fromStdString("<i>" + std::string(300, 'y') + "</i>"));

    // A line of 256 bytes is shown whole and needs no tooltip; one byte more is cut there, and
    // the tooltip has it whole.
    for (const std::size_t bytes : {std::size_t{256}, std::size_t{257}}) {
        const std::string line(bytes, 'z');
        QLabel cell;
        show_service_text(&cell, line);
        EXPECT_EQ(cell.text(), QString(256, u'z')) << bytes;
        EXPECT_EQ(test::tooltip_text(cell.toolTip()).remove(u'\n'),
                  bytes == 256 ? QString() : QString::fromStdString(line))
            << bytes;
    }
}

// A tooltip of a long SMS or balance stays within the screen: its lines are broken at a
// blank where one is near, and a text of more than a screenful is cut and marked.
TEST(UiSupport, TooltipsOfLongTextsFitOnTheScreen) {
    const QString words = QStringLiteral("word ").repeated(600);
    struct Case {
        const char* name;
        QString text;
        bool whole;  // every character still there (line breaks aside)
    } cases[] = {
        {"3000 digits", QString(3000, u'7'), false},
        {"3000 CJK characters", QString(3000, QChar(0x9A8C)), false},
        {"600 words", words, false},
        {"400 short lines", QStringLiteral("第几行\n").repeated(400), false},
        {"two lines of 100", QString(100, u'a') + u'\n' + QString(100, u'b'), true},
    };
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    for (const Case& c : cases) {
        const QString tip = plain_tooltip(c.text);
        const QString shown = test::tooltip_text(tip);
        // Shown as Qt shows a tooltip: a word-wrapping label at its preferred size.
        QLabel label;
        label.setWordWrap(true);
        label.setText(tip);
        const QSize size = label.sizeHint();
        EXPECT_LE(size.width(), screen.width() / 2) << c.name;
        EXPECT_LE(size.height(), screen.height()) << c.name;
        for (const QString& line : shown.split(u'\n')) EXPECT_LE(line.size(), 80) << c.name;
        if (c.whole) {
            EXPECT_EQ(QString(shown).remove(u'\n'), QString(c.text).remove(u'\n')) << c.name;
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name << " is marked as cut";
            EXPECT_TRUE(QString(c.text).remove(u'\n').startsWith(QString(shown).chopped(1).remove(u'\n').left(60)))
                << c.name;
        }
    }
    // A break falls on a blank near the line's end, never inside a word.
    for (const QString& line : test::tooltip_text(plain_tooltip(words)).split(u'\n'))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^(word ?)+\u2026?$")).match(line).hasMatch())
            << line.toStdString();
}

// The history of an installed client stays where earlier versions kept it, the folder Qt names
// for an application called "quorvel", with and without XDG_DATA_HOME.
TEST(UiSupport, TheHistorysFolderIsTheOneQtNamed) {
    // Qt builds the folder from the application's name, so the name is set for the comparison and
    // restored at the end.
    const QString name_before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    // Kept as a copy, since changing the environment may invalidate the pointer, and as an
    // optional, so that an unset variable is unset again and not left empty.
    std::optional<std::string> data_before;
    if (const char* v = std::getenv("XDG_DATA_HOME")) data_before = v;
    // With no organization name set, Qt gives /tmp/quorvel-data-home/quorvel in the first round
    // and .local/share/quorvel under the home folder in the second. The cast gives both list
    // elements the same type.
    for (const char* data_home : {"/tmp/quorvel-data-home", static_cast<const char*>(nullptr)}) {
        if (data_home)
            ::setenv("XDG_DATA_HOME", data_home, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(user_data_directory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString())
            << (data_home ? data_home : "no XDG_DATA_HOME");
    }
    if (data_before)
        ::setenv("XDG_DATA_HOME", data_before->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    QCoreApplication::setApplicationName(name_before);
}

// The folder made for the history (an installed client's data folder) is the user's alone,
// and so is every folder made on the way to it.
TEST(UiSupport, TheHistorysOwnFolderIsMadePrivate) {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("quorvel_data_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left; a folder that already
    // exists would keep its old permissions.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Returns the value from before the change, or nothing if the variable was unset, for the
    // restoring loop at the end.
    const auto set_env = [](const char* name, const std::string& value) {
        std::optional<std::string> old;
        if (const char* v = std::getenv(name)) old = v;
        ::setenv(name, value.c_str(), 1);
        return old;
    };
    const auto data_before = set_env("XDG_DATA_HOME", (root / "data").string());
    const auto config_before = set_env("XDG_CONFIG_HOME", (root / "config").string());
    // With this mask a folder made with the usual 0777 ends up as 0755, so 0700 shows that the
    // mode was asked for. Under a mask of 077 any folder would come out private and the check
    // would prove nothing.
    const mode_t umask_before = ::umask(022);

    // Asking for the path also creates the folders leading to it, which is what the loop below
    // examines.
    const std::string path = history_database_path(SettingsFile());
    const std::filesystem::path own = root / "data" / "quorvel";
    EXPECT_EQ(path, (own / kHistoryFileName).string());
    // The root is left out because the test made it; the two folders below it are the ones made by
    // the call.
    for (const auto& folder : {root / "data", own}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        // The mask drops the file type bits that stat() reports along with the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    ::umask(umask_before);
    for (const auto& [name, old] :
         {std::pair{"XDG_DATA_HOME", data_before}, std::pair{"XDG_CONFIG_HOME", config_before}}) {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quorvel
