/*
 * Serves the history table to a view by row number while holding only a few pages of it in memory.
 * Setting a filter or reloading drops the cached pages and asks the store for a fresh count; after
 * that data() and record_at() turn a row into a page and a place in it. Records that vanish
 * between the count and the reading of a page leave that page short, which both methods check for.
 */
#include "ui/history_model.h"

#include <QDateTime>
#include <algorithm>
#include <climits>

#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/service_text.h"

namespace quorvel {

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {}

void HistoryModel::set_filter(HistoryFilter filter) {
    filter_ = std::move(filter);
    reload();
}

void HistoryModel::reload() {
    beginResetModel();
    pages_.clear();
    // A view counts its rows in int.
    count_ = std::min<std::int64_t>(store_.is_open() ? store_.count(filter_) : 0, INT_MAX);
    endResetModel();
}

// A hit moves to the front and a miss is read in there, so the back holds the page unused longest.
// The reference stays good only until its page is evicted or reload() clears the list, so use it
// at once.
const std::vector<HistoryRecord>& HistoryModel::page(std::int64_t number) const {
    const auto it = std::find_if(pages_.begin(), pages_.end(), [number](const auto& p) { return p.first == number; });
    if (it != pages_.end()) {
        pages_.splice(pages_.begin(), pages_, it);
        return pages_.front().second;
    }
    pages_.emplace_front(number, store_.records(filter_, number * kPageRows, kPageRows));
    if (pages_.size() > kCachedPages) pages_.pop_back();
    return pages_.front().second;
}

std::optional<HistoryRecord> HistoryModel::record_at(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    // Row 450 lies on page 2 (rows 400 to 599) at place 50.
    const auto& rows = page(row / kPageRows);
    const auto at = static_cast<std::size_t>(row % kPageRows);
    if (at >= rows.size()) return std::nullopt;  // removed since the count
    return rows[at];
}

int HistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(count_); }

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString HistoryModel::time_text(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    if (index.row() >= rowCount() || index.column() >= kColumns) return {};
    const auto& rows = page(index.row() / kPageRows);
    const auto at = static_cast<std::size_t>(index.row() % kPageRows);
    if (at >= rows.size()) return {};
    const HistoryRecord& r = rows[at];
    auto text = [role](const std::string& gbk) -> QVariant {
        return role == Qt::DisplayRole ? QVariant(shown_line(gbk)) : QVariant(plain_tooltip(shown_tip(gbk)));
    };
    // Only these two columns have tooltips; for the others an empty variant means that none is
    // shown.
    if (role == Qt::ToolTipRole && index.column() != kSmsText && index.column() != kProjectName) return {};
    switch (index.column()) {
    case kTime: return time_text(r.rented_at_ms);
    case kAccount: return text(r.account);
    case kProjectId: return text(r.project_id);
    case kProjectName: return text(r.project_name);
    case kRegion: return text(r.region);
    case kOperator: return text(r.operator_name);
    case kNumber: return text(r.number);
    case kSmsText: return text(r.sms_text);
    case kCode: return text(r.code);
    case kState: return shown_core(history_state_text(r.state));
    // 12345 ms reads 12.3; a record without a code time leaves the cell empty.
    case kSeconds: return r.code_ms ? QString::number(static_cast<double>(*r.code_ms) / 1000.0, 'f', 1) : QString();
    default: return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
    // In the order of Column, whose values index it. QT_TR_NOOP only marks the titles for
    // translation; tr() looks them up on each call.
    static const char* const titles[kColumns] = {QT_TR_NOOP("时间"),     QT_TR_NOOP("账号"),     QT_TR_NOOP("项目编号"),
                                                 QT_TR_NOOP("项目名称"), QT_TR_NOOP("地区"),     QT_TR_NOOP("服务商"),
                                                 QT_TR_NOOP("手机号"),   QT_TR_NOOP("短信内容"), QT_TR_NOOP("验证码"),
                                                 QT_TR_NOOP("状态"),     QT_TR_NOOP("到码秒数")};
    return tr(titles[section]);
}

}  // namespace quorvel
