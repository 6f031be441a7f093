// The number list 超级列表框1 as a Qt model over the NumberList store. Rows are kept by
// identity: every change the store reports is re-read from the store by its RowId, so a row
// removed meanwhile is simply not there. Changes made on the window thread show at once;
// those of the code poll's worker arrive in one queued batch, and the worker never waits
// for the window thread.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "client/number_rows.h"

namespace quorvel {

class NumberListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `store` must outlive the model.
    explicit NumberListModel(NumberList& store, QObject* parent = nullptr);
    ~NumberListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row shown at `row`, as the store had it when it last changed.
    std::optional<NumberRow> row_at(int row) const;
    // Where the row with this identity is shown; -1 when it is not.
    int row_of(RowId id) const;

    // A line added to the tooltip of every cell of a row (which rule found its code, say);
    // asked when a tooltip is shown, so it follows the settings of the moment.
    using RowNote = std::function<QString(const NumberRow&)>;
    void set_row_note(RowNote note) { row_note_ = std::move(note); }

signals:
    // Changes made on another thread are now shown.
    void rows_rendered();

private:
    using Change = NumberList::Change;
    void apply(Change change, RowId id);
    void apply_pending();

    NumberList& store_;
    RowNote row_note_;
    std::vector<NumberRow> shown_;  // window thread only, in list order
    std::mutex pending_mutex_;
    std::vector<std::pair<Change, RowId>> pending_;  // under pending_mutex_
};

}  // namespace quorvel
