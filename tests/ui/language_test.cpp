// The interface in English: which language a start chooses, the windows' texts and their room
// in English, the core's texts translated at the windows' edge while the service's never are.
#include <QAbstractButton>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <filesystem>

#include <unistd.h>

#include "client/code_poll.h"
#include "client/history_store.h"
#include "http/endpoints.h"
#include "settings/extended_settings.h"
#include "settings/settings_keys.h"
#include "settings/verification_settings.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/core_text.h"
#include "ui/extended_settings_window.h"
#include "ui/gbk_qstring.h"
#include "ui/history_model.h"
#include "ui/history_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/text_room.h"
#include "ui/translations.h"

namespace quorvel {
namespace {

TEST(LanguageChoice, TheChoiceWinsOverTheSystemWhoseLanguageElseDecides) {
    const struct {
        LanguageChoice choice;
        QLocale system;
        Language expected;
        const char* what;
    } cases[] = {
        {LanguageChoice::system, QLocale(QLocale::Chinese, QLocale::China), Language::chinese, "a Chinese desktop"},
        {LanguageChoice::system, QLocale(QLocale::Chinese, QLocale::Taiwan), Language::chinese, "any Chinese"},
        {LanguageChoice::system, QLocale(QLocale::English, QLocale::UnitedKingdom), Language::english, "English"},
        {LanguageChoice::system, QLocale(QLocale::German, QLocale::Germany), Language::english, "another language"},
        {LanguageChoice::system, QLocale::c(), Language::chinese, "\"C\" names no language: the client's own"},
        {LanguageChoice::chinese, QLocale(QLocale::English), Language::chinese, "chosen Chinese"},
        {LanguageChoice::english, QLocale(QLocale::Chinese), Language::english, "chosen English"},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_language(c.choice, c.system), c.expected) << c.what;
    EXPECT_EQ(language_named(QStringLiteral("EN")), Language::english);
    EXPECT_EQ(language_named(QStringLiteral("zh")), Language::chinese);
    EXPECT_EQ(language_named(QStringLiteral(" en ")), Language::english) << "blanks around the word";
    EXPECT_EQ(language_named(QStringLiteral("fr")), std::nullopt);
}

// The client's command line where no display is named: the version, and the help and a wrong
// language in the windows' language: the one the line names, else the settings' choice, else
// the locale's, Chinese where the locale names none ("C"). A wrong line ends with status 1.
TEST(ClientCommandLine, IsAnsweredInTheTerminalInTheWindowsLanguage) {
    const auto folder = std::filesystem::temp_directory_path() / ("quorvel_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const QString english_settings = QString::fromStdString((folder / "english.ini").string());
    SettingsFile(english_settings.toStdString())
        .write_value(settings_keys::extended_section(), settings_keys::extended_key(settings_keys::kLanguage),
                     language_choice_text(LanguageChoice::english));
    const QString plain_settings = QString::fromStdString((folder / "plain.ini").string());
    struct Case {
        const char* locale;
        QStringList arguments;
        int status;
        const char* said;  // on stdout for 0, else on stderr
    } cases[] = {
        {"C", {QStringLiteral("--version")}, 0, "quorvel 3.9"},
        {"C", {QStringLiteral("--settings"), plain_settings, QStringLiteral("--help")}, 0, "使用 FILE 作为设置文件"},
        {"C",
         {QStringLiteral("--settings"), plain_settings, QStringLiteral("--language"), QStringLiteral("fr")},
         1,
         "--language 只接受 zh 或 en"},
        {"en_US.UTF-8",
         {QStringLiteral("--settings"), plain_settings, QStringLiteral("--help")},
         0,
         "Use FILE as the settings file"},
        {"zh_CN.UTF-8",
         {QStringLiteral("--settings"), plain_settings, QStringLiteral("--help")},
         0,
         "使用 FILE 作为设置文件"},
        {"C",
         {QStringLiteral("--settings"), english_settings, QStringLiteral("--help")},
         0,
         "Use FILE as the settings file"},
        {"C",
         {QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--help")},
         0,
         "Use FILE as the settings file"},
        {"en_US.UTF-8",
         {QStringLiteral("--language"), QStringLiteral("zh"), QStringLiteral("--help")},
         0,
         "使用 FILE 作为设置文件"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.locale) + " " + c.arguments.join(' ').toStdString();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_MESSAGES", "LANG"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(QUORVEL_CLIENT_PATH), c.arguments);
        ASSERT_TRUE(client.waitForFinished(30000)) << what;
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(client.exitCode(), c.status) << what;
        const QString said =
            QString::fromUtf8(c.status == 0 ? client.readAllStandardOutput() : client.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << what << ": " << said.toStdString();
    }
    std::filesystem::remove_all(folder);
}

// Every window here is opened in English and put back to Chinese afterwards.
class EnglishWindowTest : public test::LanguageWindowTest {
protected:
    // The language has to be in force before a test body builds a window, since the tests read the
    // texts straight after construction.
    void SetUp() override { set_up_in(Language::english); }

    // No text of `window` is cut: each control has the room its text needs and lies inside
    // the window (and inside its group box).
    static void expect_texts_fit(QWidget* window) {
        // The search is recursive, so controls inside group boxes and tab pages are measured too,
        // each against its own direct parent.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Hidden controls are passed over, so a tab page must be the current one, and a window
            // shown, before its texts count. The second test leaves out child windows, which
            // findChildren also returns although they have a frame of their own.
            if (!w->isVisible() || w->window() != window) continue;
            const bool text =
                qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w);
            if (!text) continue;
            // Used for the failure message only. The last cast cannot be null here: a widget that
            // is neither label nor button got past the check above only by being a group box.
            const QString shown = qobject_cast<QLabel*>(w)            ? qobject_cast<QLabel*>(w)->text()
                                  : qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                                      : qobject_cast<QGroupBox*>(w)->title();
            EXPECT_LE(needed_width(w), w->width()) << shown.toStdString() << " is cut";
            // geometry() is in the parent's coordinates, so the parent's rectangle starts at 0,0
            // and not at its own position. In a parent 200 wide, a control at x 150 with width 60
            // ends at 209, past the last column 199, and fails.
            const QRect in_parent(QPoint(0, 0), w->parentWidget()->size());
            EXPECT_TRUE(in_parent.contains(w->geometry())) << shown.toStdString() << " leaves its parent";
        }
        // Nor is a text covered by a control beside it.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Unlike the loop above, this one takes controls of every kind. Group boxes are left
            // out in both roles, because controls lying within their frame may be their siblings
            // and would count as overlaps.
            if (!w->isVisible() || w->window() != window || qobject_cast<QGroupBox*>(w)) continue;
            // Only siblings are compared: their geometries share one coordinate system, while
            // those of widgets with different parents cannot be intersected directly.
            for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != w && other->isVisible() && !other->isWindow() && !qobject_cast<QGroupBox*>(other) &&
                    w->geometry().intersects(other->geometry()))
                    ADD_FAILURE() << w->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
        }
    }
};

TEST_F(EnglishWindowTest, TheLoginWindowSpeaksEnglishAndHoldsItsTexts) {
    // Neither a password store nor a login callback is given, as this test reads texts and
    // positions and never logs in.
    auto* login = keep(new LoginWindow(session_, workers_, nullptr, nullptr, settings()));
    EXPECT_EQ(login->windowTitle(), QStringLiteral("Log in"));
    EXPECT_EQ(login->标签1->text(), QStringLiteral("User name:"));
    EXPECT_EQ(login->按钮1->text(), QStringLiteral("Register"));
    EXPECT_EQ(login->按钮2->text(), QStringLiteral("Log in"));
    EXPECT_EQ(login->proxy_button->text(), QStringLiteral("Proxy"));
    EXPECT_EQ(login->编辑框2->accessibleName(), QStringLiteral("Password"));
    expect_texts_fit(login);
    // The buttons' row keeps its order from the left.
    EXPECT_LT(login->按钮1->geometry().right(), login->按钮2->x());
    // right() is x + width - 1, so the strict comparison still allows buttons that touch: one at x
    // 10 with width 80 ends at 89, and its neighbour may start at 90.
    EXPECT_LT(login->按钮2->geometry().right(), login->proxy_button->x());
}

TEST_F(EnglishWindowTest, TheSettingsPagesSpeakEnglishAndHoldTheirTexts) {
    auto* window = keep(new SettingsWindow(nullptr, settings()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window->选择框1->text(), QStringLiteral("Copy the number"));
    EXPECT_EQ(window->单选框1->accessibleName(), QStringLiteral("Code before the keyword"));
    expect_texts_fit(window);
    QTest::mouseClick(window->扩展按钮, Qt::LeftButton);
    ExtendedSettingsWindow* extended = window->extended_window();
    ASSERT_NE(extended, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extended));
    EXPECT_EQ(extended->windowTitle(), QStringLiteral("Extended settings"));
    EXPECT_EQ(extended->language_group->title(), QStringLiteral("Language"));
    EXPECT_EQ(extended->language_choice->itemText(0), QStringLiteral("System's"));
    expect_texts_fit(extended);

    // A repaired value is told in English; the saved values are the file's own words.
    window->编辑框1->setText(QStringLiteral("1"));
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(),
              QStringList{QStringLiteral("Saved\nPoll interval is 3 to 3600 seconds; changed to 3")});
    EXPECT_EQ(load_verification_settings(settings()).interval, "3");
}

TEST_F(EnglishWindowTest, TheLanguageChosenOnThePageIsStoredInTheFilesOwnWordsForTheNextStart) {
    auto* page = keep(new ExtendedSettingsWindow(settings()));
    EXPECT_EQ(load_extended_settings(settings()).language, LanguageChoice::system) << "the default";
    // The order matters: 2 differs from the default the page starts with, and 0 comes last, so
    // "follow the system" has to overwrite an earlier choice instead of passing because nothing
    // was ever saved.
    const struct {
        int index;
        LanguageChoice choice;
        std::string stored;
    } cases[] = {{2, LanguageChoice::english, "English"},
                 {1, LanguageChoice::chinese, "中文"_gbk},
                 {0, LanguageChoice::system, "跟随系统"_gbk}};
    for (const auto& c : cases) {
        page->language_choice->setCurrentIndex(c.index);
        QTest::mouseClick(page->save_button, Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("Saved")});
        // The raw value is read here, past load_extended_settings. Rows 1 and 0 expect Chinese
        // words although the page is in English: a stored word that followed the interface
        // language would fail here.
        EXPECT_EQ(settings().read_value(settings_keys::extended_section(),
                                        settings_keys::extended_key(settings_keys::kLanguage)),
                  c.stored);
        // The next start: the choice decides whatever the desktop's language.
        EXPECT_EQ(choose_language(load_extended_settings(settings()).language, QLocale(QLocale::German)),
                  c.choice == LanguageChoice::chinese ? Language::chinese : Language::english);
        // A page opened again shows it.
        auto* again = keep(new ExtendedSettingsWindow(settings()));
        // The new page can know the choice only from the settings, since the first page is a
        // separate object.
        EXPECT_EQ(again->language_choice->currentIndex(), c.index);
    }
}

TEST_F(EnglishWindowTest, TheHistoryWindowItsTableChartsAndExportSpeakEnglish) {
    const std::string path = (dir_ / "quorvelhistory.db").string();
    {
        // The inner scope destroys this store before the window opens the same path, so the window
        // finds a finished file with one row.
        HistoryStore store;
        ASSERT_EQ(store.open(path, "stamp").outcome, HistoryOpenOutcome::opened);
        HistoryRecord r;
        // One hour ago (3600000 ms), counted from now, so the row is recent on whatever day the
        // test runs.
        r.rented_at_ms = QDateTime::currentMSecsSinceEpoch() - 3600000;
        r.account = "demo";
        r.project_id = "101";
        r.project_name = "抖音"_gbk;
        r.number = "13800000001";
        r.sms_text = "您的验证码123456"_gbk;
        r.code = "123456";
        r.state = HistoryState::received;
        r.code_ms = 10000;
        // The table checks below read row 0, so there is no point in going on if the insert
        // failed.
        ASSERT_GT(store.insert(r), 0);
    }
    auto* window = keep(new HistoryWindow(path, 90));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History"));
    const QAbstractItemModel* table = window->history_table->model();
    EXPECT_EQ(table->headerData(HistoryModel::kState, Qt::Horizontal).toString(), QStringLiteral("State"));
    EXPECT_EQ(table->index(0, HistoryModel::kState).data().toString(), QStringLiteral("Received"));
    EXPECT_EQ(table->index(0, HistoryModel::kProjectName).data().toString(), QStringLiteral("抖音"))
        << "the service's names stay as they are";
    // The count is put into a fixed text without a singular form, hence "1 records" for the single
    // row.
    EXPECT_EQ(window->record_count->text(), QStringLiteral("1 records"));
    EXPECT_EQ(window->state_filter->itemText(0), QStringLiteral("All states"));
    // The charts' page must be current before expect_texts_fit runs, since the controls of the
    // other tab pages are hidden and skipped.
    window->tabs->setCurrentIndex(1);
    EXPECT_EQ(window->hourly_chart->accessibleName(), QStringLiteral("Codes received per hour"));
    expect_texts_fit(window);

    // The exported file is data: its columns and words are the same whatever the language.
    const QString csv = QString::fromStdString((dir_ / "out.csv").string());
    ASSERT_EQ(window->export_csv(csv), 1);
    const std::string written = test::read_file(csv.toStdString());
    EXPECT_NE(written.find(history_csv_header()), std::string::npos);
    // The commas on both sides make this a whole field, not part of a longer one. It is the same
    // state the table above shows as "Received". The literal has no _gbk, so the file is searched
    // for the source's own encoding and not for GBK bytes.
    EXPECT_NE(written.find(",获取成功,"), std::string::npos);
}

TEST_F(EnglishWindowTest, TheMainWindowSpeaksEnglishHoldsItsTextsAndKeepsTheServicesWords) {
    test::SimProcess sim({"--projects", "3"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    session_.set_login(endpoints::login("demo", "demo123").text, "demo");
    auto* window = new MainWindow(session_, workers_, settings());
    keep(window);
    // Showing the window may take as long as the catalogue's answer.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QComboBox*>(QStringLiteral("组合框1"))->count() > 0, 10000);

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel Client V3.9"));
    EXPECT_EQ(test::find_control<QLabel>(window, "标签1")->text(), QStringLiteral("&Account"));
    EXPECT_EQ(test::find_control<QPushButton>(window, "按钮2")->text(), QStringLiteral("Get numbers"));
    EXPECT_EQ(window->status_part_text(3), QStringLiteral("Most numbers:"));
    auto* list = test::find_control<QTreeView>(window, "超级列表框1");
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Number"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Numbers"));
    // A row's state is the client's word, in English; its message stays the service's.
    const RowId id = window->number_rows().append({"13800000001", std::string(session_.projects.id(0)), "", ""});
    window->number_rows().write_result(id, "您的验证码123456"_gbk, "获取成功"_gbk);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->model()->index(0, kStateColumn).data().toString(), QStringLiteral("Received"));
    EXPECT_EQ(list->model()->index(0, kCodeColumn).data().toString(), QStringLiteral("您的验证码123456"));
    // Every state word fits its column, whole in its tooltip; the titles fill the list.
    const QFontMetrics cells(list->font());
    for (const std::string* state :
         {&state_failed(), &state_received(), &state_sent(), &state_timed_out(), &state_released()}) {
        window->number_rows().write_result(id, "", *state);
        QCoreApplication::processEvents();
        const QModelIndex cell = list->model()->index(0, kStateColumn);
        const QString word = cell.data().toString();
        EXPECT_NE(word, from_gbk(*state)) << "in English";
        EXPECT_LT(cells.horizontalAdvance(word), list->columnWidth(kStateColumn)) << word.toStdString() << " is cut";
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains(word)) << "whole in the tooltip";
    }
    EXPECT_EQ(list->header()->length(), list->viewport()->width()) << "the titles fill the list";
    EXPECT_GT(list->viewport()->width(), 608) << "the list was widened for English";
    // The catalogue's names and the region words sent to the service stay as the service has them.
    auto* projects = test::find_control<QComboBox>(window, "组合框1");
    ASSERT_GT(projects->count(), 0);
    EXPECT_EQ(to_gbk(projects->itemText(0)), session_.projects.name(0));
    EXPECT_EQ(test::find_control<QComboBox>(window, "组合框2")->itemText(0), QStringLiteral("全国"));

    // No text cut, every control inside the window, none over another but the list over the
    // second row, which it covers by design.
    const QStringList under_list{"标签7", "组合框2", "标签8", "组合框3"};
    const QRect inside(QPoint(0, 0), window->size());
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow()) continue;
        EXPECT_LE(needed_width(w), w->width()) << w->objectName().toStdString() << " is cut";
        EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString() << " leaves the window";
        for (QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == w || !other->isVisible() || other->isWindow()) continue;
            const bool covered = (w == list && under_list.contains(other->objectName())) ||
                                 (other == list && under_list.contains(w->objectName()));
            if (!covered && w->geometry().intersects(other->geometry()))
                ADD_FAILURE() << w->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
        }
    }
}

TEST_F(EnglishWindowTest, CoreTextsAreTranslatedAndTheServicesWordsNever) {
    // The answer is filled in by hand, so no proxy or service is needed. The address must come
    // through unchanged in both languages.
    ServiceAnswer refused;
    refused.outcome = Outcome::failed;
    refused.failure = Failure::proxy_auth_rejected;
    refused.proxy = "127.0.0.1:3128";
    EXPECT_EQ(
        shown(endpoints::failure_text(refused)),
        QStringLiteral("The proxy 127.0.0.1:3128 refused the user name or password. Please check the proxy settings."));
    EXPECT_EQ(endpoints::failure_text(refused).gbk(),
              "代理服务器 127.0.0.1:3128 拒绝了用户名或密码，请检查代理设置"_gbk)
        << "the core's own text is the Chinese one";

    // The service's words, even where they read like a text of the client's, stay as they came.
    ServiceAnswer answered;
    // The text is the very word the client uses for its own login. The two checks that follow show
    // that origin decides and not wording: as an answer it stays, as a core text it becomes "Log
    // in".
    answered.outcome = Outcome::done;
    answered.text = "登陆"_gbk;
    EXPECT_EQ(shown(endpoints::shown_answer(answered)), QStringLiteral("登陆"));
    EXPECT_EQ(shown(ui_text("core", "登陆")), QStringLiteral("Log in"));
    // A part that holds a place marker of its own keeps it.
    EXPECT_EQ(shown(ui_text("core", "刷新失败: %1").arg(std::string("%2"))), QStringLiteral("Refresh failed: %2"));
    EXPECT_EQ(shown_core(history_state_text(HistoryState::blacklisted)), QStringLiteral("Blacklisted"));

    // Message boxes and Qt's own texts follow.
    EXPECT_EQ(QCoreApplication::translate("message_box", "信息："), QStringLiteral("Information"));
    // translate() gives back the source text when it finds no translation, so this fails if a
    // Chinese translation of Qt's buttons is still in force.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    EXPECT_EQ(client_language().language(), QLocale::English);
}

}  // namespace
}  // namespace quorvel
