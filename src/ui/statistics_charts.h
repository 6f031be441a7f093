// The two charts of the history's statistics tab: the success rate of the busiest projects as
// bars, and the codes per hour (ui/hourly_chart.h). They stand on Qt Charts, which the desktop
// client keeps in quorvel-charts.so, loaded when the statistics are first shown; a client
// without the module says so once and shows the table alone. Elsewhere it is linked directly.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/history_store.h"

class QChartView;
class QWidget;

namespace quorvel {

// One bar: a project's label and its success rate (0 to 1).
struct SuccessBar {
    QString label;
    double rate = 0;
};

class StatisticsCharts {
public:
    virtual ~StatisticsCharts() = default;
    // The two views, children of the parent given at their making, named for tests and
    // assistive technology.
    virtual QChartView* success_view() const = 0;
    virtual QChartView* hourly_view() const = 0;
    // Shows these figures, replacing what the charts showed.
    virtual void show(const std::vector<SuccessBar>& bars, const std::vector<HourlyCodes>& hours,
                      std::int64_t utc_offset_ms) = 0;
};

// The charts in `parent` (which lays them out side by side); null where Qt Charts cannot be had.
std::unique_ptr<StatisticsCharts> make_statistics_charts(QWidget* parent);

}  // namespace quorvel
