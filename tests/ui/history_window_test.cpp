// The history window against a database the test fills: what the table shows, the filters,
// the export, the statistics with their charts, and clearing.
#include "ui/history_window.h"

#include <gtest/gtest.h>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest/QTest>

#include <memory>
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

    void open(std::int32_t keep_days = 90) {
        window_ = std::make_unique<HistoryWindow>(path_, keep_days);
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

    // A place that cannot be written: said, and no file.
    const std::string nowhere = (dir_ / "no such folder" / "x.csv").string();
    EXPECT_EQ(window_->export_csv(QString::fromStdString(nowhere)), -1);
    EXPECT_EQ(exported.last().first().toLongLong(), -1);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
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
    EXPECT_EQ(row(0), (QStringList{"101 抖音", "4", "3", "75.0%", "20.0", "60.0"}));
    EXPECT_EQ(row(1), (QStringList{"202 快手", "2", "1", "50.0%", "30.0", "30.0"}));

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

    // The line: codes per hour by the time each came, with the empty hours between at zero.
    QChart* line = window_->hourly_chart->chart();
    ASSERT_EQ(line->series().size(), 1);
    auto* series = qobject_cast<QLineSeries*>(line->series().first());
    ASSERT_NE(series, nullptr);
    const QList<QPointF> points = series->points();
    ASSERT_FALSE(points.isEmpty());
    double codes = 0;
    for (const QPointF& p : points) codes += p.y();
    EXPECT_EQ(codes, 4.0);
    for (int i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].x() - points[i - 1].x(), double(kHour)) << i;

    // Today alone: the range reaches the statistics at once while they are shown.
    window_->from_date->setDate(QDate::currentDate());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(0).first(), QStringLiteral("101 抖音"));
    double today = 0;
    for (const QPointF& p : qobject_cast<QLineSeries*>(window_->hourly_chart->chart()->series().first())->points())
        today += p.y();
    EXPECT_EQ(today, 3.0);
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
