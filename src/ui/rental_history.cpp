#include "ui/rental_history.h"

#include <QFileInfo>

#include "client/code_poll.h"
#include "settings/extended_settings.h"
#include "settings/settings_keys.h"
#include "text/text.h"
#include "ui/message_box.h"
#include "ui/window_habits.h"

namespace quorvel {

RentalHistory::RentalHistory(NumberList& rows, SettingsFile settings, QObject* parent)
    : QObject(parent), rows_(rows), settings_(std::move(settings)) {}

RentalHistory::~RentalHistory() { delete window_.data(); }

void RentalHistory::keep(const std::string& database_path) {
    // A second call changes nothing, so path_ stays the file the recorder was opened with, which
    // is also the one open_window() shows.
    if (recorder_) return;
    path_ = database_path;
    HistoryRecorder::Options options;
    options.path = database_path;
    options.keep_days = load_extended_settings(settings_).history_days;
    // Never waits for this thread: the destructor ends the recorder.
    options.on_notice = [this](HistoryNotice notice, const std::string& set_aside_as) {
        QMetaObject::invokeMethod(
            this, [this, notice, set_aside_as] { show_notice(notice, set_aside_as); }, Qt::QueuedConnection);
    };
    // Holds its own copy of the settings object instead of this, and asks for the click settings
    // at each call.
    options.code_of = [file = settings_](const std::string& text, const std::string& state, const std::string& number) {
        return history_code(text, state, number, click_settings_of(file));
    };
    recorder_ = std::make_unique<HistoryRecorder>(std::move(options));
}

void RentalHistory::rented(RowId id, const NewNumberRow& row, const SessionState& session,
                           std::optional<std::size_t> selected) {
    if (!recorder_) return;
    RentalFacts facts;
    facts.account = session.user_name();
    facts.project_id = row.project_id;
    // The project's name as the catalogue has it now: the selected one, or found by its id.
    const ProjectTable& projects = session.projects;
    if (selected && *selected < projects.size() && projects.id(*selected) == row.project_id) {
        facts.project_name = projects.name(*selected);
    } else {
        for (std::size_t i = 0; i < projects.size(); ++i)
            if (!row.project_id.empty() && projects.id(i) == row.project_id) {
                facts.project_name = projects.name(i);
                break;
            }
    }
    facts.region = row.region;
    facts.operator_name = row.operator_name;
    facts.number = row.number;
    recorder_->rented(id, std::move(facts));
}

void RentalHistory::blacklisted(RowId id) {
    if (recorder_) recorder_->blacklisted(id);
}

void RentalHistory::removed(RowId id) {
    if (recorder_) recorder_->left(id);
}

void RentalHistory::restore(const std::string& account) {
    if (!recorder_) return;
    const std::int32_t minutes =
        text_to_int(verification_reader(settings_)(settings_keys::verification_key(settings_keys::kPollDuration)));
    recorder_->restore(account, minutes, [this](std::vector<RestoredRow> rows) {
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows)]() mutable { put_back(std::move(rows)); }, Qt::QueuedConnection);
    });
}

void RentalHistory::put_back(std::vector<RestoredRow> rows) {
    // Numbers paid for: they come back even when a rental run came meanwhile, which would
    // have kept them too.
    std::vector<std::pair<RowId, std::int64_t>> shown;
    for (const RestoredRow& r : rows) {
        const RowId id = rows_.append(r.row);
        // A number still without its code starts clean, its time counted from its return: the
        // last run's answer (an error, "no SMS yet") says nothing about this run. A code that
        // came stays.
        if (!is_pending(r.state)) rows_.write_result(id, r.code, r.state);
        shown.emplace_back(id, r.record_id);
    }
    recorder_->adopt(std::move(shown));
    emit numbers_restored(static_cast<int>(rows.size()));
}

QString RentalHistory::cause_text(const std::string& word) {
    if (word == history_cause_word(HistoryCause::busy)) return tr("历史记录正被其他程序占用");
    if (word == history_cause_word(HistoryCause::full)) return tr("磁盘已满");
    if (word == history_cause_word(HistoryCause::read_only)) return tr("文件或文件夹是只读的");
    return tr("写入失败");
}

void RentalHistory::show_notice(HistoryNotice notice, const std::string& detail) {
    switch (notice) {
    case HistoryNotice::set_aside:
        message_box::show(tr("历史记录文件已损坏或无法打开,已改名为 %1 保留,并新建了历史记录。")
                              .arg(QFileInfo(QFile::decodeName(QByteArray::fromStdString(detail))).fileName()));
        break;
    case HistoryNotice::read_only: message_box::show(tr("历史记录文件是只读的,本次运行不记录号码。")); break;
    case HistoryNotice::unavailable: message_box::show(tr("历史记录文件无法打开,本次运行不记录号码。")); break;
    case HistoryNotice::unwritable:
        message_box::show(tr("历史记录无法写入(%1),部分号码没有记录。").arg(cause_text(detail)));
        break;
    case HistoryNotice::spooled:
        message_box::show(tr("历史记录暂时无法写入(%1),号码已另存,下次打开历史记录时补记。").arg(cause_text(detail)));
        break;
    case HistoryNotice::foreign:
        message_box::show(tr("历史记录文件是链接或属于其他用户,没有打开,本次运行不记录号码。"));
        break;
    }
}

void RentalHistory::open_window(const QWidget* opener) {
    if (window_) {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        return;
    }
    // A window of its own (no parent), deleted when closed.
    window_ = new HistoryWindow(path_, load_extended_settings(settings_).history_days, settings_);
    show_over(window_, opener);
}

}  // namespace quorvel
