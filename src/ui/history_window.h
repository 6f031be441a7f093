// The history window: every rented number of the kept days, filtered by date range, project,
// state and a part of the number; what is shown can be exported to CSV; statistics per
// project with two charts; and all history can be cleared. Reads through its own connection
// to the database, so the recorder goes on writing meanwhile.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/history_store.h"
#include "settings/settings_file.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace quorvel {

class HistoryModel;
class StatisticsCharts;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // `database` is the history file (it may not exist yet); `keep_days` sets the first date
    // range to the records that are kept. `places`: the settings file that keeps the window's
    // size and place from one opening to the next (none: it opens at its default size).
    HistoryWindow(const std::string& database, std::int32_t keep_days,
                  std::optional<SettingsFile> places = std::nullopt, QWidget* parent = nullptr);
    // Keeps the window's size and place.
    ~HistoryWindow() override;

    const HistoryModel& model() const { return *model_; }
    // The filter of the controls, applied to the table (and the statistics when shown).
    void apply_filter();
    // Writes what the table shows (every row of the filter) to `path`: UTF-8 with a BOM,
    // RFC 4180. The number of records written, or -1 when the file could not be written.
    std::int64_t export_csv(const QString& path);
    // Fills the statistics tab for the filter's range and project.
    void show_statistics();

    QTableView* history_table = nullptr;
    QDateEdit* from_date = nullptr;
    QDateEdit* to_date = nullptr;
    QComboBox* project_filter = nullptr;
    QComboBox* state_filter = nullptr;
    QLineEdit* number_search = nullptr;
    QPushButton* search_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* clear_button = nullptr;
    QLabel* record_count = nullptr;
    QTabWidget* tabs = nullptr;
    QTableWidget* stats_table = nullptr;
    // Made when the statistics are first shown; they stay null where no charts can be had.
    QChartView* success_chart = nullptr;
    QChartView* hourly_chart = nullptr;

signals:
    // A CSV file was written (or failed: -1).
    void exported(qint64 records);

private:
    void build_controls();
    // Wide enough for every column of the table, as far as the screen allows.
    void default_size();
    void fill_projects();
    HistoryFilter current_filter() const;
    void choose_export_file();
    QString export_folder() const;
    void keep_export_folder(const QString& folder) const;
    void clear_history();

    HistoryStore store_;
    std::optional<SettingsFile> places_;
    HistoryModel* model_ = nullptr;
    bool statistics_stale_ = true;
    QWidget* chart_area_ = nullptr;
    std::unique_ptr<StatisticsCharts> charts_;  // made when the statistics are first shown
    bool charts_tried_ = false;
};

}  // namespace quorvel
