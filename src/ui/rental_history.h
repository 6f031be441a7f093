// The history of rented numbers as the main window keeps it: the recorder that writes the
// list's rows to the history database, the rows of an earlier run that come back after a
// login, what the person is told about the file, and the window "历史".
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/history_recorder.h"
#include "client/number_rows.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "ui/history_window.h"

namespace quorvel {

class RentalHistory : public QObject {
    Q_OBJECT
public:
    // `rows` is the number list's store; it must outlive this object.
    RentalHistory(NumberList& rows, SettingsFile settings, QObject* parent = nullptr);
    // Closes the history window; the recorder writes what it was handed, then ends.
    ~RentalHistory() override;

    // Records from now on in the database at `database_path` (once; an empty path records
    // nothing), and removes records older than the kept days.
    void keep(const std::string& database_path);
    // The recorder, once keep() was called.
    HistoryRecorder* recorder() const { return recorder_.get(); }
    // The window "历史", while it is open; opened, or brought to the front.
    HistoryWindow* window() const { return window_.data(); }
    void open_window(const QWidget* opener = nullptr);

    // What happened to the list's rows. `selected` is the project selector's row, whose name
    // is the project's when the ids agree.
    void rented(RowId id, const NewNumberRow& row, const SessionState& session, std::optional<std::size_t> selected);
    void blacklisted(RowId id);
    void removed(RowId id);

    // The account's rows that were in the list when the client last ended, and whose poll
    // window has not run out, come back (numbers_restored tells when).
    void restore(const std::string& account);

signals:
    // Rows of an earlier run are back in the list (0 when there were none).
    void numbers_restored(int rows);

private:
    void put_back(std::vector<RestoredRow> rows);
    void show_notice(HistoryNotice notice, const std::string& detail);
    // Why a write failed, from the recorder's word for it.
    static QString cause_text(const std::string& word);

    NumberList& rows_;
    const SettingsFile settings_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::string path_;
    QPointer<HistoryWindow> window_;
};

}  // namespace quorvel
