// quorvel-charts.so's one exported name.
#include "ui/charts_module.h"
#include "ui/statistics_charts.h"

extern "C" __attribute__((visibility("default"))) quorvel::StatisticsCharts* quorvel_statistics_charts(
    QWidget* parent) {
    return quorvel::make_statistics_charts(parent).release();
}
