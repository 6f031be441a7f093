// The chart of codes per hour in the history window: one bar per hour of the local clock on a
// time axis whose ticks fall on whole hours (or whole days), and a count axis of whole numbers.
// From one hour of records to the whole history.
#pragma once

#include <cstdint>
#include <vector>

#include "client/history_store.h"

class QChart;
class QString;

namespace quorvel {

// A new chart (the caller owns it) of `hours` (as the store gives them: ordered, without the
// empty hours); `utc_offset_ms` is the local clock's lead on UTC, by which ticks fall on whole
// local hours and days.
QChart* hourly_codes_chart(const std::vector<HourlyCodes>& hours, std::int64_t utc_offset_ms);
// The chart's title, which also names it to assistive technology.
QString hourly_chart_title();

}  // namespace quorvel
