#include "ui/number_list_model.h"

#include <QThread>
#include <algorithm>

#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/service_text.h"

namespace quorvel {

NumberListModel::NumberListModel(NumberList& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {
    store_.set_observer([this](Change change, RowId id) {
        if (QThread::currentThread() == thread()) {
            apply(change, id);
            return;
        }
        bool first;
        {
            // Whether the queue was empty is decided under the same lock as the insertion, so one
            // event is posted per batch: three changes queued before the window thread gets to run
            // cost one event, not three.
            std::lock_guard lock(pending_mutex_);
            first = pending_.empty();
            pending_.emplace_back(change, id);
        }
        if (first)
            QMetaObject::invokeMethod(
                this, [this] { apply_pending(); }, Qt::QueuedConnection);
    });
    // Copied after the observer is set, so that no row slips in between. A row both copied here
    // and reported as appended is caught in apply().
    for (const NumberRow& row : store_.rows()) shown_.push_back(row);
}

// The observer captures this, so the store must let go of it before the model is gone.
NumberListModel::~NumberListModel() { store_.set_observer(nullptr); }

int NumberListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int NumberListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumnCount);
}

QVariant NumberListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const NumberRow& row = shown_[static_cast<std::size_t>(index.row())];
    const std::string& cell = row.cells[static_cast<std::size_t>(index.column())];
    // A cell shows one line; a longer answer (an error page, say) is in the tooltip and,
    // after a click, whole in the code box.
    // The state is the client's own word, in the person's language; the rest is the service's.
    if (role == Qt::DisplayRole)
        return static_cast<std::size_t>(index.column()) == kStateColumn ? shown_core(cell) : shown_line(cell);
    if (role == Qt::ToolTipRole) {
        // The state says why the row still waits, or since when it no longer does; else it is
        // the state word whole, where a narrow column cuts it.
        const bool state = static_cast<std::size_t>(index.column()) == kStateColumn;
        QString tip = state ? (row.note.empty() ? shown_core(cell) : shown(row.note)) : shown_tip(cell);
        const QString note = row_note_ ? row_note_(row) : QString();
        if (!note.isEmpty()) tip = tip.isEmpty() ? note : tip + QLatin1Char('\n') + note;
        return plain_tooltip(tip);
    }
    return {};
}

QVariant NumberListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    return shown_core(number_column_titles()[static_cast<std::size_t>(section)]);
}

std::optional<NumberRow> NumberListModel::row_at(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return shown_[static_cast<std::size_t>(row)];
}

int NumberListModel::row_of(RowId id) const {
    const auto it = std::find_if(shown_.begin(), shown_.end(), [id](const NumberRow& r) { return r.id == id; });
    return it == shown_.end() ? -1 : static_cast<int>(it - shown_.begin());
}

void NumberListModel::apply(Change change, RowId id) {
    switch (change) {
    case Change::appended: {
        const auto row = store_.find(id);
        // The row may have left the store before its queued change ran, or be shown already from
        // the constructor's copy.
        if (!row || row_of(id) >= 0) return;
        const int at = rowCount();
        beginInsertRows(QModelIndex(), at, at);
        shown_.push_back(*row);
        endInsertRows();
        break;
    }
    case Change::updated: {
        const int at = row_of(id);
        const auto row = store_.find(id);
        if (at < 0 || !row) return;  // removed meanwhile
        shown_[static_cast<std::size_t>(at)] = *row;
        // The change does not say which cell is new, so the whole row is announced.
        emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        break;
    }
    case Change::removed: {
        const int at = row_of(id);
        // A row appended and removed within one batch was never shown: its append found nothing in
        // the store, and its removal finds nothing here.
        if (at < 0) return;
        beginRemoveRows(QModelIndex(), at, at);
        shown_.erase(shown_.begin() + at);
        endRemoveRows();
        break;
    }
    case Change::cleared:
        beginResetModel();
        shown_.clear();
        endResetModel();
        break;
    }
}

void NumberListModel::apply_pending() {
    std::vector<std::pair<Change, RowId>> changes;
    {
        std::lock_guard lock(pending_mutex_);
        // Swapping keeps the lock short, so other threads can queue while the rows are applied. It
        // also leaves pending_ empty, which makes their next change post a new event.
        changes.swap(pending_);
    }
    for (const auto& [change, id] : changes) apply(change, id);
    // Emitted once per batch, after its last change is in shown_; changes made on the window
    // thread do not emit it.
    emit rows_rendered();
}

}  // namespace quorvel
