#include "client/number_rows.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "text/charset.h"
#include "text/shown_text.h"

namespace quorvel {

const std::array<std::string, kColumnCount>& number_column_titles() {
    static const std::array<std::string, kColumnCount> titles{
        ui_text("core", "序号"), ui_text("core", "手机号"), ui_text("core", "验证码"), ui_text("core", "状态"),
        ui_text("core", "地区"), ui_text("core", "服务商"), ui_text("core", "编号")};
    return titles;
}

const std::array<int, kColumnCount>& number_column_widths() {
    static const std::array<int, kColumnCount> widths{50, 80, 250, 60, 50, 60, 50};
    return widths;
}

RowId next_row_id() {
    // Atomic, so threads appending at once get different ids. The increment comes first, which
    // makes the first id 1.
    static std::atomic<RowId> last{0};
    return ++last;
}

namespace {
RowView view_of(const NumberRow& row) {
    // The values follow RowView's field order, which differs from the column order: state and
    // project id come before the code.
    return RowView{row.id, row.cells[kNumberColumn], row.cells[kStateColumn], row.cells[kProjectColumn],
                   row.cells[kCodeColumn]};
}
}  // namespace

void NumberList::set_observer(Observer observer) {
    std::lock_guard lock(observer_mutex_);
    observer_ = std::move(observer);
}

void NumberList::notify(Change change, RowId id) {
    Observer observer;
    {
        std::lock_guard lock(observer_mutex_);
        // Copied so that the call below runs without observer_mutex_; an observer may then replace
        // itself without deadlock. A call already under way can still reach the old observer after
        // a replacement.
        observer = observer_;
    }
    if (observer) observer(change, id);
}

// The caller must hold mutex_ and use the iterator before releasing it, since an append or erase
// can invalidate it.
std::vector<NumberRow>::const_iterator NumberList::locate(RowId id) const {
    return std::find_if(rows_.begin(), rows_.end(), [id](const NumberRow& row) { return row.id == id; });
}

RowId NumberList::append(const NewNumberRow& row) {
    NumberRow added;
    added.id = next_row_id();
    added.cells[kNumberColumn] = row.number;
    added.cells[kRegionColumn] = row.region;
    added.cells[kOperatorColumn] = row.operator_name;
    added.cells[kProjectColumn] = row.project_id;
    const RowId id = added.id;
    {
        std::lock_guard lock(mutex_);
        // One more than the last row's: rows kept from earlier runs keep theirs, so the index
        // alone would give a new row a 序号 that a row above it already shows.
        long long last = 0;
        if (!rows_.empty()) {
            const std::string& serial = rows_.back().cells[kSerialColumn];
            std::from_chars(serial.data(), serial.data() + serial.size(), last);
        }
        added.cells[kSerialColumn] = std::to_string(std::max<long long>(last, 0) + 1);
        rows_.push_back(std::move(added));
    }
    notify(Change::appended, id);
    return id;
}

bool NumberList::remove(RowId id) {
    {
        std::lock_guard lock(mutex_);
        auto it = locate(id);
        if (it == rows_.end()) return false;
        rows_.erase(it);
    }
    notify(Change::removed, id);
    return true;
}

std::vector<RowId> NumberList::remove_if(const std::function<bool(const NumberRow&)>& over) {
    std::vector<RowId> removed;
    {
        std::lock_guard lock(mutex_);
        // `over` runs while mutex_ is held and must not call the store, which would deadlock.
        std::erase_if(rows_, [&](const NumberRow& row) {
            if (!over(row)) return false;
            removed.push_back(row.id);
            return true;
        });
    }
    for (RowId id : removed) notify(Change::removed, id);
    return removed;
}

void NumberList::mark_seen(RowId id) {
    std::lock_guard lock(mutex_);
    auto it = locate(id);
    // No notification, as no cell changes. locate returns a const iterator, so the row is reached
    // through its index.
    if (it != rows_.end()) rows_[static_cast<std::size_t>(it - rows_.begin())].code_seen = true;
}

void NumberList::clear() {
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    notify(Change::cleared, 0);
}

std::size_t NumberList::size() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::vector<NumberRow> NumberList::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::optional<NumberRow> NumberList::find(RowId id) const {
    std::lock_guard lock(mutex_);
    auto it = locate(id);
    if (it == rows_.end()) return std::nullopt;
    return *it;
}

std::optional<std::size_t> NumberList::index_of(RowId id) const {
    std::lock_guard lock(mutex_);
    auto it = locate(id);
    if (it == rows_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - rows_.begin());
}

std::vector<RowView> NumberList::snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<RowView> views;
    views.reserve(rows_.size());
    for (const auto& row : rows_) views.push_back(view_of(row));
    return views;
}

std::optional<RowView> NumberList::row(RowId id) {
    std::lock_guard lock(mutex_);
    auto it = locate(id);
    if (it == rows_.end()) return std::nullopt;
    return view_of(*it);
}

void NumberList::write_result(RowId id, const std::string& code, const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        auto it = locate(id);
        if (it == rows_.end()) return;
        NumberRow& row = rows_[static_cast<std::size_t>(it - rows_.begin())];
        // What was seen is no longer what the row shows.
        if (row.cells[kCodeColumn] != code || row.cells[kStateColumn] != state) row.code_seen = false;
        row.cells[kCodeColumn] = code;
        row.cells[kStateColumn] = state;
    }
    notify(Change::updated, id);
}

void NumberList::write_note(RowId id, const ShownText& note) {
    {
        std::lock_guard lock(mutex_);
        auto it = locate(id);
        if (it == rows_.end()) return;
        NumberRow& row = rows_[static_cast<std::size_t>(it - rows_.begin())];
        if (row.note == note) return;
        row.note = note;
    }
    notify(Change::updated, id);
}

}  // namespace quorvel
