#include "ui/statistics_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QSplitter>
#include <QValueAxis>

#include "ui/hourly_chart.h"

namespace quorvel {

namespace {

// The texts keep the history window's context, where they were first translated.
class QtStatisticsCharts : public StatisticsCharts {
public:
    explicit QtStatisticsCharts(QWidget* parent) : success_(new QChartView(parent)), hourly_(new QChartView(parent)) {
        success_->setObjectName(QStringLiteral("success_chart"));
        success_->setRenderHint(QPainter::Antialiasing);
        success_->setAccessibleName(QCoreApplication::translate("HistoryWindow", "各项目成功率(%)"));
        hourly_->setObjectName(QStringLiteral("hourly_chart"));
        hourly_->setRenderHint(QPainter::Antialiasing);
        hourly_->setAccessibleName(hourly_chart_title());
        if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
            splitter->addWidget(success_);
            splitter->addWidget(hourly_);
        }
        success_->show();
        hourly_->show();
    }

    QChartView* success_view() const override { return success_; }
    QChartView* hourly_view() const override { return hourly_; }

    void show(const std::vector<SuccessBar>& bars, const std::vector<HourlyCodes>& hours,
              std::int64_t utc_offset_ms) override {
        auto* chart = new QChart;
        chart->setTitle(QCoreApplication::translate("HistoryWindow", "各项目成功率(%)"));
        chart->legend()->hide();
        auto* set = new QBarSet(QCoreApplication::translate("HistoryWindow", "成功率"));
        QStringList categories;
        for (const SuccessBar& bar : bars) {
            *set << bar.rate * 100.0;
            categories << bar.label;
        }
        auto* series = new QBarSeries;
        series->append(set);
        chart->addSeries(series);
        auto* projects_axis = new QBarCategoryAxis;
        projects_axis->append(categories);
        chart->addAxis(projects_axis, Qt::AlignBottom);
        series->attachAxis(projects_axis);
        auto* rate_axis = new QValueAxis;
        rate_axis->setRange(0, 100);
        rate_axis->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(rate_axis, Qt::AlignLeft);
        series->attachAxis(rate_axis);
        replace(success_, chart);
        replace(hourly_, hourly_codes_chart(hours, utc_offset_ms));
    }

private:
    static void replace(QChartView* view, QChart* chart) {
        QChart* old = view->chart();
        view->setChart(chart);
        delete old;
    }

    QChartView* success_;
    QChartView* hourly_;
};

}  // namespace

std::unique_ptr<StatisticsCharts> make_statistics_charts(QWidget* parent) {
    return std::make_unique<QtStatisticsCharts>(parent);
}

}  // namespace quorvel
