// The history window against a database the test fills: what the table shows, the filters,
// the export, the statistics with their charts, and clearing.
#include "ui/history_window.h"
#include "ui/window_habits.h"

#include <gtest/gtest.h>
#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QValueAxis>
#include <QtTest/QTest>

#include <QPointer>
#include <QScreen>
#include <QSet>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/history_store.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/history_model.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 60 * kMinute;

// Noon of the local day `days_ago` days before today, plus `ms`: far from a day's edges.
std::int64_t day_at(int days_ago, std::int64_t ms = 0) {
    return QDateTime(QDate::currentDate().addDays(-days_ago), QTime(12, 0)).toMSecsSinceEpoch() + ms;
}

HistoryRecord rental(std::string project, std::string name, std::int64_t at, std::string number, HistoryState state,
                     std::optional<std::int64_t> code_ms = std::nullopt, std::string sms = {}) {
    HistoryRecord r;
    r.account = "demo";
    r.rented_at_ms = at;
    r.project_id = std::move(project);
    r.project_name = std::move(name);
    r.region = "广东"_gbk;
    r.operator_name = "移动"_gbk;
    r.number = std::move(number);
    r.sms_text = std::move(sms);
    r.state = state;
    r.code_ms = code_ms;
    r.in_list = false;
    return r;
}

class HistoryWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        path_ = (dir_ / "quorvelhistory.db").string();
    }
    void TearDown() override {
        window_.reset();
        message_box::take_shown();
        WindowTest::TearDown();
    }

    // Project 101 "抖音": four numbers today, three with codes after 10, 20 and 60 s; project
    // 202 "快手": two numbers three days ago, one code after 30 s, one blacklisted; one 快手
    // number 120 days ago, outside the kept days.
    void fill() {
        HistoryStore store;
        ASSERT_EQ(store.open(path_, "stamp").outcome, HistoryOpenOutcome::opened);
        const auto douyin = "抖音"_gbk;
        const auto kuaishou = "快手"_gbk;
        const std::vector<HistoryRecord> records{
            rental("101", douyin, day_at(0, -3 * kHour), "13800000001", HistoryState::received, 10000,
                   "您的验证码123456,请勿泄露"_gbk),
            rental("101", douyin, day_at(0, -2 * kHour), "13800000002", HistoryState::received, 20000,
                   "验证码\"654321\"\r\n第二行"_gbk),
            rental("101", douyin, day_at(0, -2 * kHour + kMinute), "13800000003", HistoryState::received, 60000,
                   "code 111111"),
            rental("101", douyin, day_at(0, -kHour), "13800000004", HistoryState::no_code),
            rental("202", kuaishou, day_at(3), "15900000001", HistoryState::received, 30000, "快手 222222"_gbk),
            rental("202", kuaishou, day_at(3, kMinute), "15900000002", HistoryState::blacklisted),
            rental("202", kuaishou, day_at(120), "15900000003", HistoryState::no_code),
        };
        for (const HistoryRecord& r : records) ASSERT_GT(store.insert(r), 0);
    }

    void open(std::int32_t keep_days = 90, std::optional<SettingsFile> places = std::nullopt) {
        window_ = std::make_unique<HistoryWindow>(path_, keep_days, std::move(places));
        window_->setAttribute(Qt::WA_DeleteOnClose, false);  // the test owns it
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    QString cell(int row, int column) const {
        return window_->history_table->model()->index(row, column).data().toString();
    }
    QStringList column(int column) const {
        QStringList out;
        for (int row = 0; row < window_->history_table->model()->rowCount(); ++row) out << cell(row, column);
        return out;
    }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::string path_;
    std::unique_ptr<HistoryWindow> window_;
};

TEST_F(HistoryWindowTest, ShowsTheKeptDaysNewestFirstWithEveryColumn) {
    fill();
    // Opened, it shows the kept days: three take in the numbers of three days ago, two do not.
    for (const auto& [days, count] : {std::pair{3, 6}, std::pair{2, 4}}) {
        open(days);
        EXPECT_EQ(window_->record_count->text(), QStringLiteral("共 %1 条").arg(count)) << days << " days kept";
    }
    open();
    EXPECT_EQ(window_->record_count->text(), QStringLiteral("共 6 条"));
    EXPECT_EQ(column(HistoryModel::kNumber),
              (QStringList{"13800000004", "13800000003", "13800000002", "13800000001", "15900000002", "15900000001"}));
    const int first = 3;  // 13800000001
    EXPECT_EQ(cell(first, HistoryModel::kTime), HistoryModel::time_text(day_at(0, -3 * kHour)));
    EXPECT_EQ(cell(first, HistoryModel::kAccount), QStringLiteral("demo"));
    EXPECT_EQ(cell(first, HistoryModel::kProjectId), QStringLiteral("101"));
    EXPECT_EQ(cell(first, HistoryModel::kProjectName), QStringLiteral("抖音"));
    EXPECT_EQ(cell(first, HistoryModel::kRegion), QStringLiteral("广东"));
    EXPECT_EQ(cell(first, HistoryModel::kOperator), QStringLiteral("移动"));
    EXPECT_EQ(cell(first, HistoryModel::kSmsText), QStringLiteral("您的验证码123456,请勿泄露"));
    EXPECT_EQ(cell(first, HistoryModel::kState), QStringLiteral("获取成功"));
    EXPECT_EQ(cell(first, HistoryModel::kSeconds), QStringLiteral("10.0"));
    EXPECT_EQ(column(HistoryModel::kState),
              (QStringList{"未收到验证码", "获取成功", "获取成功", "获取成功", "已拉黑", "获取成功"}));
    // A text of two lines stays on one line of the table.
    EXPECT_FALSE(cell(2, HistoryModel::kSmsText).contains(QLatin1Char('\n')));
    EXPECT_EQ(window_->model().headerData(HistoryModel::kNumber, Qt::Horizontal).toString(), QStringLiteral("手机号"));

    // The projects of the whole database to choose from, and every state.
    QStringList projects;
    for (int i = 0; i < window_->project_filter->count(); ++i) projects << window_->project_filter->itemText(i);
    EXPECT_EQ(projects, (QStringList{"全部项目", "101 抖音", "202 快手"}));
    EXPECT_EQ(window_->state_filter->count(), 1 + kHistoryStateCount);
}

TEST_F(HistoryWindowTest, FiltersByDateProjectStateAndNumber) {
    fill();
    open();
    struct Case {
        const char* what;
        int from_days_ago, to_days_ago;
        int project_index;  // in the selector
        int state_index;
        const char* number;
        QStringList numbers;
    };
    const Case cases[] = {
        {"today", 0, 0, 0, 0, "", {"13800000004", "13800000003", "13800000002", "13800000001"}},
        {"three days ago alone", 3, 3, 0, 0, "", {"15900000002", "15900000001"}},
        {"a long range takes the old one too", 200, 0, 2, 0, "", {"15900000002", "15900000001", "15900000003"}},
        {"one project", 90, 0, 2, 0, "", {"15900000002", "15900000001"}},
        {"one state",
         90,
         0,
         0,
         1 + static_cast<int>(HistoryState::received),
         "",
         {"13800000003", "13800000002", "13800000001", "15900000001"}},
        {"project and state", 90, 0, 1, 1 + static_cast<int>(HistoryState::no_code), "", {"13800000004"}},
        {"part of a number", 90, 0, 0, 0, "1380000", {"13800000004", "13800000003", "13800000002", "13800000001"}},
        {"the end of a number", 90, 0, 0, 0, "0002", {"13800000002", "15900000002"}},
        {"a whole number", 90, 0, 0, 0, "13800000003", {"13800000003"}},
        {"pasted with blanks around it", 90, 0, 0, 0, " 0002 ", {"13800000002", "15900000002"}},
        {"no such number", 90, 0, 0, 0, "999", {}},
        {"a wildcard is a plain character", 90, 0, 0, 0, "%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_->from_date->setDate(QDate::currentDate().addDays(-c.from_days_ago));
        window_->to_date->setDate(QDate::currentDate().addDays(-c.to_days_ago));
        choose(window_->project_filter, c.project_index);
        choose(window_->state_filter, c.state_index);
        window_->number_search->setText(QString::fromUtf8(c.number));
        QTest::mouseClick(window_->search_button, Qt::LeftButton);
        EXPECT_EQ(column(HistoryModel::kNumber), c.numbers);
        EXPECT_EQ(window_->record_count->text(), QStringLiteral("共 %1 条").arg(c.numbers.size()));
    }
}

TEST_F(HistoryWindowTest, ExportsWhatIsShownAsUtf8CsvWithABom) {
    fill();
    open();
    choose(window_->project_filter, 1);  // 101 抖音
    QSignalSpy exported(window_.get(), &HistoryWindow::exported);
    const std::string out = (dir_ / "导出.csv").string();
    EXPECT_EQ(window_->export_csv(QString::fromStdString(out)), 4);
    ASSERT_EQ(exported.count(), 1);
    EXPECT_EQ(exported.first().first().toLongLong(), 4);

    const std::string csv = test::read_file(out);
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "starts with the byte order mark";
    const auto t = [](std::int64_t ms) { return HistoryModel::time_text(ms).toStdString(); };
    const std::string expected =
        std::string("\xEF\xBB\xBF") +
        "时间,账号,项目编号,项目名称,地区,服务商,手机号,短信内容,验证码,状态,到码秒数\r\n" + t(day_at(0, -kHour)) +
        ",demo,101,抖音,广东,移动,13800000004,,,未收到验证码,\r\n" + t(day_at(0, -2 * kHour + kMinute)) +
        ",demo,101,抖音,广东,移动,13800000003,code 111111,,获取成功,60.0\r\n" + t(day_at(0, -2 * kHour)) +
        ",demo,101,抖音,广东,移动,13800000002,\"验证码\"\"654321\"\"\r\n第二行\",,获取成功,20.0\r\n" +
        t(day_at(0, -3 * kHour)) +
        ",demo,101,抖音,广东,移动,13800000001,\"您的验证码123456,请勿泄露\",,获取成功,10.0\r\n";
    EXPECT_EQ(csv, expected);
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A shared folder where someone left a link of the chosen name: the link is replaced by
    // the export, and the file it pointed to is untouched.
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    test::write_file((dir_ / "victim").string(), "kept");
    std::filesystem::create_symlink(dir_ / "victim", shared / "out.csv");
    EXPECT_EQ(window_->export_csv(QString::fromStdString((shared / "out.csv").string())), 4);
    EXPECT_FALSE(std::filesystem::is_symlink(shared / "out.csv"));
    EXPECT_EQ(test::read_file((shared / "out.csv").string()), expected);
    EXPECT_EQ(test::read_file((dir_ / "victim").string()), "kept");

    // A place that cannot be written: said, and no file.
    const std::string nowhere = (dir_ / "no such folder" / "x.csv").string();
    EXPECT_EQ(window_->export_csv(QString::fromStdString(nowhere)), -1);
    EXPECT_EQ(exported.last().first().toLongLong(), -1);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The codes-per-hour chart as a person reads it: its bars (hour, codes), the labels of its
// time axis, and the steps of both axes.
struct HourlyChart {
    std::vector<std::pair<std::int64_t, qreal>> bars;
    QStringList time_labels;
    std::int64_t time_step_ms = 0;
    std::int64_t first_tick_ms = 0;
    double count_step = 0;
    double count_top = 0;
};

HourlyChart read_hourly(QChart* chart) {
    HourlyChart seen;
    if (chart->series().size() != 1) return seen;
    auto* area = qobject_cast<QAreaSeries*>(chart->series().first());
    if (!area) return seen;
    // The top of a bar is a level piece of the outline within one hour.
    const QList<QPointF> points = area->upperSeries()->points();
    for (int i = 0; i + 1 < points.size(); ++i) {
        if (points[i].y() <= 0 || points[i].y() != points[i + 1].y()) continue;
        const auto hour = static_cast<std::int64_t>(points[i].x()) / kHour * kHour;
        EXPECT_LE(points[i + 1].x(), hour + kHour) << "a bar within its hour";
        seen.bars.emplace_back(hour, points[i].y());
    }
    auto* time = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
    auto* count = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    if (!time || !count || time->tickCount() < 2 || count->tickCount() < 2) return seen;
    seen.first_tick_ms = time->min().toMSecsSinceEpoch();
    seen.time_step_ms = (time->max().toMSecsSinceEpoch() - seen.first_tick_ms) / (time->tickCount() - 1);
    for (int i = 0; i < time->tickCount(); ++i)
        seen.time_labels
            << QDateTime::fromMSecsSinceEpoch(seen.first_tick_ms + i * seen.time_step_ms).toString(time->format());
    seen.count_step = (count->max() - count->min()) / (count->tickCount() - 1);
    seen.count_top = count->max();
    return seen;
}

TEST_F(HistoryWindowTest, StatisticsAndChartsForTheChosenRange) {
    fill();
    open();
    window_->tabs->setCurrentIndex(1);  // worked out when looked at
    QTableWidget* table = window_->stats_table;
    ASSERT_EQ(table->rowCount(), 2);
    auto row = [table](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(row(0), (QStringList{"101 抖音", "4", "3", "0", "75.0%", "20.0", "60.0"}));
    EXPECT_EQ(row(1), (QStringList{"202 快手", "2", "1", "0", "50.0%", "30.0", "30.0"}));

    // Bars: the success rate per project, the busiest first.
    QChart* bars = window_->success_chart->chart();
    ASSERT_EQ(bars->series().size(), 1);
    auto* bar_series = qobject_cast<QBarSeries*>(bars->series().first());
    ASSERT_NE(bar_series, nullptr);
    ASSERT_EQ(bar_series->barSets().size(), 1);
    QBarSet* set = bar_series->barSets().first();
    ASSERT_EQ(set->count(), 2);
    EXPECT_DOUBLE_EQ(set->at(0), 75.0);
    EXPECT_DOUBLE_EQ(set->at(1), 50.0);

    // Codes per hour: a bar in each hour a code came, by the time it came.
    const auto code_hour = [](std::int64_t rented, std::int64_t after) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(rented + after);
        return QDateTime(at.date(), QTime(at.time().hour(), 0)).toMSecsSinceEpoch();
    };
    HourlyChart seen = read_hourly(window_->hourly_chart->chart());
    using Bar = std::pair<std::int64_t, qreal>;
    EXPECT_EQ(seen.bars, (std::vector<Bar>{{code_hour(day_at(3), 30000), 1},
                                           {code_hour(day_at(0, -3 * kHour), 10000), 1},
                                           {code_hour(day_at(0, -2 * kHour), 20000), 2}}));
    // Four days: ticks a whole day apart at local midnight, each a date of its own.
    EXPECT_EQ(seen.time_step_ms, 24 * kHour);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(seen.first_tick_ms).time(), QTime(0, 0));
    EXPECT_EQ(seen.time_labels.first(), QDate::currentDate().addDays(-3).toString(QStringLiteral("MM-dd")));
    EXPECT_EQ(seen.time_labels.size(), QSet<QString>(seen.time_labels.begin(), seen.time_labels.end()).size());
    EXPECT_EQ(seen.count_step, 1.0) << "whole numbers";
    EXPECT_EQ(seen.count_top, 2.0);

    // Today alone: the range reaches the statistics at once while they are shown.
    window_->from_date->setDate(QDate::currentDate());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(0).first(), QStringLiteral("101 抖音"));
    seen = read_hourly(window_->hourly_chart->chart());
    EXPECT_EQ(seen.bars, (std::vector<Bar>{{code_hour(day_at(0, -3 * kHour), 10000), 1},
                                           {code_hour(day_at(0, -2 * kHour), 20000), 2}}));
    EXPECT_EQ(seen.time_step_ms, kHour);
    EXPECT_EQ(seen.time_labels, (QStringList{"09:00", "10:00", "11:00"}));
}

// From one hour of records to the whole history: bars on a time axis whose ticks are whole
// hours or days and never repeat a label, and a count axis of whole numbers. A send project
// succeeds by its sent SMS; a code counts also when the number was blacklisted afterwards.
TEST_F(HistoryWindowTest, ChartsReadableFromOneHourToTheWholeHistory) {
    const std::int64_t ten = QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch();
    {
        HistoryStore store;
        ASSERT_EQ(store.open(path_, "stamp").outcome, HistoryOpenOutcome::opened);
        // One hour: seven codes between 10:00 and 11:00 today, one of a number blacklisted later.
        for (int i = 0; i < 7; ++i)
            ASSERT_GT(store.insert(rental("101", "抖音"_gbk, ten + i * 5 * kMinute, "1380000000" + std::to_string(i),
                                          i == 6 ? HistoryState::blacklisted : HistoryState::received, 60000)),
                      0);
        // A send project: two sent, one blacklisted after sending, one without.
        HistoryRecord sent = rental("303", "微信发短信"_gbk, ten, "13900000001", HistoryState::sms_sent);
        sent.state_cell = "发送成功"_gbk;
        ASSERT_GT(store.insert(sent), 0);
        sent.number = "13900000002";
        ASSERT_GT(store.insert(sent), 0);
        sent.number = "13900000003";
        sent.state = HistoryState::blacklisted;
        ASSERT_GT(store.insert(sent), 0);
        ASSERT_GT(store.insert(rental("303", "微信发短信"_gbk, ten, "13900000004", HistoryState::no_code)), 0);
        // A code 300 days ago.
        ASSERT_GT(store.insert(rental("101", "抖音"_gbk, day_at(300), "13800000099", HistoryState::received, 1000)), 0);
    }
    open(1);  // today and yesterday
    window_->tabs->setCurrentIndex(1);
    QTableWidget* table = window_->stats_table;
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("7")) << "the blacklisted number's code counts";
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("100.0%"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("303 微信发短信"));
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("3")) << "sent, also the one blacklisted afterwards";
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("75.0%"));

    HourlyChart seen = read_hourly(window_->hourly_chart->chart());
    EXPECT_EQ(seen.bars, (std::vector<std::pair<std::int64_t, qreal>>{{ten, 7}}));
    EXPECT_EQ(seen.time_labels, (QStringList{"10:00", "11:00"}));
    EXPECT_EQ(seen.count_step, 2.0);
    EXPECT_EQ(seen.count_top, 8.0);

    // The whole history: a year's days, ticks whole days apart, every label its own.
    window_->from_date->setDate(QDate::currentDate().addDays(-365));
    seen = read_hourly(window_->hourly_chart->chart());
    ASSERT_EQ(seen.bars.size(), 2u);
    EXPECT_EQ(seen.bars.back().second, 7);
    EXPECT_EQ(seen.time_step_ms % (24 * kHour), 0);
    EXPECT_GE(seen.time_labels.size(), 3);
    EXPECT_LE(seen.time_labels.size(), 6);
    EXPECT_EQ(seen.time_labels.size(), QSet<QString>(seen.time_labels.begin(), seen.time_labels.end()).size());
    EXPECT_LE(seen.first_tick_ms, seen.bars.front().first);
    EXPECT_GE(seen.first_tick_ms + (seen.time_labels.size() - 1) * seen.time_step_ms, ten + kHour);
}

// Every column shows at the window's first size, 状态 included; where the person left the
// window it comes back.
TEST_F(HistoryWindowTest, EveryColumnShowsAndThePlaceIsKept) {
    fill();
    open(90, settings());
    QHeaderView* header = window_->history_table->horizontalHeader();
    const int last = HistoryModel::kColumns - 1;
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
              window_->history_table->viewport()->width());
    EXPECT_LE(header->sectionViewportPosition(HistoryModel::kState) + header->sectionSize(HistoryModel::kState),
              window_->history_table->viewport()->width());
    EXPECT_FALSE(window_->history_table->horizontalScrollBar()->isVisible());
    EXPECT_LE(window_->width(), window_->screen()->availableGeometry().width());

    const QRect left_at(60, 70, 900, 500);
    window_->setGeometry(left_at);
    window_.reset();
    open(90, settings());
    EXPECT_EQ(window_->geometry(), left_at);
}

// A kept place that is no longer wholly on the screen (another monitor's, or partly off it) is
// not used as it is: the window opens wholly on the screen.
TEST_F(HistoryWindowTest, AKeptPlaceOffTheScreenIsNotUsed) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QRect& kept :
         {QRect(screen.right() - 200, 300, 900, 500), QRect(3000, 2000, 900, 500), QRect(-500, -300, 900, 500)}) {
        open(90, settings());
        window_->setGeometry(kept);
        window_.reset();  // keeps the place
        // As the client opens it.
        window_ = std::make_unique<HistoryWindow>(path_, 90, settings());
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        show_over(window_.get(), nullptr);
        EXPECT_TRUE(screen.contains(window_->frameGeometry()))
            << "kept at " << kept.x() << "," << kept.y() << ": opened at " << window_->x() << "," << window_->y();
        window_.reset();
    }
}

// The export says what happened once, after its dialog has closed; No to the dialog's own
// question whether to replace a file tells nothing and leaves the dialog up.
TEST_F(HistoryWindowTest, ExportTellsItsResultOnceTheDialogHasClosed) {
    fill();
    open();
    const QString out = QString::fromStdString((dir_ / "导出.csv").string());
    bool dialog_up_at_export = false;
    QPointer<QFileDialog> dialog;
    QObject::connect(window_.get(), &HistoryWindow::exported,
                     [&] { dialog_up_at_export = dialog && dialog->isVisible(); });
    auto export_to = [&](const QString& file) {
        QTest::mouseClick(window_->export_button, Qt::LeftButton);
        dialog = nullptr;
        for (QFileDialog* d : window_->findChildren<QFileDialog*>(QStringLiteral("export_dialog")))
            if (d->isVisible()) dialog = d;  // an earlier one may still wait for its deletion
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    };
    QSignalSpy exported(window_.get(), &HistoryWindow::exported);
    export_to(out);
    EXPECT_EQ(exported.count(), 1);
    EXPECT_FALSE(dialog_up_at_export);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("已导出 6 条记录")});

    // Again, to the same file: No to the replace question.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        test::when_box_shows(
            [replace](QMessageBox* box) { box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click(); });
        if (replace) {
            static_cast<QDialog*>(dialog)->accept();  // as its Save button does
        } else {
            export_to(out);
        }
        EXPECT_EQ(exported.count(), replace ? 2 : 1);
        EXPECT_EQ(message_box::take_shown(), replace ? QStringList{QStringLiteral("已导出 6 条记录")} : QStringList{});
        EXPECT_EQ(dialog && dialog->isVisible(), !replace) << "No leaves the dialog up";
        EXPECT_FALSE(dialog_up_at_export);
    }
}

// The export dialog opens in the user's documents the first time, then where the last export
// went, in a later window too; a folder that is gone is not offered.
TEST_F(HistoryWindowTest, TheExportDialogRemembersItsFolder) {
    fill();
    const auto dialog_folder = [&] {
        QTest::mouseClick(window_->export_button, Qt::LeftButton);
        QFileDialog* up = nullptr;
        for (QFileDialog* d : window_->findChildren<QFileDialog*>(QStringLiteral("export_dialog")))
            if (d->isVisible()) up = d;
        return up;
    };
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    const std::filesystem::path elsewhere = dir_ / "导出";
    std::filesystem::create_directories(elsewhere);
    const QString kept = QString::fromStdString(elsewhere.string());

    open(90, settings());
    QFileDialog* dialog = dialog_folder();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(first).absolutePath());
    dialog->selectFile(kept + QStringLiteral("/a.csv"));
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("已导出 6 条记录")});
    for (int window = 0; window < 2; ++window) {
        dialog = dialog_folder();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), kept) << (window ? "a later window" : "the same window");
        dialog->reject();
        window_.reset();
        open(90, settings());
    }
    std::filesystem::remove_all(elsewhere);
    dialog = dialog_folder();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(first).absolutePath()) << "the kept folder is gone";
    dialog->reject();
}

TEST_F(HistoryWindowTest, ClearsEverythingOnlyAfterYes) {
    fill();
    open();
    message_box::queue_answer(false);
    QTest::mouseClick(window_->clear_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{"确定清空全部历史记录?此操作不能撤销。"});
    EXPECT_EQ(window_->model().rowCount(), 6);

    message_box::queue_answer(true);
    QTest::mouseClick(window_->clear_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), QStringList{"确定清空全部历史记录?此操作不能撤销。"});
    EXPECT_EQ(window_->model().rowCount(), 0);
    EXPECT_EQ(window_->record_count->text(), QStringLiteral("共 0 条"));
    EXPECT_EQ(window_->project_filter->count(), 1);
    // Gone from the file too, also outside the shown range.
    HistoryStore check;
    ASSERT_TRUE(check.open_existing(path_));
    EXPECT_EQ(check.count({}), 0);
}

// Clearing cannot be undone: the question's Enter is No.
TEST_F(HistoryWindowTest, EnterAtTheClearingQuestionClearsNothing) {
    fill();
    open();
    message_box::set_test_mode(false);
    bool default_no = false;
    test::when_box_shows([&](QMessageBox* box) {
        default_no = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(window_->clear_button, Qt::LeftButton);
    message_box::set_test_mode(true);
    EXPECT_TRUE(default_no);
    EXPECT_EQ(window_->model().rowCount(), 6);
}

TEST_F(HistoryWindowTest, EscapeClosesTheWindow) {
    open();
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    test::press_escape(window_.get());
    QTRY_VERIFY(!window_->isVisible());
}

TEST_F(HistoryWindowTest, NoDatabaseYetIsAnEmptyWindow) {
    open();
    EXPECT_EQ(window_->model().rowCount(), 0);
    EXPECT_EQ(window_->record_count->text(), QStringLiteral("共 0 条"));
    window_->tabs->setCurrentIndex(1);
    EXPECT_EQ(window_->stats_table->rowCount(), 0);
    EXPECT_EQ(window_->export_csv(QString::fromStdString((dir_ / "empty.csv").string())), 0);
    EXPECT_FALSE(std::filesystem::exists(path_)) << "the window never makes the database";
    message_box::queue_answer(true);
    QTest::mouseClick(window_->clear_button, Qt::LeftButton);
    EXPECT_EQ(message_box::take_shown(), (QStringList{"确定清空全部历史记录?此操作不能撤销。", "清空失败"}));
}

TEST_F(HistoryWindowTest, ManyRecordsAreReadAPageAtATime) {
    {
        HistoryStore store;
        ASSERT_EQ(store.open(path_, "stamp").outcome, HistoryOpenOutcome::opened);
        const int n = 5 * HistoryModel::kPageRows + 7;
        for (int i = 0; i < n; ++i)
            ASSERT_GT(store.insert(rental("101", "抖音"_gbk, day_at(1, i * 1000), std::to_string(13000000000LL + i),
                                          HistoryState::no_code)),
                      0);
    }
    open();
    const int rows = 5 * HistoryModel::kPageRows + 7;
    ASSERT_EQ(window_->model().rowCount(), rows);
    // Scrolled to the very end: the oldest record, read from its own page.
    window_->history_table->scrollToBottom();
    EXPECT_EQ(cell(rows - 1, HistoryModel::kNumber), QStringLiteral("13000000000"));
    EXPECT_EQ(cell(0, HistoryModel::kNumber), QString::number(13000000000LL + rows - 1));
    EXPECT_EQ(cell(HistoryModel::kPageRows, HistoryModel::kNumber),
              QString::number(13000000000LL + rows - 1 - HistoryModel::kPageRows));
    // Every row, read through the pages, exactly once and in order.
    QStringList numbers = column(HistoryModel::kNumber);
    ASSERT_EQ(numbers.size(), rows);
    for (int i = 0; i < rows; ++i) ASSERT_EQ(numbers[i], QString::number(13000000000LL + rows - 1 - i)) << i;
}

}  // namespace
}  // namespace quorvel
