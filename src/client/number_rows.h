// The number list's rows: seven cells per row and an identity that never repeats within a
// run, so that work started on a row (a code request) lands on that row or nowhere, even
// when rows are removed meanwhile.
//
// NumberList is the thread-safe store of the rows. The window's list widget is a view of it:
// the window keeps each item's RowId, applies its own edits (append, remove, clear) here,
// and on every change notification re-reads the row from the store. The code worker reads
// and writes the store from its own thread without ever waiting for the window thread, so
// the window may stop and join the worker at any time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/shown_text.h"

namespace quorvel {

using RowId = std::uint64_t;

enum NumberColumn : std::size_t {
    kSerialColumn,    // 序号: the last row's + 1 at append (1 in an empty list)
    kNumberColumn,    // 手机号
    kCodeColumn,      // 验证码
    kStateColumn,     // 状态
    kRegionColumn,    // 地区
    kOperatorColumn,  // 服务商
    kProjectColumn,   // 编号: project id
    kColumnCount
};

// Column titles (GBK) and widths in pixels, in column order.
const std::array<std::string, kColumnCount>& number_column_titles();
const std::array<int, kColumnCount>& number_column_widths();

// A fresh identity: 1, 2, 3, ... for the whole process; 0 is never handed out.
RowId next_row_id();

using RowCells = std::array<std::string, kColumnCount>;

struct NumberRow {
    RowId id = 0;
    RowCells cells;
    bool code_seen = false;  // its code was shown or copied (mark_seen)
    // What the 状态 column's tooltip adds: why the last exchange failed, or when the row's
    // poll time ran out. Empty once the service answers again.
    ShownText note;
};

// What acquisition knows about a new row; code and state start empty.
struct NewNumberRow {
    std::string number;
    std::string project_id;
    std::string region;         // the region selector's text when the number was obtained
    std::string operator_name;  // the operator selector's text
};

// The cells the code worker reads.
struct RowView {
    RowId id = 0;
    std::string number;
    std::string state;
    std::string project_id;
    std::string code = {};  // 验证码: kept when only the state changes
};

// What the code worker needs of the list. Called on the worker thread; implementations must
// not wait for the window thread (the window may be joining the worker at that moment).
class NumberListPort {
public:
    virtual ~NumberListPort() = default;
    // All rows in list order.
    virtual std::vector<RowView> snapshot() = 0;
    // The row now, or nothing once it was removed.
    virtual std::optional<RowView> row(RowId id) = 0;
    // Writes 验证码 then 状态 (a row whose cells change counts as not seen); a removed row is
    // left alone.
    virtual void write_result(RowId id, const std::string& code, const std::string& state) = 0;
    // The row's note (NumberRow::note); a list that shows none ignores it.
    virtual void write_note(RowId /*id*/, const ShownText& /*note*/) {}
};

class NumberList : public NumberListPort {
public:
    enum class Change { appended, updated, removed, cleared };
    // Called after each change on the thread that made it, outside the store's lock; the
    // window posts it to its own thread and re-reads the row there. `id` is 0 for cleared.
    using Observer = std::function<void(Change, RowId)>;

    void set_observer(Observer observer);

    // Appends at the end; 序号 is one more than the last row's, 1 in an empty list.
    RowId append(const NewNumberRow& row);
    // False when no row has this id.
    bool remove(RowId id);
    void clear();
    // Removes every row `over` picks, in one step; their ids in list order.
    std::vector<RowId> remove_if(const std::function<bool(const NumberRow&)>& over);
    // The person has seen the row's code: shown beside the list, or copied.
    void mark_seen(RowId id);

    std::size_t size() const;
    std::vector<NumberRow> rows() const;
    std::optional<NumberRow> find(RowId id) const;
    // 0-based position, or nothing.
    std::optional<std::size_t> index_of(RowId id) const;

    std::vector<RowView> snapshot() override;
    std::optional<RowView> row(RowId id) override;
    void write_result(RowId id, const std::string& code, const std::string& state) override;
    void write_note(RowId id, const ShownText& note) override;

private:
    void notify(Change change, RowId id);
    std::vector<NumberRow>::const_iterator locate(RowId id) const;  // under mutex_

    mutable std::mutex mutex_;
    std::vector<NumberRow> rows_;
    std::mutex observer_mutex_;
    Observer observer_;
};

}  // namespace quorvel
