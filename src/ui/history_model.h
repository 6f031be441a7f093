// The history table as a Qt model over the database: the filter's count is asked once, and
// rows are read a page at a time when the view first shows them, so 100 000 records open as
// fast as a hundred.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "client/history_store.h"

namespace quorvel {

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kTime,
        kAccount,
        kProjectId,
        kProjectName,
        kRegion,
        kOperator,
        kNumber,
        kSmsText,
        kCode,
        kState,
        kSeconds,
        kColumns
    };
    static constexpr int kPageRows = 200;
    static constexpr std::size_t kCachedPages = 16;

    // `store` must outlive the model.
    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    // Shows the records of `filter`, from the newest.
    void set_filter(HistoryFilter filter);
    const HistoryFilter& filter() const { return filter_; }
    // Reads the database again (after records were added or removed).
    void reload();

    std::optional<HistoryRecord> record_at(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How the time column shows a moment (local time).
    static QString time_text(std::int64_t ms);

private:
    const std::vector<HistoryRecord>& page(std::int64_t number) const;

    HistoryStore& store_;
    HistoryFilter filter_;
    std::int64_t count_ = 0;
    // The pages read last, the latest first.
    mutable std::list<std::pair<std::int64_t, std::vector<HistoryRecord>>> pages_;
};

}  // namespace quorvel
