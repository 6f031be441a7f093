// What quorvel-charts.so offers the desktop client: Qt Charts' statistics charts
// (ui/statistics_charts.h).
#pragma once

class QWidget;

namespace quorvel {
class StatisticsCharts;
}

inline constexpr const char* kChartsModuleName = "quorvel-charts.so";
inline constexpr const char* kChartsModuleEntry = "quorvel_statistics_charts";
// New charts in `parent`, which the caller owns.
using ChartsModuleEntry = quorvel::StatisticsCharts* (*)(QWidget* parent);
