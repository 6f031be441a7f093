#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include <unistd.h>

#include "http/endpoints.h"
#include "settings/settings_file.h"
#include "support/project_columns.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/number_list_view.h"
#include "ui/project_selector.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using test::read_file;

class MainWindowTest : public test::WindowTest {
protected:
    void TearDown() override {
        window_.reset();
        sim_.reset();
        WindowTest::TearDown();
    }

    // Starts the stand-in with `args`, logs in as the demo account and opens the window.
    void open(std::vector<std::string> args, bool log_in = true) {
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
        if (log_in) {
            const std::string token = endpoints::login("demo", "demo123").text;
            ASSERT_EQ(token.size(), 32u) << token;
            session_.set_login(token, "demo");
        }
        window_ = std::make_unique<MainWindow>(session_, workers_, settings());
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(10000));
        creation_projects_ = loaded.first().first().toInt();
    }

    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.get(), name);
    }
    QStringList items(const char* name) const {
        QStringList out;
        auto* box = find<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // A person's choice: keyboard steps from the first item to `index`.
    void choose(const char* name, int index) {
        auto* box = find<QComboBox>(name);
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    // Clicks `button` and waits for the catalogue answer it asked for.
    void click_and_wait_for_catalogue(const char* button) {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        auto* b = find<QPushButton>(button);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(b->isEnabled()) << button << " stays disabled while the request runs";
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_TRUE(b->isEnabled());
    }
    QString price() const { return find<QLineEdit>("编辑框3")->text(); }
    QRect list_place() const { return find<QTreeView>("超级列表框1")->geometry(); }
    bool send_sms_row_shown() const {
        const bool shown = !find<QLabel>("标签9")->isHidden();
        EXPECT_EQ(!find<QLineEdit>("编辑框5")->isHidden(), shown);
        EXPECT_EQ(!find<QPushButton>("按钮5")->isHidden(), shown);
        return shown;
    }

    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
    int creation_projects_ = -1;
};

TEST_F(MainWindowTest, ControlsAtTheirPlacesWithTheirTexts) {
    open({"--projects", "3"});
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quorvel客户端V3.9"));
    EXPECT_EQ(session_.client_version, "3.9");

    struct Control {
        const char* name;
        QRect place;
        const char* text;  // nullptr: no text to check
    };
    const Control controls[] = {
        {"标签1", {8, 2, 32, 24}, "账号"},
        {"标签2", {56, 2, 32, 24}, "设置"},
        {"标签3", {109, 2, 56, 24}, "检测更新"},
        {"历史", {168, 2, 32, 24}, "历史"},
        {"选择框1", {206, 8, 48, 16}, "顶置"},
        {"标签6", {288, 6, 288, 16}, "Quorvel独立站系统全新上线,需要赚钱的朋友强烈推荐"},
        {"标签10", {624, 6, 165, 16}, "检测接收和发送状态↓↓↓"},
        {"标签4", {8, 32, 40, 24}, "项目:"},
        {"组合框1", {48, 33, 144, 20}, nullptr},
        {"按钮4", {195, 29, 40, 25}, "刷新"},
        {"编辑框1", {240, 33, 72, 20}, ""},
        {"按钮1", {320, 30, 56, 25}, "搜索"},
        {"选择框2", {392, 36, 88, 16}, "筛选归属地"},
        {"标签5", {496, 35, 64, 16}, "获取数量:"},
        {"编辑框2", {560, 32, 56, 20}, "1"},
        {"按钮2", {624, 28, 80, 25}, "获取号码"},
        {"按钮3", {711, 28, 80, 25}, "获取验证码"},
        {"标签7", {8, 64, 32, 24}, "地区:"},
        {"组合框2", {49, 68, 96, 20}, nullptr},
        {"标签8", {184, 64, 40, 24}, "服务商"},
        {"组合框3", {240, 68, 96, 20}, nullptr},
        {"标签9", {360, 64, 56, 24}, "发送内容:"},
        {"编辑框5", {424, 64, 128, 24}, ""},
        {"按钮5", {560, 64, 56, 24}, "发送"},
        {"编辑框3", {624, 63, 168, 24}, ""},
        {"超级列表框1", {8, 63, 608, 216}, nullptr},
        {"编辑框4", {624, 88, 168, 192}, nullptr},
    };
    for (const Control& c : controls) {
        auto* w = find<QWidget>(c.name);
        if (!w) continue;
        EXPECT_EQ(w->geometry(), c.place) << c.name;
        if (!c.text) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else
            ADD_FAILURE() << c.name << " has no text";
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_TRUE(find<QPlainTextEdit>("编辑框4")->toPlainText().isEmpty());
    // "历史" sits in free space of the menu row: it covers no other control, and its text fits.
    auto* history = find<QLabel>("历史");
    for (const Control& c : controls) {
        if (QString::fromUtf8(c.name) == QStringLiteral("历史")) continue;
        EXPECT_FALSE(find<QWidget>(c.name)->geometry().intersects(history->geometry())) << c.name;
    }
    EXPECT_LE(history->fontMetrics().horizontalAdvance(history->text()), history->width());

    // The list covers the second control row; the send-SMS row starts hidden.
    auto* list = find<QTreeView>("超级列表框1");
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isAncestorOf(window_->childAt(60, 75))) << "the list lies over 组合框2";
    EXPECT_FALSE(send_sms_row_shown());
    EXPECT_FALSE(find<QCheckBox>("选择框2")->isChecked());

    ASSERT_EQ(list->model()->columnCount(), 7);
    const QStringList titles{"序号", "手机号", "验证码", "状态", "地区", "服务商", "编号"};
    const int widths[] = {50, 80, 250, 60, 50, 60, 50};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
        EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(list->isHeaderHidden());

    auto* bar = find<QWidget>("状态条1");
    EXPECT_EQ(bar->width(), 797);
    EXPECT_EQ(bar->geometry().bottom() + 1, window_->height()) << "docked at the bottom";
    EXPECT_GE(bar->y(), list->geometry().bottom() + 1) << "below the number list";
    const QStringList parts{"账号", "码币", "积分", "最大获取号码数:"};
    const int part_widths[] = {150, 100, 100, 550};
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(window_->status_part_text(part), parts[part]);
        auto* p = find<QLabel>(QStringLiteral("状态条1_%1").arg(part).toUtf8().constData());
        if (p) {
            EXPECT_EQ(p->width(), part_widths[part]);
        }
    }
    window_->set_account_text(QStringLiteral("账号:demo"));
    EXPECT_EQ(window_->status_part_text(0), QStringLiteral("账号:demo"));

    auto* clock = find<QTimer>("时钟1");
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(clock->interval(), 3000);

    EXPECT_EQ(items("组合框2").size(), 34);
    EXPECT_EQ(items("组合框2").first(), QStringLiteral("全国"));
    EXPECT_EQ(items("组合框2").last(), QStringLiteral("台湾"));
    EXPECT_EQ(find<QComboBox>("组合框2")->currentIndex(), 0);
    EXPECT_EQ(items("组合框3"), (QStringList{"全部号", "移动号", "联通号", "电信号"}));
    EXPECT_EQ(find<QComboBox>("组合框3")->currentIndex(), 0);
}

TEST_F(MainWindowTest, CreationLoadsTheCatalogueWithoutTouchingLayoutOrPrice) {
    open({"--projects", "3"});
    EXPECT_EQ(creation_projects_, 3);
    EXPECT_EQ(items("组合框1"), (QStringList{"项目000001", "项目000002", "项目000003"}));
    EXPECT_EQ(find<QComboBox>("组合框1")->currentIndex(), 0);
    EXPECT_EQ(test::ids(session_.projects), (std::vector<std::string>{"100001", "100002", "100003"}));
    // The program's own choice of item 0 is not a person's: price and layout stay.
    EXPECT_TRUE(price().isEmpty());
    EXPECT_EQ(list_place(), QRect(8, 63, 608, 216));
    EXPECT_EQ(session_.list_lowered, 0);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(MainWindowTest, SettingsFileWrittenOnlyWhenMissing) {
    open({"--projects", "3"});
    const std::string written = read_file(settings_path_);
    EXPECT_NE(written.find("[" + settings_keys::verification_section() + "]"), std::string::npos);
    window_.reset();

    std::ofstream(settings_path_, std::ios::binary) << "[x]\r\ny=1\r\n";
    window_ = std::make_unique<MainWindow>(session_, workers_, settings());
    EXPECT_EQ(read_file(settings_path_), "[x]\r\ny=1\r\n");
}

TEST_F(MainWindowTest, SearchRefusalsSendNothing) {
    open({});
    const int before = find<QComboBox>("组合框1")->count();
    ASSERT_GT(before, 4);
    auto* keyword = find<QLineEdit>("编辑框1");
    struct Case {
        const char* keyword;
        const char* message;
    };
    const Case refused[] = {
        {"", "请输入关键字!"},
        {"abcdefg", "关键字越短越好!"},
        {"一二三四", "关键字越短越好!"},
    };
    const std::size_t searches = sim_->settled_count("qbxm=ssxm");
    for (const Case& c : refused) {
        keyword->setText(QString::fromUtf8(c.keyword));
        QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(), QStringList{QString::fromUtf8(c.message)}) << c.keyword;
        EXPECT_TRUE(find<QPushButton>("按钮1")->isEnabled());
    }

    // Three Chinese characters are six bytes: searched.
    keyword->setText(QStringLiteral("发短信"));
    click_and_wait_for_catalogue("按钮1");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
    EXPECT_EQ(sim_->settled_count("qbxm=ssxm"), searches + 1) << "only the accepted keyword reached the service";
    const QStringList found = items("组合框1");
    ASSERT_FALSE(found.isEmpty());
    for (const QString& name : found) EXPECT_TRUE(name.contains(QStringLiteral("发短信"))) << name.toStdString();

    // Enter searches as 按钮1 does, once while the search runs.
    {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        QTest::keyClick(keyword, Qt::Key_Return);
        QTest::keyClick(keyword, Qt::Key_Return);
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
        EXPECT_EQ(sim_->settled_count("qbxm=ssxm"), searches + 2);
    }

    // A search without result keeps the list; a refresh brings the whole catalogue back.
    keyword->setText(QStringLiteral("zzzzzz"));
    click_and_wait_for_catalogue("按钮1");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
    EXPECT_EQ(items("组合框1"), found);
    click_and_wait_for_catalogue("按钮4");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("刷新成功")});
    EXPECT_EQ(find<QComboBox>("组合框1")->count(), before);
}

// Larger than its design size the list and the detail box take the room (also lowered for a
// send project); at the design size every control is back at its place; the next window
// comes back at the size the person left.
TEST_F(MainWindowTest, ResizedTheListTakesTheRoomAndTheSizeIsKept) {
    open({});
    const QSize design(797, 301);
    ASSERT_EQ(window_->size(), design);
    EXPECT_EQ(window_->minimumSize(), design);
    const QRect button = find<QWidget>("按钮3")->geometry();
    const QRect detail = find<QWidget>("编辑框4")->geometry();
    auto* bar = find<QWidget>("状态条1");
    auto* list = find<QTreeView>("超级列表框1");
    const int code_column = list->columnWidth(2);

    window_->resize(design + QSize(300, 200));
    EXPECT_EQ(list_place(), QRect(8, 63, 908, 416));
    EXPECT_EQ(find<QWidget>("按钮3")->geometry(), button.translated(300, 0));
    EXPECT_EQ(find<QWidget>("编辑框4")->geometry(), QRect(detail.x() + 300, detail.y(), detail.width(), 392));
    EXPECT_EQ(bar->geometry(), QRect(0, 501 - bar->height(), 1097, bar->height()));
    EXPECT_EQ(find<QWidget>("状态条1_3")->geometry().right(), 1096) << "the last part reaches the edge";
    EXPECT_EQ(list->columnWidth(2), code_column + 300) << "the 验证码 column takes the room";
    EXPECT_EQ(find<QWidget>("按钮1")->geometry(), QRect(320, 30, 56, 25)) << "the left side stays";
    const QStringList names = items("组合框1");
    choose("组合框1", names.indexOf(QStringLiteral("微信发短信")));
    EXPECT_EQ(list_place(), QRect(8, 93, 908, 386));
    choose("组合框1", names.indexOf(QStringLiteral("快手")));
    EXPECT_EQ(list_place(), QRect(8, 63, 908, 416));

    window_->close();
    window_ = std::make_unique<MainWindow>(session_, workers_, settings());
    EXPECT_EQ(window_->size(), design + QSize(300, 200));
    window_->resize(design);
    EXPECT_EQ(list_place(), QRect(8, 63, 608, 216));
    EXPECT_EQ(find<QWidget>("按钮3")->geometry(), button);
    EXPECT_EQ(find<QWidget>("编辑框4")->geometry(), detail);
    EXPECT_EQ(find<QTreeView>("超级列表框1")->columnWidth(2), code_column);
}

TEST_F(MainWindowTest, SendSmsProjectLowersTheListAndBack) {
    open({});
    const QStringList names = items("组合框1");
    const int sms = names.indexOf(QStringLiteral("微信发短信"));
    const int plain = names.indexOf(QStringLiteral("快手"));
    ASSERT_GE(sms, 0);
    ASSERT_GE(plain, 0);
    const std::string sms_price(session_.projects.price(static_cast<std::size_t>(sms)));

    choose("组合框1", sms);
    EXPECT_EQ(list_place(), QRect(8, 93, 608, 186));
    EXPECT_TRUE(find<QCheckBox>("选择框2")->isChecked());
    EXPECT_TRUE(send_sms_row_shown());
    EXPECT_EQ(price(), QStringLiteral("单价:") + from_gbk(sms_price) + QStringLiteral("码币"));
    EXPECT_EQ(window_->childAt(60, 75), find<QComboBox>("组合框2")) << "the second row is reachable";

    choose("组合框1", plain);
    EXPECT_EQ(list_place(), QRect(8, 63, 608, 216));
    EXPECT_FALSE(find<QCheckBox>("选择框2")->isChecked());
    EXPECT_FALSE(send_sms_row_shown());
    EXPECT_EQ(price(), QStringLiteral("单价:0.8码币"));
    EXPECT_EQ(session_.list_lowered, 0);
}

TEST_F(MainWindowTest, ThePriceShownIsTheSelectedProjectsAfterSearchAndRefresh) {
    open({});
    auto* projects = find<QComboBox>("组合框1");
    const auto price_of_selected = [&] {
        const auto row = static_cast<std::size_t>(projects->currentIndex());
        return QStringLiteral("单价:") + from_gbk(std::string(session_.projects.price(row))) + QStringLiteral("码币");
    };
    choose("组合框1", items("组合框1").indexOf(QStringLiteral("微信发短信")));
    EXPECT_EQ(price(), QStringLiteral("单价:4码币"));

    // A search whose answer holds the picked project keeps it selected, with its price.
    find<QLineEdit>("编辑框1")->setText(QStringLiteral("微信"));
    click_and_wait_for_catalogue("按钮1");
    ASSERT_GT(projects->count(), 1);
    EXPECT_EQ(projects->currentText(), QStringLiteral("微信发短信"));
    EXPECT_EQ(price(), QStringLiteral("单价:4码币"));

    // One without it selects its first project as picked: its price and its layout.
    find<QLineEdit>("编辑框1")->setText(QStringLiteral("QQ"));
    click_and_wait_for_catalogue("按钮1");
    ASSERT_GT(projects->count(), 0);
    EXPECT_EQ(projects->currentIndex(), 0);
    EXPECT_EQ(price(), price_of_selected());
    EXPECT_EQ(send_sms_row_shown(), projects->currentText().contains(QStringLiteral("发短信")));
    const QString picked = projects->currentText();

    // The refresh brings every project back; the picked one stays selected, with its price.
    click_and_wait_for_catalogue("按钮4");
    EXPECT_GT(projects->count(), 20);
    EXPECT_EQ(projects->currentText(), picked);
    EXPECT_EQ(price(), price_of_selected());
    message_box::take_shown();
}

TEST_F(MainWindowTest, RegionAndOperatorPriceAndFilterBox) {
    open({});
    const QStringList names = items("组合框1");
    const int project = names.indexOf(QStringLiteral("淘宝"));  // stored price "1"
    ASSERT_GE(project, 0);
    choose("组合框1", project);
    auto* filter = find<QCheckBox>("选择框2");

    // Turning the filter on keeps the price text; the surcharge follows the selectors.
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_TRUE(filter->isChecked());
    EXPECT_EQ(list_place(), QRect(8, 93, 608, 186));
    EXPECT_EQ(price(), QStringLiteral("单价:1码币"));
    EXPECT_FALSE(send_sms_row_shown()) << "the filter box shows nothing";

    struct Case {
        int region, operator_index;
        const char* price;
    };
    const Case cases[] = {
        {1, 0, "单价:1.5码币"},  // 上海, 全部号
        {0, 1, "单价:1.2码币"},  // 全国, 移动号
        {1, 1, "单价:2码币"},    // 上海, 移动号
        {0, 0, "单价:1码币"},
    };
    for (const Case& c : cases) {
        choose("组合框2", c.region);
        choose("组合框3", c.operator_index);
        EXPECT_EQ(price(), QString::fromUtf8(c.price)) << c.region << "/" << c.operator_index;
    }

    // Off again: ordinary place and the stored price even with a region still chosen.
    choose("组合框2", 1);
    EXPECT_EQ(price(), QStringLiteral("单价:1.5码币"));
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_FALSE(filter->isChecked());
    EXPECT_EQ(list_place(), QRect(8, 63, 608, 216));
    EXPECT_EQ(price(), QStringLiteral("单价:1码币"));
    EXPECT_EQ(find<QComboBox>("组合框2")->currentIndex(), 1);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// Typing into 组合框1 finds the next project whose name starts with the text, as the list's
// own search would: ASCII letters in either case, Chinese characters byte for byte (a second
// byte that looks like a letter is not one), nothing for a text no GBK name can start with.
using ProjectSelectorTest = test::WindowTest;

TEST_F(ProjectSelectorTest, TypingFindsTheProjectWhoseNameStartsSo) {
    ProjectSelector selector(session_, workers_);
    const std::string upper_second = "\x81\x41";  // 丄: its second byte is "A"
    const std::string lower_second = "\x81\x61";  // its second byte is "a"
    auto entry = [](const std::string& name, const std::string& id) {
        return R"({"project": ")" + name + R"(", "pid":")" + id + R"(", "jine": "1"})" + "\n";
    };
    ASSERT_EQ(selector.apply_answer(entry("QQ", "1") + entry(lower_second + "x", "2") + entry("抖音"_gbk, "3") +
                                    entry(upper_second + "y", "4")),
              4);
    EXPECT_EQ(selector.count(), 4);
    EXPECT_EQ(selector.itemText(2), QStringLiteral("抖音"));
    struct Case {
        const char* name;
        QString typed;
        Qt::MatchFlags flags;
        int found;  // the row found from the top, -1: none
    };
    const Qt::MatchFlags plain = Qt::MatchStartsWith | Qt::MatchWrap;
    const Case cases[] = {
        {"a letter in the other case", QStringLiteral("q"), plain, 0},
        {"case asked for", QStringLiteral("q"), plain | Qt::MatchCaseSensitive, -1},
        {"a Chinese start", QStringLiteral("抖"), plain, 2},
        {"a second byte is no letter", from_gbk(upper_second), plain, 3},
        {"outside GBK", QString::fromUtf8("\xF0\x9F\x98\x80"), plain, -1},
    };
    for (const Case& c : cases) {
        const QModelIndexList found =
            selector.model()->match(selector.model()->index(0, 0), Qt::DisplayRole, c.typed, 1, c.flags);
        EXPECT_EQ(found.isEmpty() ? -1 : found.first().row(), c.found) << c.name;
    }
}

TEST_F(MainWindowTest, PriceWithoutProjectIsRefused) {
    open({"--projects", "3"}, /*log_in=*/false);  // the service refuses the catalogue
    EXPECT_EQ(creation_projects_, 0);
    EXPECT_EQ(find<QComboBox>("组合框1")->count(), 0);
    EXPECT_EQ(session_.projects.size(), 10000u);
    choose("组合框2", 1);
    const QStringList shown = message_box::take_shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("请先选择项目!"));
    EXPECT_TRUE(price().isEmpty());
}

// ---- numbers, codes, list actions, SMS --------------------------------------------------------

class NumbersTest : public MainWindowTest {
protected:
    // The poll starts by itself only where a test says so: the others pin the press.
    void open(std::vector<std::string> args, bool log_in = true) {
        MainWindowTest::open(std::move(args), log_in);
        poll_after_rental(false);
    }
    void poll_after_rental(bool on) {
        SettingsFile(settings_path_)
            .write_value(settings_keys::extended_section(),
                         settings_keys::extended_key(settings_keys::kPollAfterRental),
                         on ? settings_keys::true_text() : settings_keys::false_text());
    }
    QTreeView* list() const { return find<QTreeView>("超级列表框1"); }
    int rows() const { return test::list_rows(list()); }
    QString cell(int row, int column) const { return test::list_cell(list(), row, column); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    Credentials login() const { return {session_.user_name(), session_.token()}; }

    void set_settings(const std::map<std::string, std::string>& values) {
        const SettingsFile file(settings_path_);
        for (const auto& [key, value] : values)
            file.write_value(settings_keys::verification_section(), to_gbk(QString::fromStdString(key)),
                             to_gbk(QString::fromStdString(value)));
    }
    // Selects the project by a person's choice and returns its id.
    std::string pick_project(const QString& name) {
        const int index = items("组合框1").indexOf(name);
        EXPECT_GE(index, 0) << name.toStdString();
        choose("组合框1", index);
        return std::string(session_.projects.id(static_cast<std::size_t>(index)));
    }

    // 按钮2 with `count`; waits for the run to end.
    void acquire(int count) {
        QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
        find<QLineEdit>("编辑框2")->setText(QString::number(count));
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    }
    // Numbers rented straight from the stand-in and added as rows: quicker than 按钮2's pace.
    std::vector<std::string> rent(int count, const std::string& project_id) {
        std::vector<std::string> numbers;
        for (int i = 0; i < count; ++i) {
            const std::string number =
                endpoints::request_number(endpoints::number_body(login(), to_gbk(QStringLiteral("全国")),
                                                                 to_gbk(QStringLiteral("全部号")), project_id, false))
                    .text;
            EXPECT_EQ(number.size(), 11u) << number;
            window_->number_rows().append(
                {number, project_id, to_gbk(QStringLiteral("全国")), to_gbk(QStringLiteral("全部号"))});
            numbers.push_back(number);
        }
        return numbers;
    }
    // The stand-in's own word for a number (GBK), asked beside the window.
    std::string service_answer(const std::string& number, const std::string& project_id) {
        return endpoints::query_code(login(), number, project_id).text;
    }

    // The stand-in's clock (ms) at each line of its settled log that ends with `tail`; it runs
    // with --log-times.
    std::vector<std::int64_t> times_of(const std::string& tail) {
        std::vector<std::int64_t> times;
        for (const std::string& line : sim_->settled_log())
            if (line.ends_with(tail)) times.push_back(std::stoll(line.substr(0, line.find(' '))));
        return times;
    }

    // 按钮3 pressed to start a poll; waits for its worker to end.
    bool poll_until_ended(int timeout_ms) {
        QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
        QTest::mouseClick(button("按钮3"), Qt::LeftButton);
        EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取检测中"));
        EXPECT_FALSE(button("按钮2")->isEnabled());
        return ended.wait(timeout_ms);
    }

    void select_row(int row) { test::select_list_row(list(), row); }
    void click_row(int row) { test::click_list_row(list(), row); }
    QAction* menu_item(const char* text) const {
        return test::find_menu_item(window_.get(), "取号", QString::fromUtf8(text));
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
};

TEST_F(NumbersTest, ThreeNumbersWithRetriesBetween) {
    open({"--retries", "2", "--code-delay-ms", "-1", "--log-arrivals", "--log-times"});
    const std::string project = pick_project(QStringLiteral("快手"));
    const RowId earlier = window_->number_rows().append({"13800000000", project, "", ""});
    window_->number_rows().write_result(earlier, to_gbk(QStringLiteral("手机号不存在或已释放")),
                                        to_gbk(QStringLiteral("已释放")));
    ASSERT_EQ(rows(), 1);
    // The count box never goes into a run as 0: its guard puts "1" back when 按钮2 takes it.
    find<QLineEdit>("编辑框2")->setText(QStringLiteral("0"));

    // The filter is off: the request asks for the whole country while the row records the
    // selectors' texts.
    choose("组合框2", 1);  // 上海
    const std::size_t asked_before = sim_->settled_count("POST /tq.html");
    QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
    find<QLineEdit>("编辑框2")->setText(QStringLiteral("3"));
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    EXPECT_EQ(rows(), 1) << "an earlier row that is over goes with the first number, not before";
    // For the whole run the button offers the way to stop it.
    EXPECT_EQ(button("按钮2")->text(), QStringLiteral("停止获取"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1 && cell(0, 1) != QStringLiteral("13800000000"); }, 10000));
    EXPECT_EQ(button("按钮2")->text(), QStringLiteral("停止获取"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(button("按钮2")->text(), QStringLiteral("获取号码"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    EXPECT_TRUE(message_box::take_shown().isEmpty());

    ASSERT_EQ(rows(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, 0), QString::number(row + 1));
        EXPECT_EQ(cell(row, 1).size(), 11);
        EXPECT_TRUE(cell(row, 1).startsWith('1'));
        EXPECT_TRUE(cell(row, 2).isEmpty());
        EXPECT_TRUE(cell(row, 3).isEmpty());
        EXPECT_EQ(cell(row, 4), QStringLiteral("上海"));
        EXPECT_EQ(cell(row, 5), QStringLiteral("全部号"));
        EXPECT_EQ(cell(row, 6), QString::fromStdString(project));
    }
    EXPECT_EQ(window_->number_rows().size(), 3u);
    // Two "请重试" before each number, each repeated after a pause.
    EXPECT_EQ(sim_->settled_count("POST /tq.html") - asked_before, 9u);
    EXPECT_EQ(sim_->settled_count("diqu=全国 fuwushan=全部号 quhaoxm=" + project + " MD5=***"), 9u);
    // A second between any two asks, after a "请重试" as after a number.
    const std::vector<std::int64_t> asks = times_of(" arrived /tq.html");
    ASSERT_EQ(asks.size(), 9u);
    std::int64_t closest = 1 << 30;
    for (std::size_t i = 1; i < asks.size(); ++i) {
        EXPECT_GE(asks[i] - asks[i - 1], 1000) << "ask " << i;
        closest = std::min(closest, asks[i] - asks[i - 1]);
    }
    EXPECT_LT(closest, 1500);
}

// Numbers paid for stay in view: a rental run takes away only the rows the person is done
// with, and only once it has a number; "清除已结束的号码" takes away the same rows.
TEST_F(NumbersTest, ARentalRunKeepsWaitingNumbersAndUnseenCodes) {
    open({"--code-delay-ms", "-1"});
    const std::string project = pick_project(QStringLiteral("快手"));
    NumberList& store = window_->number_rows();
    struct Earlier {
        const char* number;
        const char* code;
        const char* state;
        bool clicked;
        bool stays;
    };
    const Earlier earlier[] = {
        {"13800000001", "", "", false, true},                                      // never asked
        {"13800000002", "没有收到短信,请稍后再试", "获取失败", false, true},       // still waiting
        {"13800000003", "您的验证码111111【快手】", "获取成功", false, true},      // code not looked at
        {"13800000004", "您的验证码222222【快手】", "获取成功", true, false},      // code looked at
        {"13800000005", "手机号不存在或已释放", "已释放", false, false},           // gone at the service
        {"13800000006", "没有收到短信,请稍后再试", "未收到验证码", false, false},  // the poll's time ran out
    };
    for (const Earlier& e : earlier) {
        const RowId id = store.append({e.number, project, "", ""});
        if (*e.state) store.write_result(id, to_gbk(QString::fromUtf8(e.code)), to_gbk(QString::fromUtf8(e.state)));
    }
    for (int row = 0; row < 6; ++row)
        if (earlier[row].clicked) click_row(row);
    // A run that gets no number takes nothing away.
    ASSERT_TRUE(sim_->configure("balance=0"));
    acquire(1);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("余额不足,请充值")});
    EXPECT_EQ(rows(), 6);

    ASSERT_TRUE(sim_->configure("balance=12.5"));
    acquire(1);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    QStringList numbers;
    for (int row = 0; row < rows(); ++row) numbers << cell(row, 1);
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_EQ(numbers.mid(0, 3), (QStringList{"13800000001", "13800000002", "13800000003"}));
    EXPECT_EQ(cell(2, 2), QStringLiteral("您的验证码111111【快手】"));
    EXPECT_EQ(cell(3, 0), QStringLiteral("4")) << "序号 counts the rows there";

    // Shown now (selected, its code in the box beside the list), the code's row is over too;
    // the waiting ones are not.
    select_row(2);
    menu_item("清除已结束的号码")->trigger();
    numbers.clear();
    for (int row = 0; row < rows(); ++row) numbers << cell(row, 1);
    EXPECT_EQ(numbers.mid(0, 2), (QStringList{"13800000001", "13800000002"}));
    EXPECT_EQ(rows(), 3);
    menu_item("清除已结束的号码")->trigger();
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(NumbersTest, MessageOnTheSecondNumberEndsTheRun) {
    open({"--numbers-limit", "1", "--code-delay-ms", "-1"});
    pick_project(QStringLiteral("快手"));
    acquire(3);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("余额不足,请充值")});
    EXPECT_TRUE(button("按钮2")->isEnabled());
    EXPECT_EQ(sim_->settled_count("POST /tq.html"), 2u);
}

TEST_F(NumbersTest, EndOfACodePollStopsTheAcquisition) {
    // The service keeps saying "请重试": only the poll's end stops the run.
    open({"--retries", "1000"});
    pick_project(QStringLiteral("快手"));
    set_settings({{"自动获取验证码", "假"}});
    QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
    find<QLineEdit>("编辑框2")->setText(QStringLiteral("2"));
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->count_log("POST /tq.html") >= 2; }, 10000));

    // An empty list: the single pass ends at once and enables 按钮2.
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    const std::size_t asked = sim_->settled_count("POST /tq.html");
    QTest::qWait(1500);  // longer than the retry pause
    EXPECT_EQ(sim_->settled_count("POST /tq.html"), asked) << "no request after the poll ended";
    EXPECT_EQ(rows(), 0);
}

TEST_F(NumbersTest, EnterInTheCountRentsAndCtrlEnterInTheMessageSends) {
    open({});
    const std::string sms_project = pick_project(QStringLiteral("微信发短信"));
    auto* count = find<QLineEdit>("编辑框2");
    count->setText(QStringLiteral("2"));
    QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
    QTest::keyClick(count, Qt::Key_Return);
    EXPECT_TRUE(window_->acquisition_running()) << "Enter rents as 获取号码 does";
    QTest::keyClick(count, Qt::Key_Return);  // again while the run goes: it goes on
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(sim_->settled_count("quhaoxm=" + sms_project + " fy=1 MD5=***"), 2u);

    select_row(0);
    auto* message = find<QLineEdit>("编辑框5");
    message->setText(QStringLiteral("hi"));
    // The person types in the window they work in.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    message->setFocus();
    QTest::keyClick(message, Qt::Key_Return);
    EXPECT_TRUE(message_box::take_shown().isEmpty()) << "a plain Enter sends nothing";
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(message, key, Qt::ControlModifier);
        EXPECT_FALSE(button("按钮5")->isEnabled()) << "Ctrl+Enter sends as 发送 does";
        QTest::keyClick(message, key, Qt::ControlModifier);  // again while it is sent: nothing more
        ASSERT_TRUE(QTest::qWaitFor([&] { return button("按钮5")->isEnabled(); }, 10000));
        EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("短信已提交,请稍后检测发送状态")});
    }
    EXPECT_EQ(sim_->settled_count("xmid=" + sms_project + " jixu=0 fsnr=hi MD5=***"), 2u);
}

TEST_F(NumbersTest, SendSmsProjectNumberAndChineseMessage) {
    open({});
    const std::string plain = pick_project(QStringLiteral("快手"));
    acquire(1);
    const std::string sms_project = pick_project(QStringLiteral("微信发短信"));
    acquire(1);
    ASSERT_EQ(rows(), 2) << "the first number still waits for its code: it stays";
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    // The send-SMS form puts "&fy=1" between the project id and the token.
    EXPECT_EQ(sim_->settled_count("quhaoxm=" + sms_project + " fy=1 MD5=***"), 1u);
    EXPECT_EQ(sim_->settled_count("quhaoxm=" + plain + " MD5=***"), 1u);

    // The two refusals, in their order.
    list()->clearSelection();
    QTest::mouseClick(button("按钮5"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("选中你要发送的手机号!")});
    select_row(1);
    QTest::mouseClick(button("按钮5"), Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("发短信内容不能为空!")});
    EXPECT_EQ(sim_->settled_count("fsnr="), 0u);

    find<QLineEdit>("编辑框5")->setText(QStringLiteral("你好abc 123"));
    QTest::mouseClick(button("按钮5"), Qt::LeftButton);
    EXPECT_FALSE(button("按钮5")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("按钮5")->isEnabled(); }, 10000));
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("短信已提交,请稍后检测发送状态")});
    EXPECT_EQ(sim_->settled_count("xmid=" + sms_project + " jixu=0 fsnr=你好abc 123 MD5=***"), 1u);

    // The code query then reports the send.
    set_settings({{"自动获取验证码", "假"}});
    ASSERT_TRUE(poll_until_ended(10000));
    EXPECT_EQ(cell(1, 2), QStringLiteral("发送成功"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("发送成功"));
}

TEST_F(NumbersTest, AutomaticPollUntilEveryCodeArrived) {
    open({"--code-delay-random-ms", "200:2500"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "1"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    // The codes come in different passes (a pass takes about a second), so that rows with a
    // code sit beside rows still waiting.
    std::vector<std::string> numbers;
    for (const char* delay : {"200:200", "1500:1500", "3000:3000"}) {
        ASSERT_TRUE(sim_->configure(std::string("code_delay_random_ms=") + delay));
        numbers.push_back(rent(1, project).front());
    }

    ASSERT_TRUE(poll_until_ended(20000));
    const std::vector<std::string> log = sim_->settled_log();  // the poll's asks, before this test's own
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    ASSERT_EQ(rows(), 3);
    for (int row = 0; row < 3; ++row) {
        const std::string answer = service_answer(numbers[static_cast<std::size_t>(row)], project);
        ASSERT_EQ(answer.rfind("success", 0), 0u) << answer;
        EXPECT_EQ(cell(row, 2), from_gbk(answer.substr(7))) << row;
        EXPECT_EQ(cell(row, 3), QStringLiteral("获取成功")) << row;
    }
    // Rows that had their code are not asked again: no ask of a number after the answer that
    // brought its code. The stand-in logs the number and its answer in each line.
    std::size_t asked = 0;
    for (const std::string& number : numbers) {
        SCOPED_TRACE(number);
        const std::string asks = "sjhaoma=" + number + " ";
        bool coded = false;
        std::size_t after = 0;
        for (const std::string& line : log) {
            if (line.find("POST /tqdx.html") != 0 || line.find(asks) == std::string::npos) continue;
            ++asked;
            if (coded) ++after;
            if (line.find("-> success") != std::string::npos) coded = true;
        }
        EXPECT_TRUE(coded);
        EXPECT_EQ(after, 0u) << "asks after the row reached 获取成功";
    }
    EXPECT_GT(asked, 3u) << "a pass came before some code: those rows were asked again";
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(NumbersTest, ThePollsPaceAsTheServiceSeesIt) {
    // What keeps the service's goodwill: 300 ms after each row, the interval before each pass,
    // and the end once the limit in minutes is reached. Codes never come, so rows stay pending.
    open({"--code-delay-ms", "-1", "--log-arrivals", "--log-times"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "2"}, {"持续验证码时间", "1"}});
    rent(3, pick_project(QStringLiteral("快手")));
    ASSERT_TRUE(sim_->configure(""));  // its line holds the stand-in's clock when 按钮3 is pressed
    ASSERT_TRUE(poll_until_ended(90000));

    const std::vector<std::int64_t> marks = times_of(" POST /_sim/config -> ok");
    const std::vector<std::int64_t> asks = times_of(" arrived /tqdx.html");
    ASSERT_FALSE(marks.empty());
    const std::int64_t pressed = marks.front();
    ASSERT_GE(asks.size(), 9u);
    ASSERT_EQ(asks.size() % 3, 0u) << "whole passes over the three rows";
    EXPECT_GE(asks.front() - pressed, 2000) << "the interval comes before the first pass";
    std::int64_t closest_row = 1 << 30, closest_pass = 1 << 30;
    for (std::size_t i = 1; i < asks.size(); ++i) {
        const std::int64_t gap = asks[i] - asks[i - 1];
        if (i % 3 != 0) {
            EXPECT_GE(gap, 300) << "ask " << i;
            closest_row = std::min(closest_row, gap);
        } else {
            EXPECT_GE(gap, 2300) << "ask " << i << ": the last row's pause, then the interval";
            closest_pass = std::min(closest_pass, gap);
        }
    }
    EXPECT_LT(closest_row, 800) << "the pause after a row is not much longer either";
    EXPECT_LT(closest_pass, 3300);
    // The limit: no pass starts once a minute has gone by, and none is left out before.
    const std::int64_t last_pass = asks[asks.size() - 3] - pressed;
    EXPECT_GE(last_pass, 55000);
    EXPECT_LT(last_pass, 60000 + 2000 + 3000);
}

TEST_F(NumbersTest, StopPressMidPass) {
    open({"--code-delay-ms", "-1", "--fault", "slow:300@/tqdx.html"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "15"}});
    rent(3, pick_project(QStringLiteral("快手")));

    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0, 3) == QStringLiteral("获取失败"); }, 10000));
    EXPECT_EQ(cell(0, 2), QStringLiteral("没有收到短信,请稍后再试"));
    EXPECT_TRUE(window_->code_poll_active());

    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码")) << "at once";
    EXPECT_TRUE(button("按钮2")->isEnabled()) << "at once";
    ASSERT_TRUE(ended.wait(5000)) << "the worker ends within its request or pause";
    const std::size_t asked = sim_->settled_count("POST /tqdx.html");
    QTest::qWait(800);
    EXPECT_EQ(sim_->settled_count("POST /tqdx.html"), asked);

    // A press right after a stop starts a fresh poll, and only one asks.
    QSignalSpy ended_again(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取检测中"));
    EXPECT_FALSE(button("按钮2")->isEnabled());
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended_again.count() == 2; }, 5000));
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
}

TEST_F(NumbersTest, ClosingTheWindowEndsAPollInFlight) {
    open({"--log-arrivals", "--code-delay-ms", "-1", "--fault", "slow:20000@/tqdx.html"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "15"}});
    rent(2, pick_project(QStringLiteral("快手")));
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->arrivals("/tqdx.html") > 0; }, 10000))
        << "the worker is waiting for the slow answer";
    QElapsedTimer clock;
    clock.start();
    window_.reset();
    EXPECT_LT(clock.elapsed(), 5000) << "the stop reached the request in flight";
}

TEST_F(NumbersTest, BlacklistDuringAPassKeepsAnswersOnTheirRows) {
    open({"--code-delay-ms", "0", "--fault", "slow:400@/tqdx.html", "--fault", "slow:200@/sf.html"});
    set_settings({{"自动获取验证码", "假"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    const std::vector<std::string> numbers = rent(3, project);

    // No row selected: nothing is sent.
    list()->clearSelection();
    menu_item("加入黑名单")->trigger();
    EXPECT_EQ(sim_->settled_count("POST /sf.html"), 0u);

    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    // While the first row's answer is on its way, the first and the last row go. A second
    // choice of the item for the same row sends nothing more.
    select_row(0);
    menu_item("加入黑名单")->trigger();
    menu_item("加入黑名单")->trigger();
    select_row(2);
    menu_item("加入黑名单")->trigger();
    ASSERT_TRUE(ended.wait(10000));
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown += message_box::take_shown()).size() >= 2; }, 5000));
    EXPECT_EQ(shown, (QStringList{"拉黑成功", "拉黑成功"}));
    EXPECT_EQ(sim_->settled_count("POST /sf.html"), 2u);
    EXPECT_EQ(sim_->settled_count("sjhaoma=" + numbers[0] + " shifan=1"), 1u);
    EXPECT_EQ(sim_->settled_count("sjhaoma=" + numbers[2] + " shifan=1"), 1u);

    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 1), QString::fromStdString(numbers[1]));
    EXPECT_EQ(cell(0, 0), QStringLiteral("2")) << "序号 keeps its number";
    const std::string answer = service_answer(numbers[1], project);
    ASSERT_EQ(answer.rfind("success", 0), 0u) << answer;
    EXPECT_EQ(cell(0, 2), from_gbk(answer.substr(7)));
    EXPECT_EQ(cell(0, 3), QStringLiteral("获取成功"));
}

TEST_F(NumbersTest, SinglePassThenClicksAndMenu) {
    open({"--code-delay-ms", "0"});
    set_settings({{"自动获取验证码", "假"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    const std::vector<std::string> ready = rent(2, project);
    ASSERT_TRUE(sim_->configure("code_delay_random_ms=600000:600000"));
    const std::vector<std::string> late = rent(1, project);
    window_->number_rows().append({"1380000000", project, "", ""});  // 10 bytes: never asked

    const std::size_t asked = sim_->settled_count("POST /tqdx.html");
    ASSERT_TRUE(poll_until_ended(10000));
    EXPECT_EQ(sim_->settled_count("POST /tqdx.html") - asked, 3u) << "one pass, the short number skipped";
    EXPECT_EQ(cell(0, 3), QStringLiteral("获取成功"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("获取成功"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("获取失败"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("没有收到短信,请稍后再试"));
    EXPECT_TRUE(cell(3, 2).isEmpty());
    EXPECT_TRUE(cell(3, 3).isEmpty());
    EXPECT_TRUE(button("按钮2")->isEnabled());

    const QString number0 = QString::fromStdString(ready[0]);
    const QString sms0 = cell(0, 2);  // 您的验证码NNNNNN【快手】
    ASSERT_TRUE(sms0.startsWith(QStringLiteral("您的验证码")));
    const QString code0 = sms0.mid(5, 6);

    // Clicks: settings read afresh each time.
    struct Click {
        const char* name;
        std::map<std::string, std::string> settings;
        int row;
        QString code_box;
        QString clipboard;
    };
    const QString number2 = QString::fromStdString(late[0]);
    const Click clicks[] = {
        {"extract after keyword, copy both",
         {{"自动提取验证码", "真"},
          {"关键字", "验证码"},
          {"单选择框1", "假"},
          {"几位", "6"},
          {"自动复制手机号", "真"},
          {"自动复制验证码", "真"}},
         0,
         code0,
         number0 + "|" + code0},
        {"extract before keyword",
         {{"单选择框1", "真"}, {"几位", "4"}, {"自动复制手机号", "假"}, {"自动复制验证码", "真"}},
         0,
         QStringLiteral("您的"),
         QStringLiteral("您的")},
        {"no extraction: the code found all the same, number only",
         {{"自动提取验证码", "假"}, {"自动复制手机号", "真"}, {"自动复制验证码", "假"}},
         0,
         code0,
         number0},
        {"failed row, copy both: number alone",
         {{"自动提取验证码", "真"}, {"自动复制手机号", "真"}, {"自动复制验证码", "真"}},
         2,
         QStringLiteral("没有收到短信,请稍后再试"),
         number2},
    };
    for (const Click& c : clicks) {
        set_settings(c.settings);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click_row(c.row);
        EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), cell(c.row, 1)) << c.name;
        EXPECT_EQ(find<QPlainTextEdit>("编辑框4")->toPlainText(), c.code_box) << c.name;
        EXPECT_EQ(clipboard(), c.clipboard) << c.name;
        EXPECT_EQ(cell(c.row, 2), c.row == 0 ? sms0 : c.code_box) << "the cell keeps the full text";
    }
    // Neither copy setting: the clipboard is left alone.
    set_settings({{"自动复制手机号", "假"}, {"自动复制验证码", "假"}});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click_row(1);
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_TRUE(message_box::take_shown().isEmpty()) << "clicks show nothing";

    // The menu opens at the mouse on a right click.
    auto* menu = find<QMenu>("取号");
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{"复制手机号", "复制验证码", "复制手机号加验证码", "加入黑名单", "", "清除已结束的号码"}));
    const QPoint at = test::list_row_rect(list(), 1).center();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->pos(), QCursor::pos());
    menu->hide();
    EXPECT_EQ(list()->currentIndex().row(), 1) << "the menu acts on the row it was opened on";
    // Opened below the rows, it acts on none.
    const QPoint below(at.x(), list()->viewport()->height() - 2);
    ASSERT_FALSE(list()->indexAt(below).isValid());
    QContextMenuEvent below_rows(QContextMenuEvent::Mouse, below, list()->viewport()->mapToGlobal(below));
    QApplication::sendEvent(list()->viewport(), &below_rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    menu->hide();
    EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty());

    // From the keyboard it opens under the current row, wherever the mouse is: the Menu key,
    // the context menu request the desktop makes of it at the pointer, both, and Shift+F10.
    const QPoint under_row =
        list()->viewport()->mapToGlobal(list()->visualRect(list()->model()->index(1, 0)).bottomLeft());
    const auto menu_key = [&] { QTest::keyClick(list(), Qt::Key_Menu); };
    const auto menu_request = [&] {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), QCursor::pos());
        QApplication::sendEvent(list(), &request);
    };
    const struct {
        const char* name;
        std::function<void()> press;
    } keys[] = {
        {"the Menu key", menu_key},
        {"the desktop's request", menu_request},
        {"the key, then the request", [&] { menu_key(), menu_request(); }},
        {"Shift+F10", [&] { QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& k : keys) {
        QCursor::setPos(QPoint(1270, 790));
        list()->setCurrentIndex(list()->model()->index(1, kCodeColumn));
        list()->clearSelection();
        k.press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) << k.name;
        EXPECT_EQ(menu->pos(), under_row) << k.name;
        menu->hide();
        ASSERT_EQ(list()->selectionModel()->selectedRows().size(), 1) << k.name;
        EXPECT_EQ(list()->selectionModel()->selectedRows().first().row(), 1) << k.name << ": acts on the current row";
    }

    // The copy items on the selected row; the code is what a click shows.
    set_settings({{"自动提取验证码", "假"}});
    struct Copy {
        int row;  // -1: no row selected
        const char* item;
        QString clipboard;  // empty: nothing copied and no message
        const char* message;
    };
    const Copy copies[] = {
        {0, "复制手机号", number0, "手机号复制成功"},
        // The code, not the SMS around it; a row without its code has none to copy.
        {0, "复制验证码", code0, "验证码复制成功"},
        {0, "复制手机号加验证码", number0 + "|" + code0, "手机号加验证码复制成功"},
        {2, "复制验证码", {}, nullptr},
        {2, "复制手机号加验证码", number2 + "|", "手机号加验证码复制成功"},
        {3, "复制手机号加验证码", QStringLiteral("1380000000|"), "手机号加验证码复制成功"},
        {3, "复制验证码", {}, nullptr},
        {-1, "复制手机号", {}, nullptr},
        {-1, "复制手机号加验证码", {}, nullptr},
    };
    for (const Copy& c : copies) {
        if (c.row < 0)
            list()->clearSelection();
        else
            select_row(c.row);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        menu_item(c.item)->trigger();
        if (c.message) {
            EXPECT_EQ(clipboard(), c.clipboard) << c.item << " row " << c.row;
            EXPECT_EQ(message_box::take_shown(), QStringList{QString::fromUtf8(c.message)}) << c.item;
        } else {
            EXPECT_EQ(clipboard(), QStringLiteral("before")) << c.item << " row " << c.row;
            EXPECT_TRUE(message_box::take_shown().isEmpty()) << c.item << " row " << c.row;
        }
    }

    // Blacklist answers: "拉黑成功" and "号码不存在" take the row out, anything else keeps it.
    ASSERT_TRUE(sim_->configure("fault=drop@/sf.html#1"));
    select_row(1);
    menu_item("加入黑名单")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->count_log("POST /sf.html") == 1; }, 5000));
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown += message_box::take_shown()).isEmpty(); }, 5000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("无法连接服务器，请检查网络后重试")})
        << "a failed request says so, never an empty box";
    EXPECT_EQ(rows(), 4);
    ASSERT_TRUE(sim_->configure("fault=garbage@/sf.html#1"));
    select_row(1);
    menu_item("加入黑名单")->trigger();
    shown.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown += message_box::take_shown()).isEmpty(); }, 5000));
    EXPECT_EQ(shown.size(), 1) << "what the service said, as it said it";
    EXPECT_EQ(rows(), 4) << "an answer that is no success keeps the row";
    select_row(3);  // never rented: the service does not know it
    menu_item("加入黑名单")->trigger();
    shown.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown += message_box::take_shown()).isEmpty(); }, 5000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("号码不存在")});
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(cell(2, 0), QStringLiteral("3"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// ---- what a person meets in the first hour ----------------------------------------------------

TEST_F(MainWindowTest, RefreshAndSearchOverlappingTheNewestWins) {
    open({});
    const int all = find<QComboBox>("组合框1")->count();
    // The refresh takes 1.5 s; the search pressed after it (with Enter) answers at once.
    ASSERT_TRUE(sim_->configure("fault=slow:1500@/tqxm.html#1"));
    QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
    QTest::mouseClick(find<QPushButton>("按钮4"), Qt::LeftButton);
    auto* keyword = find<QLineEdit>("编辑框1");
    keyword->setText(QStringLiteral("发短信"));
    QTest::keyClick(keyword, Qt::Key_Return);
    ASSERT_TRUE(loaded.wait(10000));
    const QStringList found = items("组合框1");
    ASSERT_FALSE(found.isEmpty());
    ASSERT_LT(found.size(), all);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
    // The refresh's answer arrives later (its button comes back then) and is dropped unseen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("按钮4")->isEnabled(); }, 10000));
    EXPECT_EQ(sim_->count_log("qbxm=scxm"), 2u) << "creation and the refresh";
    EXPECT_EQ(items("组合框1"), found);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    EXPECT_EQ(loaded.count(), 1);
}

TEST_F(NumbersTest, ARetryStormShowsItsCountAndTheButtonStopsIt) {
    // The service never hands out a number, only "请重试".
    open({"--retries", "1000", "--code-delay-ms", "-1"});
    pick_project(QStringLiteral("快手"));
    QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
    find<QLineEdit>("编辑框2")->setText(QStringLiteral("1"));
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    EXPECT_EQ(button("按钮2")->text(), QStringLiteral("停止获取"));
    // The status bar says which request for the number is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->status_part_text(3).contains(QStringLiteral("第2次")); }, 10000));
    EXPECT_TRUE(window_->status_part_text(3).contains(QStringLiteral("最多30次")));
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(button("按钮2")->text(), QStringLiteral("获取号码"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    EXPECT_FALSE(window_->status_part_text(3).contains(QStringLiteral("请求号码")));
    EXPECT_TRUE(message_box::take_shown().isEmpty()) << "a stop is not a failure";
    EXPECT_EQ(rows(), 0);
    // No request after the stop (the retry pause is 1 s); one sent just before the stop may
    // still be on its way, so the count is taken once the stand-in's log has settled.
    const std::size_t asked = sim_->settled_count("POST /tq.html");
    QTest::qWait(1500);
    EXPECT_EQ(sim_->settled_count("POST /tq.html"), asked);
}

TEST_F(NumbersTest, ClosedWindowStopsItsPollsAndShowingItResumesTheClock) {
    open({"--code-delay-ms", "-1"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "3"}, {"持续验证码时间", "15"}});
    rent(1, pick_project(QStringLiteral("快手")));
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(window_->code_poll_active());
    auto* clock = find<QTimer>("时钟1");
    ASSERT_TRUE(clock->isActive());

    window_->close();  // hidden, as when the login window is open beside it
    EXPECT_FALSE(window_->code_poll_active());
    EXPECT_FALSE(clock->isActive());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));

    window_->show();
    EXPECT_TRUE(clock->isActive());
    EXPECT_FALSE(window_->code_poll_active()) << "the code poll starts again only from its button";
}

TEST_F(NumbersTest, UpAndDownShowARowAndEnterCopiesIt) {
    open({"--code-delay-ms", "-1"});
    set_settings({{"自动复制手机号", "真"}, {"自动复制验证码", "真"}, {"自动提取验证码", "假"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    const RowId first = window_->number_rows().append({"13800000001", project, "", ""});
    const RowId second = window_->number_rows().append({"13800000002", project, "", ""});
    window_->number_rows().write_result(first, "1111", to_gbk(QStringLiteral("获取成功")));
    window_->number_rows().write_result(second, "2222", to_gbk(QStringLiteral("获取成功")));
    click_row(0);
    EXPECT_EQ(clipboard(), QStringLiteral("13800000001|1111"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QStringLiteral("13800000002"));
    EXPECT_EQ(find<QPlainTextEdit>("编辑框4")->toPlainText(), QStringLiteral("2222"));
    EXPECT_EQ(clipboard(), QStringLiteral("before")) << "moving through the list copies nothing";
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QStringLiteral("13800000001"));
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(clipboard(), QStringLiteral("13800000001|1111"));
    // Each code has been looked at, one row clicked, the other reached with the keys: a rental
    // run takes both rows away.
    auto* view = qobject_cast<NumberListView*>(list());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->remove_finished_rows(), 2);
}

TEST_F(NumbersTest, ALongAnswerInACellIsOneLine) {
    open({"--code-delay-ms", "-1"});
    const RowId id = window_->number_rows().append({"13800000001", pick_project(QStringLiteral("快手")), "", ""});
    const std::string answer =
        to_gbk(QStringLiteral("没有收到短信\r\n请稍后再试\r\n") + QString(300, QLatin1Char('x')));
    window_->number_rows().write_result(id, answer, to_gbk(QStringLiteral("获取失败")));
    EXPECT_EQ(cell(0, 2), QStringLiteral("没有收到短信"));
    const QModelIndex code = list()->model()->index(0, 2);
    // Shown as text, the long line broken for the tooltip's width.
    EXPECT_EQ(test::tooltip_text(code.data(Qt::ToolTipRole).toString()),
              QStringLiteral("没有收到短信\n请稍后再试\n") + QString(80, u'x') + u'\n' + QString(80, u'x') + u'\n' +
                  QString(80, u'x') + u'\n' + QString(60, u'x'));
    const int one_line = list()->sizeHintForRow(0);
    EXPECT_LE(one_line, list()->fontMetrics().height() + 8) << "the row keeps one line's height";
    // The whole text is in the box on the right after a click.
    click_row(0);
    EXPECT_EQ(find<QPlainTextEdit>("编辑框4")->toPlainText(), from_gbk(answer).replace("\r\n", "\n"));
}

// An SMS that holds no code: the click shows it and copies the number alone, 复制验证码 says
// there is none, and the tooltip says so too, or lists the candidates it could not tell apart.
TEST_F(NumbersTest, AnSmsWithoutACodeGivesNoCode) {
    open({"--code-delay-ms", "-1"});
    set_settings({{"自动提取验证码", "假"}, {"自动复制手机号", "真"}, {"自动复制验证码", "真"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    const RowId notice = window_->number_rows().append({"13800000001", project, "", ""});
    const RowId two = window_->number_rows().append({"13800000002", project, "", ""});
    const QString parcel = QStringLiteral("您的包裹已到驿站，请凭取件码 5521 取件");
    window_->number_rows().write_result(notice, to_gbk(parcel), to_gbk(QStringLiteral("获取成功")));
    window_->number_rows().write_result(two, to_gbk(QStringLiteral("登录验证码 4821，支付验证码 7730")),
                                        to_gbk(QStringLiteral("获取成功")));
    EXPECT_EQ(test::tooltip_text(list()->model()->index(0, 1).data(Qt::ToolTipRole).toString()),
              QStringLiteral("没有找到验证码"));
    EXPECT_EQ(test::tooltip_text(list()->model()->index(1, 1).data(Qt::ToolTipRole).toString()),
              QStringLiteral("找到多个候选: 4821, 7730"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click_row(0);
    EXPECT_EQ(find<QPlainTextEdit>("编辑框4")->toPlainText(), parcel);
    EXPECT_EQ(clipboard(), QStringLiteral("13800000001"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    menu_item("复制验证码")->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("没有找到验证码")});
}

// A gateway's error page instead of the service's answers: told plainly in the row, the box
// beside the list, the status bar and every message box; the row keeps waiting and gets its
// code once the service is back.
TEST_F(NumbersTest, AnErrorPageIsToldPlainlyAndTheRowKeepsWaiting) {
    open({"--code-delay-ms", "-1"});
    set_settings({{"自动获取验证码", "假"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    rent(2, project);
    ASSERT_TRUE(sim_->configure("fault=status:502@/tqdx.html,/tq.html,/sf.html"));
    const QString told = QStringLiteral("服务暂时不可用(HTTP 502)，请稍后再试");
    QStringList seen;  // every text a person could read

    ASSERT_TRUE(poll_until_ended(10000));
    EXPECT_EQ(cell(0, 3), QStringLiteral("获取失败")) << "still waiting";
    // The 验证码 column holds a code or the service's message, never an error.
    EXPECT_EQ(cell(0, 2), QString());
    EXPECT_EQ(test::tooltip_text(list()->model()->index(0, 3).data(Qt::ToolTipRole).toString()), told);
    QTRY_VERIFY_WITH_TIMEOUT(window_->status_part_text(3).contains(told), 5000);
    click_row(0);
    EXPECT_EQ(find<QPlainTextEdit>("编辑框4")->toPlainText(), QString());
    for (int column = 0; column < 7; ++column)
        seen << cell(0, column)
             << test::tooltip_text(list()->model()->index(0, column).data(Qt::ToolTipRole).toString());
    seen << find<QPlainTextEdit>("编辑框4")->toPlainText() << window_->status_part_text(3);

    select_row(1);
    menu_item("加入黑名单")->trigger();
    QStringList blacklisted;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(blacklisted += message_box::take_shown()).isEmpty(); }, 5000));
    EXPECT_EQ(blacklisted, QStringList{told});
    seen << blacklisted;

    // The service is back for the codes: the code arrives and the status bar has nothing
    // more to say.
    ASSERT_TRUE(sim_->configure("fault=&fault=status:502@/tq.html&code_delay_ms=0"));
    ASSERT_TRUE(poll_until_ended(10000));
    EXPECT_EQ(cell(0, 3), QStringLiteral("获取成功"));
    EXPECT_FALSE(test::tooltip_text(list()->model()->index(0, 3).data(Qt::ToolTipRole).toString()).contains(told))
        << test::tooltip_text(list()->model()->index(0, 3).data(Qt::ToolTipRole).toString()).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->status_part_text(3).contains(told), 5000);

    acquire(1);
    const QStringList acquired = message_box::take_shown();
    EXPECT_EQ(acquired, QStringList{told});
    seen << acquired;
    for (const QString& text : seen) EXPECT_FALSE(text.contains('<')) << text.toStdString();
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// "租到号码后自动获取验证码": off, rows wait for the press; on, the poll starts with the run's
// first number, takes in the numbers that follow, and 获取号码 stays usable meanwhile.
TEST_F(NumbersTest, ThePollStartsByItselfAfterARentalOnlyWhenTheChoiceIsOn) {
    open({"--code-delay-ms", "300"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "1"}, {"持续验证码时间", "2"}});
    pick_project(QStringLiteral("快手"));
    acquire(1);
    EXPECT_FALSE(window_->code_poll_active());
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(sim_->settled_count("POST /tqdx.html"), 0u);
    EXPECT_EQ(cell(0, 3), QString());

    poll_after_rental(true);
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    acquire(2);
    ASSERT_EQ(rows(), 3);
    EXPECT_TRUE(window_->code_poll_active() || ended.count() > 0);
    EXPECT_TRUE(button("按钮2")->isEnabled()) << "a poll that started by itself leaves 获取号码 usable";
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, 3), QStringLiteral("获取成功")) << row;
        EXPECT_TRUE(cell(row, 2).startsWith(QStringLiteral("您的验证码"))) << row;
    }
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// "切换项目时保留归属地筛选": off, a new project unticks 筛选归属地 (only a send-SMS project
// ticks it); on, the filter, its region and operator stay, priced and sent with the rental.
TEST_F(NumbersTest, TheFilterStaysAcrossProjectsOnlyWhenChosen) {
    open({"--code-delay-ms", "-1"});
    auto* filter = find<QCheckBox>("选择框2");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "specified");
        SettingsFile(settings_path_)
            .write_value(settings_keys::extended_section(), settings_keys::extended_key(settings_keys::kKeepFilter),
                         keep ? settings_keys::true_text() : settings_keys::false_text());
        pick_project(QStringLiteral("淘宝"));
        if (!filter->isChecked()) QTest::mouseClick(filter, Qt::LeftButton);
        choose("组合框2", 1);  // 上海
        choose("组合框3", 1);  // 移动号
        const std::string project = pick_project(QStringLiteral("快手"));
        EXPECT_EQ(filter->isChecked(), keep);
        EXPECT_EQ(list_place(), keep ? QRect(8, 93, 608, 186) : QRect(8, 63, 608, 216));
        EXPECT_EQ(find<QComboBox>("组合框2")->currentText(), QStringLiteral("上海"));
        EXPECT_EQ(find<QComboBox>("组合框3")->currentText(), QStringLiteral("移动号"));
        const std::string stored(session_.projects.price(static_cast<std::size_t>(items("组合框1").indexOf("快手"))));
        EXPECT_EQ(price(), QStringLiteral("单价:") +
                               (keep ? QString::number(std::stod(stored) + 1) : QString::fromStdString(stored)) +
                               QStringLiteral("码币"));
        const std::size_t asked = sim_->settled_count("diqu=上海 fuwushan=移动号 quhaoxm=" + project);
        acquire(1);
        EXPECT_EQ(sim_->settled_count("diqu=上海 fuwushan=移动号 quhaoxm=" + project), asked + (keep ? 1 : 0));
    }
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// The boxes on the right tell one story: a row the person clicked, or the price of the choice
// (after a project is chosen or a search); the price stays in the project box's tooltip.
TEST_F(NumbersTest, TheBoxesShowTheRowOrThePriceNeverBoth) {
    open({"--code-delay-ms", "0"});
    set_settings({{"自动获取验证码", "假"}});
    pick_project(QStringLiteral("微信发短信"));
    const QString price = QStringLiteral("单价:4码币");
    ASSERT_EQ(this->price(), price);
    auto* projects = find<QComboBox>("组合框1");
    EXPECT_EQ(projects->toolTip(), price);
    auto* text_box = find<QPlainTextEdit>("编辑框4");
    const auto boxes = [&] { return QStringList{this->price(), text_box->toPlainText()}; };

    acquire(1);
    ASSERT_TRUE(poll_until_ended(10000));
    click_row(0);
    const QStringList row_shown{cell(0, 1), cell(0, 2)};
    ASSERT_FALSE(row_shown[1].isEmpty());
    EXPECT_EQ(boxes(), row_shown);
    acquire(1);  // the row shown stays shown; the price is one hover away
    EXPECT_EQ(boxes(), row_shown);
    EXPECT_EQ(projects->toolTip(), price);

    find<QLineEdit>("编辑框1")->setText(QStringLiteral("微信"));
    click_and_wait_for_catalogue("按钮1");
    EXPECT_EQ(boxes(), (QStringList{price, QString()})) << "after 搜索";
    message_box::take_shown();  // what the search found
    EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty());

    click_row(1);
    EXPECT_EQ(boxes(), (QStringList{cell(1, 1), cell(1, 2)}));
    const int other = projects->currentIndex() == 0 ? 1 : 0;
    ASSERT_GT(projects->count(), 1);
    choose("组合框1", other);
    const QString other_price = QStringLiteral("单价:") +
                                from_gbk(std::string(session_.projects.price(static_cast<std::size_t>(other)))) +
                                "码币";
    EXPECT_EQ(boxes(), (QStringList{other_price, QString()})) << "after a project is chosen";
    EXPECT_EQ(projects->toolTip(), other_price);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// The poll that runs by itself goes on through a rental run the service refuses, message and
// all; only the person stops it.
TEST_F(NumbersTest, APollByItselfGoesOnThroughAFailedRun) {
    open({"--code-delay-ms", "-1", "--log-arrivals"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "2"}});
    poll_after_rental(true);
    pick_project(QStringLiteral("快手"));
    acquire(2);
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(window_->code_poll_active());

    ASSERT_TRUE(sim_->configure("numbers_limit=0"));
    acquire(1);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("余额不足,请充值")});
    EXPECT_TRUE(window_->code_poll_active());
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取检测中"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    // Still asking: the codes that come now arrive without a press.
    const std::size_t asked = sim_->settled_count("POST /tqdx.html");
    ASSERT_TRUE(sim_->configure("code_delay_ms=0"));
    QTRY_VERIFY_WITH_TIMEOUT(cell(0, 3) == QStringLiteral("获取成功") && cell(1, 3) == QStringLiteral("获取成功"),
                             10000);
    EXPECT_GT(sim_->settled_count("POST /tqdx.html"), asked);
    EXPECT_EQ(rows(), 2);
}

// Each number's poll time counts from its rental: one rented late in a running poll gets its
// whole time, and a row whose time ran out says when.
TEST_F(NumbersTest, ANumberRentedLateInARunningPollGetsItsWholeTime) {
    open({"--code-delay-ms", "-1"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "2"}});
    poll_after_rental(true);
    pick_project(QStringLiteral("快手"));
    acquire(1);
    ASSERT_TRUE(window_->code_poll_active());
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("获取失败"), 10000);
    window_->skip_poll_time(std::chrono::seconds(90));
    acquire(1);
    ASSERT_EQ(rows(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), QStringLiteral("获取失败"), 10000);
    window_->skip_poll_time(std::chrono::seconds(40));

    // The first number's two minutes are over, the second's are not.
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("未收到验证码"), 10000);
    const QString tip = test::tooltip_text(list()->model()->index(0, 3).data(Qt::ToolTipRole).toString());
    EXPECT_TRUE(tip.contains(QRegularExpression(QStringLiteral("持续验证码时间\\(2分钟\\)已于\\d\\d:\\d\\d:\\d\\d到"))))
        << tip.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(window_->status_part_text(3).contains(QStringLiteral("1个号码未收到验证码")), 5000);
    EXPECT_TRUE(window_->code_poll_active());
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    ASSERT_TRUE(sim_->configure("code_delay_ms=0"));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(cell(1, 3), QStringLiteral("获取成功"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("未收到验证码")) << "not asked after its time";
}

// The poll stops at the service's word, tells it once and offers the login with the user
// name; after the login the rows are still there and the poll goes on. A press that meets
// the expiry tells it again.
TEST_F(NumbersTest, AnExpiredLoginIsToldOnceAndThePollGoesOnAfterTheLogin) {
    open({"--code-delay-ms", "-1", "--log-arrivals"});
    set_settings({{"自动获取验证码", "真"}, {"获取验证码间隔时间", "0"}, {"持续验证码时间", "2"}});
    const std::string project = pick_project(QStringLiteral("快手"));
    const std::vector<std::string> numbers = rent(3, project);
    QSignalSpy renewal(window_.get(), &MainWindow::login_renewal_requested);
    message_box::queue_answer(true);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(sim_->wait_for_arrival("/tqdx.html"));
    ASSERT_TRUE(sim_->configure("expire_tokens=1"));
    ASSERT_TRUE(renewal.wait(10000));
    EXPECT_EQ(renewal.first().first().toString(), QStringLiteral("demo"));
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("登录已失效,是否重新登陆?")});
    QTRY_VERIFY_WITH_TIMEOUT(!window_->code_poll_active(), 5000);
    EXPECT_EQ(button("按钮3")->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button("按钮2")->isEnabled());
    ASSERT_EQ(rows(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_NE(cell(row, 2), QStringLiteral("登录已失效,请重新登录")) << "the rows keep what they showed";

    // Blacklisting is a press of its own: told again, declined.
    select_row(0);
    menu_item("加入黑名单")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(message_box::take_shown(), QStringList{QStringLiteral("登录已失效,是否重新登陆?")},
                              10000);
    EXPECT_EQ(renewal.count(), 1);
    EXPECT_EQ(rows(), 3);

    session_.set_login(endpoints::login("demo", "demo123").text, "demo");
    ASSERT_TRUE(sim_->configure("code_delay_ms=0"));
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    window_->resume_after_login();
    EXPECT_TRUE(window_->code_poll_active());
    ASSERT_TRUE(ended.wait(20000));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(cell(row, 3), QStringLiteral("获取成功")) << row;
    EXPECT_TRUE(message_box::take_shown().isEmpty()) << "told once";

    // A single pass that meets it on its last row has ended by then: still told, and
    // started again after the login.
    set_settings({{"自动获取验证码", "假"}});
    rent(1, project);
    ASSERT_TRUE(sim_->configure("expire_tokens=1"));
    ended.clear();
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(message_box::take_shown(), QStringList{QStringLiteral("登录已失效,是否重新登陆?")}, 5000);
    EXPECT_EQ(cell(3, 3), QString());
    session_.set_login(endpoints::login("demo", "demo123").text, "demo");
    window_->resume_after_login();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(cell(3, 3), QStringLiteral("获取成功"));
}

}  // namespace
}  // namespace quorvel
