#include "ui/history_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "files/durable_file.h"
#include "settings/settings_keys.h"
#include "ui/core_text.h"
#include "ui/file_dialog.h"
#include "ui/gbk_qstring.h"
#include "ui/history_model.h"
#include "ui/message_box.h"
#include "ui/statistics_charts.h"
#include "ui/window_habits.h"

namespace quorvel {

namespace {

// Statistics: the bars show the projects with the most numbers; the table shows them all.
constexpr std::size_t kChartProjects = 30;

// Goes through startOfDay() because midnight does not exist on some days in zones with daylight
// saving; the day then starts at its first valid moment.
std::int64_t start_of_day_ms(const QDate& day) { return day.startOfDay().toMSecsSinceEpoch(); }

QString percent(double rate) { return QString::number(rate * 100.0, 'f', 1) + QLatin1Char('%'); }

QString seconds(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
}

QString project_label(const std::string& id, const std::string& name) {
    return name.empty() ? from_gbk(id) : from_gbk(id) + QLatin1Char(' ') + from_gbk(name);
}

}  // namespace

// The order matters: the model needs the store, the controls need the model, and setting the dates
// already fires dateChanged and so apply_filter(). The closing apply_filter() runs once the dates
// and the project list are both in place.
HistoryWindow::HistoryWindow(const std::string& database, std::int32_t keep_days, std::optional<SettingsFile> places,
                             QWidget* parent)
    : QWidget(parent), places_(std::move(places)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("历史记录"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A store that does not open is no obstacle: the model then counts zero rows and the table
    // stays empty.
    store_.open_existing(database);
    model_ = new HistoryModel(store_, this);
    build_controls();
    if (!places_ || !restore_place(this, *places_, settings_keys::history_window_key())) default_size();
    close_on_escape(this);
    const QDate today = QDate::currentDate();
    // With 30 days kept and today the 31st, the range starts on the 1st. Zero or a negative number
    // counts as one day, so the start never falls after today.
    from_date->setDate(today.addDays(-std::max<std::int32_t>(keep_days, 1)));
    to_date->setDate(today);
    fill_projects();
    apply_filter();
}

// The window's geometry can still be read here, since the QWidget base is destroyed only after
// this body.
HistoryWindow::~HistoryWindow() {
    if (places_) keep_place(this, *places_, settings_keys::history_window_key());
}

// Adds up the column widths set in build_controls(), 1038 pixels in all, plus frame, scroll bar
// and margins, so it must run after that method. The window is widened further if the filter row
// needs more.
void HistoryWindow::default_size() {
    int table = 2 * history_table->frameWidth() + history_table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < HistoryModel::kColumns; ++c) table += history_table->columnWidth(c);
    // The layout's margins and the tab page's frame around the table.
    const int width = std::max(layout()->sizeHint().width(), table + 48);
    int height = 600;
    // A screen smaller than the wanted size caps both sides at the room left beside taskbars and
    // panels.
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        resize(std::min(width, room.width()), std::min(height, room.height()));
        return;
    }
    resize(width, height);
}

void HistoryWindow::build_controls() {
    auto* root = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    auto add_label = [&](const QString& text) {
        auto* caption = new QLabel(text, this);
        filters->addWidget(caption);
        return caption;
    };
    QLabel* from_caption = add_label(tr("从"));
    from_date = new QDateEdit(this);
    from_date->setObjectName(QStringLiteral("from_date"));
    from_date->setCalendarPopup(true);
    from_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    filters->addWidget(from_date);
    QLabel* to_caption = add_label(tr("到"));
    to_date = new QDateEdit(this);
    to_date->setObjectName(QStringLiteral("to_date"));
    to_date->setCalendarPopup(true);
    to_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    filters->addWidget(to_date);
    QLabel* project_caption = add_label(tr("项目"));
    project_filter = new QComboBox(this);
    project_filter->setObjectName(QStringLiteral("project_filter"));
    project_filter->setMinimumWidth(160);
    filters->addWidget(project_filter);
    QLabel* state_caption = add_label(tr("状态"));
    state_filter = new QComboBox(this);
    state_filter->setObjectName(QStringLiteral("state_filter"));
    state_filter->addItem(tr("全部状态"), -1);
    for (int s = 0; s < kHistoryStateCount; ++s)
        state_filter->addItem(shown_core(history_state_text(static_cast<HistoryState>(s))), s);
    filters->addWidget(state_filter);
    QLabel* number_caption = add_label(tr("手机号"));
    number_search = new QLineEdit(this);
    number_search->setObjectName(QStringLiteral("number_search"));
    number_search->setPlaceholderText(tr("号码的一部分"));
    number_search->setMaxLength(32);
    filters->addWidget(number_search);
    search_button = new QPushButton(tr("查询"), this);
    search_button->setObjectName(QStringLiteral("search_button"));
    filters->addWidget(search_button);
    filters->addStretch();
    root->addLayout(filters);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    history_table = new QTableView(tabs);
    history_table->setObjectName(QStringLiteral("history_table"));
    history_table->setModel(model_);
    history_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_table->setWordWrap(false);
    // Fixed row heights and column widths: the view never measures the rows it does not show.
    history_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    history_table->verticalHeader()->setDefaultSectionSize(22);
    history_table->verticalHeader()->hide();
    history_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[HistoryModel::kColumns] = {140, 80, 64, 110, 50, 60, 96, 220, 70, 84, 64};
    for (int c = 0; c < HistoryModel::kColumns; ++c) history_table->setColumnWidth(c, widths[c]);
    tabs->addTab(history_table, tr("记录"));

    auto* statistics = new QWidget(tabs);
    auto* stats_layout = new QVBoxLayout(statistics);
    const QStringList headers{tr("项目"),   tr("号码数"),       tr("收到验证码"), tr("已发短信"),
                              tr("成功率"), tr("到码中位秒数"), tr("到码90%秒数")};
    stats_table = new QTableWidget(0, static_cast<int>(headers.size()), statistics);
    stats_table->setObjectName(QStringLiteral("stats_table"));
    stats_table->setHorizontalHeaderLabels(headers);
    stats_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stats_table->verticalHeader()->hide();
    stats_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* charts = new QSplitter(Qt::Horizontal, statistics);
    chart_area_ = charts;  // the charts come when the statistics are first shown
    stats_layout->addWidget(stats_table, 1);
    stats_layout->addWidget(charts, 2);
    tabs->addTab(statistics, tr("统计"));
    root->addWidget(tabs, 1);

    auto* bottom = new QHBoxLayout;
    record_count = new QLabel(this);
    record_count->setObjectName(QStringLiteral("record_count"));
    bottom->addWidget(record_count);
    bottom->addStretch();
    export_button = new QPushButton(tr("导出CSV"), this);
    export_button->setObjectName(QStringLiteral("export_button"));
    bottom->addWidget(export_button);
    clear_button = new QPushButton(tr("清空历史"), this);
    clear_button->setObjectName(QStringLiteral("clear_button"));
    bottom->addWidget(clear_button);
    root->addLayout(bottom);

    // A caption names its control to assistive technology too (a combo box's own name is its
    // chosen item).
    from_caption->setBuddy(from_date);
    to_caption->setBuddy(to_date);
    project_caption->setBuddy(project_filter);
    state_caption->setBuddy(state_filter);
    number_caption->setBuddy(number_search);
    from_date->setAccessibleName(tr("开始日期"));
    to_date->setAccessibleName(tr("结束日期"));
    project_filter->setAccessibleName(tr("项目"));
    state_filter->setAccessibleName(tr("状态"));
    number_search->setAccessibleName(tr("手机号"));
    number_search->setAccessibleDescription(tr("号码的一部分"));
    history_table->setAccessibleName(tr("历史记录"));
    stats_table->setAccessibleName(tr("各项目统计"));
    record_count->setAccessibleName(tr("记录数"));
    clear_button->setAccessibleDescription(tr("删除全部历史记录,不能撤销"));

    connect(search_button, &QPushButton::clicked, this, &HistoryWindow::apply_filter);
    connect(number_search, &QLineEdit::returnPressed, this, &HistoryWindow::apply_filter);
    connect(from_date, &QDateEdit::dateChanged, this, &HistoryWindow::apply_filter);
    connect(to_date, &QDateEdit::dateChanged, this, &HistoryWindow::apply_filter);
    connect(project_filter, &QComboBox::activated, this, &HistoryWindow::apply_filter);
    connect(state_filter, &QComboBox::activated, this, &HistoryWindow::apply_filter);
    connect(export_button, &QPushButton::clicked, this, &HistoryWindow::choose_export_file);
    connect(clear_button, &QPushButton::clicked, this, &HistoryWindow::clear_history);
    // The statistics are worked out when they are looked at.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1 && statistics_stale_) show_statistics();
    });
}

// Rebuilds the project list around the present choice: the chosen id is read before clear() and
// looked up afterwards. If that project is gone, findData() gives -1 and the choice falls back to
// the first entry, all projects. On the first call nothing is chosen and the id is empty.
void HistoryWindow::fill_projects() {
    const QByteArray chosen = project_filter->currentData().toByteArray();
    project_filter->clear();
    project_filter->addItem(tr("全部项目"), QByteArray());
    for (const ProjectChoice& p : store_.projects())
        project_filter->addItem(project_label(p.id, p.name), QByteArray::fromStdString(p.id));
    project_filter->setCurrentIndex(std::max(0, project_filter->findData(chosen)));
}

HistoryFilter HistoryWindow::current_filter() const {
    HistoryFilter f;
    // Whole days of the local calendar, both ends included.
    f.from_ms = start_of_day_ms(from_date->date());
    // A range of only the 5th runs from the start of the 5th to the start of the 6th. Adding a
    // calendar day, not 24 hours, keeps this right on days of 23 or 25 hours.
    f.to_ms = start_of_day_ms(to_date->date().addDays(1));
    // Empty for the entry of all projects.
    f.project_id = project_filter->currentData().toByteArray().toStdString();
    if (const int s = state_filter->currentData().toInt(); s >= 0) f.state = static_cast<HistoryState>(s);
    // The store's text is GBK, so the typed part is converted before it is compared.
    f.number_part = to_gbk(number_search->text().trimmed());
    return f;
}

void HistoryWindow::apply_filter() {
    model_->set_filter(current_filter());
    record_count->setText(tr("共 %1 条").arg(model_->rowCount()));
    // Set before the tab is checked: with the records tab showing, the flag is what makes the
    // statistics refresh when their tab is opened.
    statistics_stale_ = true;
    if (tabs->currentIndex() == 1) show_statistics();
}

void HistoryWindow::show_statistics() {
    statistics_stale_ = false;
    const HistoryFilter filter = current_filter();
    std::vector<ProjectStatistics> stats = store_.statistics(filter);

    stats_table->setRowCount(static_cast<int>(stats.size()));
    for (int row = 0; row < static_cast<int>(stats.size()); ++row) {
        const ProjectStatistics& p = stats[static_cast<std::size_t>(row)];
        const QString cells[] = {project_label(p.project_id, p.project_name),
                                 QString::number(p.rented),
                                 QString::number(p.received),
                                 QString::number(p.sent),
                                 percent(p.success_rate),
                                 seconds(p.median_seconds),
                                 seconds(p.p90_seconds)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            stats_table->setItem(row, column, item);
        }
    }

    // Success rate by project, the busiest first.
    std::stable_sort(stats.begin(), stats.end(), [](const auto& a, const auto& b) { return a.rented > b.rented; });
    if (stats.size() > kChartProjects) stats.resize(kChartProjects);
    if (!charts_tried_) {
        charts_tried_ = true;
        charts_ = make_statistics_charts(chart_area_);
        if (charts_) {
            success_chart = charts_->success_view();
            hourly_chart = charts_->hourly_view();
        }
    }
    if (!charts_) return;
    std::vector<SuccessBar> bars;
    for (const ProjectStatistics& p : stats)
        bars.push_back({project_label(p.project_id, p.project_name), p.success_rate});
    // Codes per hour as bars on a time axis.
    const std::int64_t offset_ms = std::int64_t{QDateTime::currentDateTime().offsetFromUtc()} * 1000;
    charts_->show(bars, store_.codes_per_hour(filter, offset_ms), offset_ms);
}

std::int64_t HistoryWindow::export_csv(const QString& path) {
    std::string content(kUtf8Bom);
    content += history_csv_header();
    std::int64_t written = 0;
    const auto time_text = [](std::int64_t ms) { return HistoryModel::time_text(ms).toStdString(); };
    const bool read = !store_.is_open() || store_.for_each(model_->filter(), [&](const HistoryRecord& r) {
        content += history_csv_line(r, time_text);
        ++written;
        return true;
    });
    // Written whole or not at all: a full disk never leaves half a file. The folder may be a
    // shared one: a link of that name is replaced, never written through, and the file is the
    // person's alone.
    const std::string target = QFile::encodeName(path).toStdString();
    if (!read || !replace_file(target, content, 0600, Links::never).ok()) written = -1;
    emit exported(written);
    return written;
}

QString HistoryWindow::export_folder() const {
    // The folder of the last export, while it is there; the user's documents the first time.
    if (places_) {
        const std::string kept =
            places_->read_value(settings_keys::window_section(), settings_keys::export_folder_key());
        const QString folder = QFile::decodeName(QByteArray::fromBase64(QByteArray::fromStdString(kept)));
        if (!kept.empty() && QFileInfo(folder).isDir()) return folder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void HistoryWindow::keep_export_folder(const QString& folder) const {
    // As bytes: a folder's name need not be GBK.
    if (places_)
        places_->write_value(settings_keys::window_section(), settings_keys::export_folder_key(),
                             QFile::encodeName(folder).toBase64().toStdString());
}

void HistoryWindow::choose_export_file() {
    // Not a nested event loop: the dialog answers through its signal.
    QFileDialog* dialog = client_file_dialog(this, tr("导出CSV"), export_folder(), tr("CSV 文件 (*.csv)"));
    dialog->setObjectName(QStringLiteral("export_dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(tr("历史记录-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // Once the dialog has closed with a file, never while it is still up (its own question
    // whether to replace a file may yet be answered No, and the dialog then stays).
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) return;
        keep_export_folder(QFileInfo(files.first()).absolutePath());
        const std::int64_t n = export_csv(files.first());
        message_box::show(n < 0 ? tr("导出失败") : tr("已导出 %1 条记录").arg(n));
    });
    dialog->open();
}

void HistoryWindow::clear_history() {
    // What is cleared cannot be had back: Enter answers No.
    if (!message_box::ask_yes_no(tr("确定清空全部历史记录?此操作不能撤销。"), message_box::Default::no)) return;
    // Checked from left to right, so clear() is tried only on an open, writable store; a failure
    // at any point leaves the controls and table as they were.
    if (!store_.is_open() || !store_.writable() || !store_.clear()) {
        message_box::show(tr("清空失败"));
        return;
    }
    // First the projects, then the filter: a chosen project that no longer exists falls back to
    // all projects, and apply_filter() must read that new choice.
    fill_projects();
    apply_filter();
}

}  // namespace quorvel
