// The windows as a screen reader meets them: each window's accessibility tree read through
// AT-SPI (tests/support/atspi_walk, a process of its own) on a private accessibility bus
// (with_atspi.sh), in Chinese and in English. Every control has a name in the interface's
// language; the history table and the number list give their column headers.
#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "client/history_store.h"
#include "http/endpoints.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/extended_settings_window.h"
#include "ui/history_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/translations.h"

namespace quorvel {
namespace {

struct Node {
    int depth = 0;
    QString role;
    QString name;
    QString description;
    QString headers;  // a table's column headers, "|" between them
    QString labels;   // the captions that label it, "|" between them
};

// This process's tree as AT-SPI gives it; empty while the application is not registered yet.
std::vector<Node> read_tree() {
    QProcess walker;
    walker.start(QStringLiteral(ATSPI_WALK_PATH), {QString::number(QCoreApplication::applicationPid())});
    // The window thread keeps answering the walker's questions meanwhile.
    if (!QTest::qWaitFor([&] { return walker.state() == QProcess::NotRunning; }, 30000)) {
        walker.kill();
        walker.waitForFinished();
        ADD_FAILURE() << "the walk did not end";
        return {};
    }
    std::vector<Node> nodes;
    for (const QString& line : QString::fromUtf8(walker.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        const qsizetype indent = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
        const QStringList fields = line.mid(indent).split(QLatin1Char('\t'));
        if (fields.value(0) == QLatin1String("headers:") || fields.value(0) == QLatin1String("labelled-by:")) {
            if (!nodes.empty())
                (fields.value(0) == QLatin1String("headers:") ? nodes.back().headers : nodes.back().labels) =
                    fields.value(1);
            continue;
        }
        nodes.push_back({static_cast<int>(indent / 2), fields.value(0), fields.value(1), fields.value(2), {}, {}});
    }
    return nodes;
}

// The subtree of the window named `title`, read again until `complete` says it holds what the
// case looks for: a tree is registered piece by piece, and under load a walk may come early.
std::vector<Node> window_tree(const QString& title, const std::function<bool(const std::vector<Node>&)>& complete) {
    std::vector<Node> found;
    (void)QTest::qWaitFor(
        [&] {
            const std::vector<Node> all = read_tree();
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (all[i].name != title || all[i].depth != 1) continue;
                found.assign(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
                for (std::size_t j = 1; j < found.size(); ++j)
                    if (found[j].depth <= found.front().depth) {
                        found.resize(j);
                        break;
                    }
                return found.size() > 1 && complete(found);
            }
            return false;
        },
        60000);
    EXPECT_FALSE(found.empty()) << "no window " << title.toStdString() << " in the accessibility tree";
    return found;
}

// Controls a person operates: each must say what it is.
bool is_control(const QString& role) {
    static const QStringList roles{
        QStringLiteral("push button"), QStringLiteral("check box"),     QStringLiteral("radio button"),
        QStringLiteral("text"),        QStringLiteral("password text"), QStringLiteral("entry"),
        QStringLiteral("combo box"),   QStringLiteral("spin button"),   QStringLiteral("table"),
        QStringLiteral("page tab"),    QStringLiteral("slider"),        QStringLiteral("toggle button"),
        QStringLiteral("tree")};
    return roles.contains(role);
}

bool has_han(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("\\p{Han}"))); }

struct Walked {
    QStringList names;  // every name in the window, and every caption that labels a control
    QStringList unnamed;
    QStringList wrong_language;
    QMap<QString, QString> table_headers;  // by the table's name
};

// Looks at every control of the tree: named, and in `language` (the contents of tables and
// lists are the service's and the person's data, in whatever language they came).
Walked look_at(const std::vector<Node>& tree, Language language) {
    Walked out;
    int data_depth = -1;  // inside a table's or a list's items below this depth
    for (const Node& n : tree) {
        if (data_depth >= 0 && n.depth > data_depth) continue;
        data_depth = -1;
        out.names << n.name;
        if (!n.labels.isEmpty()) out.names << n.labels.split(QLatin1Char('|'));
        // A list with columns (the number list) is a tree to AT-SPI.
        const bool table = n.role == QLatin1String("table") || n.role == QLatin1String("tree table") ||
                           n.role == QLatin1String("tree");
        const bool combo = n.role == QLatin1String("combo box");
        if (table || combo || n.role == QLatin1String("list")) {
            if (!n.headers.isEmpty()) out.table_headers.insert(n.name, n.headers);
            data_depth = n.depth;
        }
        if (!is_control(n.role)) continue;
        // A combo box's name is its value (the service's or the person's words): a caption names it.
        const QString name = combo ? n.labels : n.name;
        if (name.trimmed().isEmpty()) out.unnamed << n.role + QLatin1Char(' ') + n.name;
        if (!name.isEmpty() && has_han(name) != (language == Language::chinese) &&
            name.contains(QRegularExpression(QStringLiteral("[A-Za-z\\p{Han}]"))))
            out.wrong_language << n.role + QLatin1Char(' ') + name;
    }
    return out;
}

class AccessibilityTest : public test::LanguageWindowTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        set_up_in(GetParam());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under with_atspi.sh";
    }
    bool english() const { return GetParam() == Language::english; }
    QString in_language(const char* chinese, const char* english_text) const {
        return QString::fromUtf8(english() ? english_text : chinese);
    }
    // Every control named, in the language, with `expected` among the names and the headers of
    // the tables named `tables` read.
    void expect_named(const QString& title, const QStringList& expected, const QStringList& tables = {}) {
        const auto complete = [&](const std::vector<Node>& tree) {
            const Walked seen = look_at(tree, GetParam());
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString& n) { return seen.names.contains(n); }) &&
                   std::all_of(tables.begin(), tables.end(),
                               [&](const QString& t) { return seen.table_headers.contains(t); });
        };
        const Walked walked = look_at(window_tree(title, complete), GetParam());
        EXPECT_TRUE(walked.unnamed.isEmpty())
            << title.toStdString()
            << ": controls without a name: " << walked.unnamed.join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(walked.wrong_language.isEmpty())
            << title.toStdString()
            << ": names in another language: " << walked.wrong_language.join(QLatin1String(", ")).toStdString();
        for (const QString& name : expected)
            EXPECT_TRUE(walked.names.contains(name)) << title.toStdString() << ": no " << name.toStdString();
        last_ = walked;
    }

    Walked last_;
};

TEST_P(AccessibilityTest, EveryWindowNamesEveryControl) {
    auto* login = keep(new LoginWindow(session_, workers_, nullptr, nullptr, settings()));
    expect_named(login->windowTitle(),
                 {in_language("用户名", "User name"), in_language("密码", "Password"), in_language("注册", "Register"),
                  in_language("登陆", "Log in"), in_language("代理", "Proxy")});
    delete login;

    auto* settings_window = keep(new SettingsWindow(nullptr, settings()));
    expect_named(settings_window->windowTitle(),
                 {in_language("自动复制手机号", "Copy the number"), in_language("关键字", "Keyword"),
                  in_language("验证码在关键字前", "Code before the keyword"), in_language("保存", "Save")});
    QTest::mouseClick(settings_window->扩展按钮, Qt::LeftButton);
    ExtendedSettingsWindow* extended = settings_window->extended_window();
    ASSERT_NE(extended, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extended));
    expect_named(extended->windowTitle(),
                 {in_language("代理地址", "Proxy address"), in_language("选择声音文件", "Choose a sound file"),
                  in_language("界面语言", "Language")});
    delete settings_window;

    const std::string path = (dir_ / "quorvelhistory.db").string();
    {
        HistoryStore store;
        ASSERT_EQ(store.open(path, "stamp").outcome, HistoryOpenOutcome::opened);
        HistoryRecord r;
        r.rented_at_ms = QDateTime::currentMSecsSinceEpoch() - 3600000;
        r.account = "demo";
        r.project_id = "101";
        r.project_name = "抖音"_gbk;
        r.number = "13800000001";
        r.state = HistoryState::no_code;
        ASSERT_GT(store.insert(r), 0);
    }
    auto* history = keep(new HistoryWindow(path, 90));
    expect_named(history->windowTitle(),
                 {in_language("开始日期", "Start date"), in_language("导出CSV", "Export CSV"),
                  in_language("统计", "Statistics")},
                 {in_language("历史记录", "History")});
    EXPECT_EQ(last_.table_headers.value(in_language("历史记录", "History")),
              english() ? QStringLiteral("Time|Account|Project ID|Project|Region|Operator|"
                                         "Number|SMS|Code|State|Seconds to code")
                        : QStringLiteral("时间|账号|项目编号|项目名称|地区|服务商|手机号|"
                                         "短信内容|验证码|状态|到码秒数"));
    history->tabs->setCurrentIndex(1);
    expect_named(history->windowTitle(),
                 {in_language("各项目统计", "Statistics by project"),
                  in_language("每小时收到的验证码", "Codes received per hour")},
                 {in_language("各项目统计", "Statistics by project")});
    EXPECT_TRUE(last_.table_headers.value(in_language("各项目统计", "Statistics by project"))
                    .startsWith(in_language("项目|号码数|", "Project|Numbers|")));
}

TEST_P(AccessibilityTest, TheMainWindowNamesEveryControlAndItsListsHeaders) {
    test::SimProcess sim({"--projects", "3"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    session_.set_login(endpoints::login("demo", "demo123").text, "demo");
    auto* window = new MainWindow(session_, workers_, settings());
    keep(window);
    // Showing the window may take as long as the catalogue's answer.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QComboBox*>(QStringLiteral("组合框1"))->count() > 0, 10000);
    // A rented number: the list's headers are read with its rows.
    NewNumberRow row;
    row.number = "13800000001";
    row.project_id = "101";
    window->number_rows().append(row);
    // The send-SMS row shown too: a project that sends.
    window->findChild<QWidget*>(QStringLiteral("标签9"))->show();
    window->findChild<QWidget*>(QStringLiteral("编辑框5"))->show();
    window->findChild<QWidget*>(QStringLiteral("按钮5"))->show();
    expect_named(
        window->windowTitle(),
        {in_language("账号", "Account"), in_language("设置", "Settings"), in_language("检测更新", "Updates"),
         in_language("历史", "History"), in_language("项目:", "Project:"), in_language("搜索关键字", "Search keyword"),
         in_language("获取数量:", "Count:"), in_language("发送内容:", "Message:"),
         in_language("验证码和短信", "Code and message"), in_language("号码列表", "Numbers")},
        {in_language("号码列表", "Numbers")});
    EXPECT_EQ(last_.table_headers.value(in_language("号码列表", "Numbers")),
              english() ? QStringLiteral("No.|Number|Code|State|Region|Operator|ID")
                        : QStringLiteral("序号|手机号|验证码|状态|地区|服务商|编号"));
}

// What the window tells a screen reader, as the accessibility bridge gets it.
struct ToldEvent {
    QAccessible::Event type;
    QString object;
    QString text;  // a label's text, or what an alert says
};
std::vector<ToldEvent>& told_events() {
    static std::vector<ToldEvent> events;
    return events;
}
void record_told(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (!widget) return;
    const QString text =
        event->type() == QAccessible::Alert ? widget->accessibleDescription() : widget->property("text").toString();
    told_events().push_back({event->type(), widget->objectName(), text});
}

TEST_P(AccessibilityTest, ACodesArrivalAndTheStatusBarsNewTextsAreTold) {
    // Instead of the bridge, for the whole case: from before the window exists, so that the
    // status bar's first figures are heard however late this case comes to look.
    told_events().clear();
    QAccessible::installUpdateHandler(record_told);
    struct Restore {
        ~Restore() { QAccessible::installUpdateHandler(nullptr); }
    } restore;
    test::SimProcess sim({"--code-delay-ms", "0"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    const Credentials login{"demo", endpoints::login("demo", "demo123").text};
    session_.set_login(login.token, login.user_name);
    auto* window = keep(new MainWindow(session_, workers_, settings()));
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QComboBox*>(QStringLiteral("组合框1"))->count() > 0, 10000);
    const std::string project(session_.projects.id(0));
    const std::string number =
        endpoints::request_number(endpoints::number_body(login, "全国"_gbk, "全部号"_gbk, project, false)).text;
    ASSERT_EQ(number.size(), 11u) << number;
    window->number_rows().append({number, project, "全国"_gbk, "全部号"_gbk});

    const auto told = [](QAccessible::Event type, const QString& object, const QString& text) {
        for (const ToldEvent& e : told_events())
            if (e.type == type && e.object == object && e.text.contains(text)) return true;
        return false;
    };
    QSignalSpy alerted(window, &MainWindow::code_alerted);
    window->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
    ASSERT_TRUE(alerted.wait(20000));
    EXPECT_TRUE(
        told(QAccessible::Alert, QStringLiteral("状态条1"),
             in_language("号码%1收到验证码:", "Number %1 received the code: ").arg(QString::fromStdString(number))));
    QTRY_VERIFY_WITH_TIMEOUT(
        told(QAccessible::NameChanged, QStringLiteral("状态条1_1"), in_language("码币:12.5", "Coins: 12.5")), 30000);
    EXPECT_TRUE(told(QAccessible::NameChanged, QStringLiteral("状态条1_0"), in_language("账号:demo", "Account: demo")));
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibilityTest, ::testing::Values(Language::chinese, Language::english),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.param == Language::english ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace quorvel
