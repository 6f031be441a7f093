/*
 * Drives a real MainWindow with synthetic key presses and clicks against a local simulator
 * process, then checks widgets, message boxes, session state and the simulator's request log.
 * Tests call open() first: it starts the simulator, points both base addresses at it, usually logs
 * in, and returns once the window has applied its first catalogue. From then on the window and the
 * test share session_, so a choice made in a combo box can be checked both on screen and in the
 * session. Requests finish in the event loop, so steps that cause one wait for catalogue_applied,
 * while refusals and layout changes are checked straight after the input.
 */
#include "client/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <unistd.h>

#include "app/ui_support_window.h"
#include "http/endpoints.h"
#include "settings/settings_file.h"
#include "sim_process.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs as they are, so contents can be compared byte for byte. A file
// that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        message_box::set_test_mode(true);
        // The process id keeps test processes running at the same time apart. Tests within one
        // process reuse the same path, which works because TearDown removes the folder.
        dir_ = fs::temp_directory_path() / ("main_window_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        settings_path_ = (dir_ / "quorvelconfig.ini").string();
    }
    void TearDown() override {
        // The window goes first, while the simulator it talks to and the session it works on still
        // exist.
        window_.reset();
        sim_.reset();
        message_box::set_test_mode(false);
        fs::remove_all(dir_);
    }

    // Starts the stand-in with `args`, logs in as the demo account and opens the window.
    void open(std::vector<std::string> args, bool log_in = true) {
        // ASSERT macros return from the function they stand in, so this helper has to be void, and
        // a failure here ends open() but not the test that called it.
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
        if (log_in) {
            const std::string token = endpoints::login("demo", "demo123");
            // Only a 32-character answer is taken as a token; any other answer is printed with the
            // failure.
            ASSERT_EQ(token.size(), 32u) << token;
            session_.set_login(token, "demo");
        }
        window_ = std::make_unique<MainWindow>(session_, nullptr, SettingsFile(settings_path_));
        // The spy is attached before show() so that it sees the first load. wait() needs an
        // emission while it runs, so the answer must arrive through the event loop, after show()
        // has returned.
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(10000));
        creation_projects_ = loaded.first().first().toInt();
    }

    // Looks a control up by object name and type. One that is missing or of another type is
    // reported and returned as null; EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    template <typename T>
    T* find(const char* name) const {
        T* control = window_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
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
        // Key events make the box emit the signals of a user's choice, which setCurrentIndex()
        // would not do in full. Each step is a choice of its own: index 2 passes through items 0
        // and 1, so the window reacts to those as well and only the final state is worth checking.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    // Clicks `button` and waits for the catalogue answer it asked for.
    void click_and_wait_for_catalogue(const char* button) {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        auto* b = find<QPushButton>(button);
        QTest::mouseClick(b, Qt::LeftButton);
        // The answer can only be handled in the event loop, which does not run between the click
        // and this line, so the button must still be disabled here.
        EXPECT_FALSE(b->isEnabled()) << button << " stays disabled while the request runs";
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_TRUE(b->isEnabled());
    }
    QString price() const { return find<QLineEdit>("编辑框3")->text(); }
    QRect list_place() const { return find<QTreeWidget>("超级列表框1")->geometry(); }
    // isHidden() reports the control's own hidden flag, whatever the state of its parents. The
    // label gives the answer, and the edit box and button must agree with it.
    bool send_sms_row_shown() const {
        const bool shown = !find<QLabel>("标签9")->isHidden();
        EXPECT_EQ(!find<QLineEdit>("编辑框5")->isHidden(), shown);
        EXPECT_EQ(!find<QPushButton>("按钮5")->isHidden(), shown);
        return shown;
    }

    fs::path dir_;
    std::string settings_path_;
    SessionState session_;
    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
    // Project count carried by the first catalogue_applied; -1 means no load was seen, whereas 0
    // is a load that brought nothing.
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
        // find() has already reported the missing control, so the loop goes on to the rest.
        if (!w) continue;
        EXPECT_EQ(w->geometry(), c.place) << c.name;
        if (!c.text) continue;
        QString text;
        // QAbstractButton covers both the check boxes and the push buttons. 编辑框4 is a
        // QPlainTextEdit and fits none of these casts, so its table text is nullptr and it is
        // checked separately below.
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        else ADD_FAILURE() << c.name << " has no text";
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_TRUE(find<QPlainTextEdit>("编辑框4")->toPlainText().isEmpty());

    // The list covers the second control row; the send-SMS row starts hidden.
    auto* list = find<QTreeWidget>("超级列表框1");
    EXPECT_TRUE(list->isVisible());
    // The point (60, 75) lies inside both 组合框2 (x from 49, y from 68) and the list (x from 8, y
    // from 63). childAt() returns the deepest widget, which may be the list's viewport, hence the
    // ancestor test instead of equality.
    EXPECT_TRUE(list->isAncestorOf(window_->childAt(60, 75))) << "the list lies over 组合框2";
    EXPECT_FALSE(send_sms_row_shown());
    EXPECT_FALSE(find<QCheckBox>("选择框2")->isChecked());

    ASSERT_EQ(list->columnCount(), 7);
    const QStringList titles{"序号", "手机号", "验证码", "状态", "地区", "服务商", "编号"};
    const int widths[] = {50, 80, 250, 60, 50, 60, 50};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(list->headerItem()->text(column), titles[column]);
        EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(list->isHeaderHidden());

    auto* bar = find<QWidget>("状态条1");
    EXPECT_EQ(bar->width(), 797);
    // QRect::bottom() is y + height - 1, so 1 is added to get the first row below. For the list
    // that is 63 + 216 = 279.
    EXPECT_EQ(bar->geometry().bottom() + 1, window_->height()) << "docked at the bottom";
    EXPECT_GE(bar->y(), list->geometry().bottom() + 1) << "below the number list";
    const QStringList parts{"账号", "码币", "积分", "最大获取号码数:"};
    // These add up to 900, more than the bar's 797, so each part keeps its set width instead of
    // being fitted to the bar.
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
    // Ids stand in the same order as the names in the combo box, so a box index also selects the
    // session's entry.
    EXPECT_EQ(session_.projects.ids, (std::vector<std::string>{"100001", "100002", "100003"}));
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

    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the next window is constructed.
    std::ofstream(settings_path_, std::ios::binary) << "[x]\r\ny=1\r\n";
    window_ = std::make_unique<MainWindow>(session_, nullptr, SettingsFile(settings_path_));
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
    // The limit is counted in bytes: 7 letters are refused, and so are four Chinese characters,
    // which take 8 bytes in GBK.
    const Case refused[] = {
        {"", "请输入关键字!"},
        {"abcdefg", "关键字越短越好!"},
        {"一二三四", "关键字越短越好!"},
    };
    // Taken as a baseline, so the later check counts only the searches made from here on.
    const std::size_t searches = sim_->count_log("qbxm=ssxm");
    for (const Case& c : refused) {
        keyword->setText(QString::fromUtf8(c.keyword));
        QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
        // take_shown() also empties the record, so each case sees exactly its own box. No waiting
        // is needed, as a refusal is shown during the click.
        EXPECT_EQ(message_box::take_shown(), QStringList{QString::fromUtf8(c.message)}) << c.keyword;
        EXPECT_TRUE(find<QPushButton>("按钮1")->isEnabled());
    }

    // Three Chinese characters are six bytes: searched.
    keyword->setText(QStringLiteral("发短信"));
    click_and_wait_for_catalogue("按钮1");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
    EXPECT_EQ(sim_->count_log("qbxm=ssxm"), searches + 1) << "only the accepted keyword reached the service";
    const QStringList found = items("组合框1");
    ASSERT_FALSE(found.isEmpty());
    for (const QString& name : found) EXPECT_TRUE(name.contains(QStringLiteral("发短信"))) << name.toStdString();

    // A search without result keeps the list; a refresh brings the whole catalogue back.
    keyword->setText(QStringLiteral("zzzzzz"));
    click_and_wait_for_catalogue("按钮1");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("搜索成功")});
    EXPECT_EQ(items("组合框1"), found);
    // The keyword box still holds zzzzzz here; the refresh ignores it and loads everything.
    click_and_wait_for_catalogue("按钮4");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("刷新成功")});
    EXPECT_EQ(find<QComboBox>("组合框1")->count(), before);
}

TEST_F(MainWindowTest, SendSmsProjectLowersTheListAndBack) {
    open({});
    const QStringList names = items("组合框1");
    const int sms = names.indexOf(QStringLiteral("微信发短信"));
    const int plain = names.indexOf(QStringLiteral("快手"));
    // indexOf() gives -1 for an absent name, which must be ruled out before the value is used as
    // an index into prices.
    ASSERT_GE(sms, 0);
    ASSERT_GE(plain, 0);
    const std::string sms_price = session_.projects.prices[static_cast<std::size_t>(sms)];

    choose("组合框1", sms);
    // The list moves down 30 pixels and loses 30 in height, so its lower edge stays put: 63 + 216
    // = 93 + 186 = 279.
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
    // With a stored price of 1, a region alone gives 1.5 and an operator alone 1.2. Both together
    // give 2, not the sum of the two surcharges (1.7), so the combination needs its own case.
    const Case cases[] = {
        {1, 0, "单价:1.5码币"},  // 上海, 全部号
        {0, 1, "单价:1.2码币"},  // 全国, 移动号
        {1, 1, "单价:2码币"},    // 上海, 移动号
        {0, 0, "单价:1码币"},
    };
    for (const Case& c : cases) {
        // The price is recalculated after this choice with the previous case's operator still set,
        // so it is only compared once both selectors are in place.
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

TEST_F(MainWindowTest, PriceWithoutProjectIsRefused) {
    open({"--projects", "3"}, /*log_in=*/false);  // the service refuses the catalogue
    // The signal is emitted for a refused catalogue too, with a count of 0, which is what lets
    // open() return.
    EXPECT_EQ(creation_projects_, 0);
    EXPECT_EQ(find<QComboBox>("组合框1")->count(), 0);
    // The session's table has 10000 entries although no project was loaded, so its size does not
    // tell whether there is a project to price.
    EXPECT_EQ(session_.projects.size(), 10000u);
    choose("组合框2", 1);
    // Boxes from the refused catalogue may come first, so only the last one is compared.
    const QStringList shown = message_box::take_shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("请先选择项目!"));
    EXPECT_TRUE(price().isEmpty());
}

}  // namespace
}  // namespace quorvel
