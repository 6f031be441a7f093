#include "ui/gbk_qstring.h"
#include "ui/history_place.h"
#include "ui/message_box.h"
#include "ui/number_list_model.h"
#include "ui/service_text.h"
#include "ui/translations.h"
#include "ui/web_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/window_test.h"
#include "text/charset.h"

namespace quorvel {
namespace {

TEST(UiSupport, GbkTextsCrossTheWindowEdgeUnchanged) {
    const std::string gbk = "登陆中 €5 用户名或密码错误"_gbk;
    EXPECT_EQ(from_gbk(gbk), QStringLiteral("登陆中 €5 用户名或密码错误"));
    EXPECT_EQ(to_gbk(from_gbk(gbk)), gbk);
    EXPECT_EQ(to_gbk(QString()), "");
}

TEST(UiSupport, OnlyWebAddressesAreOpened) {
    message_box::set_test_mode(true);
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18080/", true}, {"HTTPS://127.0.0.1/zhuce2.html", true},
        {"file:///etc/passwd", false},     {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},    {"ftp://127.0.0.1/x", false},
        {" http://127.0.0.1/", false},     {"", false},
    };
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
    message_box::queue_answer(true);
    EXPECT_TRUE(message_box::ask_yes_no(QStringLiteral("确定退出?")));
    EXPECT_FALSE(message_box::ask_yes_no(QStringLiteral("确定退出?"))) << "No without a queued answer";
    EXPECT_EQ(message_box::take_shown(), (QStringList{QStringLiteral("<b>保存成功</b>"), QStringLiteral("确定退出?"),
                                                      QStringLiteral("确定退出?")}));
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    message_box::set_test_mode(false);
}

// The real box: closed from a timer once it is up, after its settings are read.
TEST(UiSupport, RealBoxIsATitledPlainTextModalBoxWithoutIcon) {
    message_box::set_test_mode(false);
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
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen.closed) return;
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        captions.sort();
        seen = {box->windowTitle(),
                box->text(),
                box->textFormat(),
                box->icon(),
                box->windowModality(),
                box->standardButtons(),
                captions,
                true};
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

    seen.closed = false;
    EXPECT_TRUE(message_box::ask_yes_no(QStringLiteral("确定退出?")));
    ASSERT_TRUE(seen.closed);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.captions, (QStringList{"否(&N)", "是(&Y)"}));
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
    EXPECT_EQ(test::tooltip_text(part.toolTip()), QString::fromStdString(markup));

    NumberList rows;
    NumberListModel model(rows);
    const RowId id = rows.append({"13800000001", "1001", "", ""});
    rows.write_result(id, "<i>" + std::string(300, 'y') + "</i>", "获取失败"_gbk);
    QCoreApplication::processEvents();
    const QString tip = model.index(0, kCodeColumn).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(test::tooltip_text(tip), QString::fromStdString("<i>" + std::string(300, 'y') + "</i>"));
}

// The folder made for the history (an installed client's data folder) is the user's alone,
// and so is every folder made on the way to it.
TEST(UiSupport, TheHistorysOwnFolderIsMadePrivate) {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("quorvel_data_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const auto set_env = [](const char* name, const std::string& value) {
        std::optional<std::string> old;
        if (const char* v = std::getenv(name)) old = v;
        ::setenv(name, value.c_str(), 1);
        return old;
    };
    const auto data_before = set_env("XDG_DATA_HOME", (root / "data").string());
    const auto config_before = set_env("XDG_CONFIG_HOME", (root / "config").string());
    const mode_t umask_before = ::umask(022);

    const std::string path = history_database_path(SettingsFile());
    const std::filesystem::path own = root / "data" / QCoreApplication::applicationName().toStdString();
    EXPECT_EQ(path, (own / kHistoryFileName).string());
    for (const auto& folder : {root / "data", own}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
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
