#include "ui/hourly_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

namespace quorvel {

namespace {

constexpr std::int64_t kHourMs = 3600000;
// At most this many steps between ticks: their labels must stay apart at the chart's width.
constexpr std::int64_t kMaxSteps = 5;
// Over at most kApartHours, a bar leaves this share of its hour free on each side.
constexpr double kBarGap = 0.1;
constexpr std::int64_t kApartHours = 72;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

// Ticks of the time axis over the local hours [first, end): the smallest step of whole hours
// (or days) that keeps them few once widened to whole steps.
struct TimeTicks {
    std::int64_t from = 0, to = 0, step = 1;  // local hours since the epoch
};
TimeTicks time_ticks(std::int64_t first, std::int64_t end) {
    static constexpr std::int64_t steps[] = {1, 2, 3, 4, 6, 12, 24, 48, 72, 168, 336, 720, 1440, 2160, 4320, 8760};
    TimeTicks t;
    for (std::int64_t step : steps) {
        t = {floor_div(first, step) * step, std::max(floor_div(first, step) * step + step, ceil_div(end, step) * step),
             step};
        if ((t.to - t.from) / step <= kMaxSteps) return t;
    }
    // Longer than the steps reach: whole days.
    for (std::int64_t step = ceil_div(end - first, kMaxSteps * 24) * 24;; step += 24) {
        t = {floor_div(first, step) * step, ceil_div(end, step) * step, step};
        if ((t.to - t.from) / step <= kMaxSteps) return t;
    }
}

// Ticks of the count axis: 1, 2 or 5 times a power of ten, at most kMaxSteps of them.
std::int64_t count_step(std::int64_t most) {
    for (std::int64_t power = 1;; power *= 10)
        for (std::int64_t m : {1, 2, 5})
            if (m * power * kMaxSteps >= most) return m * power;
}

}  // namespace

QString hourly_chart_title() { return QCoreApplication::translate("HourlyChart", "每小时收到的验证码"); }

QChart* hourly_codes_chart(const std::vector<HourlyCodes>& hours, std::int64_t utc_offset_ms) {
    auto* chart = new QChart;
    chart->setTitle(hourly_chart_title());
    chart->legend()->hide();

    // From the first hour with codes to the end of the last, widened to whole steps of the
    // local clock; the present hour when there are none.
    const std::int64_t first = hours.empty() ? QDateTime::currentMSecsSinceEpoch() : hours.front().hour_start_ms;
    const std::int64_t last = hours.empty() ? first : hours.back().hour_start_ms;
    const TimeTicks ticks =
        time_ticks(floor_div(first + utc_offset_ms, kHourMs), floor_div(last + utc_offset_ms, kHourMs) + 1);
    const std::int64_t from = ticks.from, to = ticks.to, step = ticks.step;
    // Bars as an area. Over a few days each bar stands apart: up at the start of its hour, down
    // at its end. Over longer ranges bars are thinner than a pixel: neighbouring hours join in
    // one outline of steps, which never drops to zero between them (Qt leaves such an area
    // unfilled).
    const bool apart = to - from <= kApartHours;
    auto* tops = new QLineSeries;
    std::int64_t most = 0;
    std::int64_t joined_until = 0;  // the end of the outline's last hour, while it is up
    for (const HourlyCodes& h : hours) {
        if (h.codes <= 0) continue;
        const auto start = static_cast<double>(h.hour_start_ms);
        const auto codes = static_cast<qreal>(h.codes);
        if (apart) {
            const double left = start + kBarGap * kHourMs, right = start + (1 - kBarGap) * kHourMs;
            *tops << QPointF(left, 0) << QPointF(left, codes) << QPointF(right, codes) << QPointF(right, 0);
        } else {
            if (joined_until != h.hour_start_ms) {
                if (joined_until != 0) *tops << QPointF(static_cast<double>(joined_until), 0);
                *tops << QPointF(start, 0);
            }
            if (tops->at(tops->count() - 1).y() != codes) *tops << QPointF(start, codes);
            *tops << QPointF(start + kHourMs, codes);
            joined_until = h.hour_start_ms + kHourMs;
        }
        most = std::max(most, h.codes);
    }
    if (joined_until != 0) *tops << QPointF(static_cast<double>(joined_until), 0);
    auto* bars = new QAreaSeries(tops);
    tops->setParent(bars);  // an area series does not own its line
    bars->setName(QCoreApplication::translate("HourlyChart", "验证码"));
    // The theme draws an area's border in the background's colour: over thin bars it hides them.
    bars->setPen(Qt::NoPen);
    chart->addSeries(bars);

    auto* time_axis = new QDateTimeAxis;
    time_axis->setObjectName(QStringLiteral("time_axis"));
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(from * kHourMs - utc_offset_ms),
                        QDateTime::fromMSecsSinceEpoch(to * kHourMs - utc_offset_ms));
    time_axis->setTickCount(static_cast<int>((to - from) / step + 1));
    const bool one_day = floor_div(from, 24) == floor_div(to - 1, 24);
    time_axis->setFormat(step >= 24 ? QStringLiteral("MM-dd")
                         : one_day  ? QStringLiteral("HH:mm")
                                    : QStringLiteral("MM-dd HH:mm"));
    chart->addAxis(time_axis, Qt::AlignBottom);
    bars->attachAxis(time_axis);

    const std::int64_t count = count_step(std::max<std::int64_t>(most, 1));
    const std::int64_t top = std::max<std::int64_t>(1, (most + count - 1) / count) * count;
    auto* count_axis = new QValueAxis;
    count_axis->setObjectName(QStringLiteral("count_axis"));
    count_axis->setRange(0, static_cast<qreal>(top));
    count_axis->setTickCount(static_cast<int>(top / count + 1));
    count_axis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(count_axis, Qt::AlignLeft);
    bars->attachAxis(count_axis);
    return chart;
}

}  // namespace quorvel
