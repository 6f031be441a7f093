// HistoryRecorder: records the rows of the number list in the history database as they
// change, on a thread of its own. Every call hands its change over and returns at once, so
// the code poll's worker and the window thread never wait for the disk.
//
// The list knows its rows by RowId, which lasts one run; the database knows them by its own
// record id. The recorder keeps the pairing on its thread: a row appended in this run is
// inserted and paired; a row brought back after a restart is paired with its old record.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/code_poll.h"
#include "client/history_store.h"
#include "client/number_rows.h"

namespace quorvel {

// What is known of a number when its row is appended. Texts are GBK.
struct RentalFacts {
    std::string account;
    std::string project_id;
    std::string project_name;
    std::string region;
    std::string operator_name;
    std::string number;
};

// A row to put back in the list after a restart, with the texts it showed.
struct RestoredRow {
    std::int64_t record_id = 0;
    NewNumberRow row;
    std::string code;   // 验证码
    std::string state;  // 状态
};

// What the person is told, once per kind and run.
enum class HistoryNotice {
    set_aside,    // the file was damaged or could not be opened: renamed, a new one started
    read_only,    // the file is read-only: nothing of this run is recorded
    unavailable,  // no database at all this run
    unwritable,   // a write failed, and so did keeping it aside: records of this run may be missing
    foreign,      // the file is a symbolic link or another user's: not opened, nothing recorded
    spooled,      // a write failed (busy, full, read-only): kept aside, written in at the next chance
};

// The code in an SMS text for the history's 验证码 column: the code a click shows (cut out by
// the keyword, else the person's pattern, else the code finder; never a piece of the rented
// `number`); empty for a row without a code and for a message in which none was found.
std::string history_code(const std::string& sms_text, const std::string& state_cell, const std::string& number,
                         const ClickSettings& settings);

class HistoryRecorder {
public:
    struct Options {
        std::string path;             // the database; empty: nothing is recorded
        std::int32_t keep_days = 90;  // older records go when the database is opened
        // Wall-clock milliseconds since the epoch; the system clock when empty.
        std::function<std::int64_t()> now_ms;
        // "20240131-235959" for a set-aside file's name; from now_ms in UTC when empty.
        std::function<std::string()> stamp;
        // On the recorder's thread, at most once per kind; must not wait for the window thread.
        // `detail`: where the file went (set_aside), or why a write failed (unwritable,
        // spooled: history_cause_word).
        std::function<void(HistoryNotice, const std::string& detail)> on_notice;
        // How long an open or a write waits out another program's hold on the database
        // before the record is kept aside in the spool (history_spool.h).
        std::chrono::milliseconds busy_wait{std::chrono::seconds(90)};
        // Ends such a wait at once when it returns true (Ctrl-C).
        std::function<bool()> give_up;
        // The destructor ends such waits at once (the rest is kept aside), so that the end of
        // the program never hangs on a busy database; otherwise it waits them out.
        bool give_up_at_end = true;
        // The code for the 验证码 column; history_code with the click rules off when empty.
        // Runs on the recorder's thread.
        std::function<std::string(const std::string& sms_text, const std::string& state_cell,
                                  const std::string& number)>
            code_of;
    };

    // Opens the database on its own thread and removes records older than keep_days.
    explicit HistoryRecorder(Options options);
    // Writes what was handed over before, then ends its thread.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // ---- changes of the list; any thread, never waits for the disk
    void rented(RowId row, RentalFacts facts);
    void updated(RowId row, std::string code_cell, std::string state_cell);
    void blacklisted(RowId row);
    // The row left the list otherwise (a new rental run, the person cleared it, or its code was
    // taken): the record is no longer in a list.
    void left(RowId row);
    // A row stands for a record made before (by this program or another one): its answers are
    // written there from now on. A record that is not there is not written.
    void follow(RowId row, std::int64_t record);

    // The rows of `account` still in a list of no program now (in the window's list when the
    // client last ended, or left waiting by quorvel-cli) and whose poll window
    // (`window_minutes` since the rental) has not run out, oldest first; older ones are
    // closed as without a code. Rows already shown in this run are left out. `done` runs on
    // the recorder's thread; the caller then pairs the rows it shows with adopt() and hands
    // back the others with release().
    void restore(std::string account, std::int32_t window_minutes, std::function<void(std::vector<RestoredRow>)> done);
    void adopt(std::vector<std::pair<RowId, std::int64_t>> rows);
    void release(std::vector<std::int64_t> records);

    // Waits until everything handed over before the call is written; false on time-out.
    bool flush(std::chrono::milliseconds timeout);
    // How the database was opened (after the first flush).
    std::optional<HistoryOpenOutcome> opened() const;

private:
    using Task = std::function<void()>;
    void post(Task task);
    void run();
    void open_database();
    void tell(HistoryNotice notice, const std::string& path = {});
    void write_failed();
    void leave(RowId row, bool blacklisted);
    // A row of the list and its record: its id (0 while it is only in the spool) and what it
    // holds as far as this program knows; the code column never takes a piece of the number.
    struct PairedRecord {
        std::int64_t record = 0;
        HistoryRecord known;
    };
    void pair_with(RowId row, PairedRecord paired);
    void apply_update(RowId row, const std::string& code_cell, const std::string& state_cell, std::int64_t at_ms);
    // Writes the change just made to `paired.known`: by `write` on its record, by the whole
    // record while it has none yet; kept aside when the database cannot take it.
    void save(PairedRecord& paired, const std::function<bool(std::int64_t record)>& write);
    void keep_aside(const HistoryRecord& record);
    // Writes the spool into the database, when it holds anything; false while it still does.
    bool write_in_spool();

    Options options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;  // under mutex_
    bool stopping_ = false;   // under mutex_
    mutable std::mutex opened_mutex_;
    std::optional<HistoryOpenOutcome> opened_;  // under opened_mutex_

    std::atomic<bool> ending_{false};
    std::string spool_path_;

    // The recorder's thread only.
    HistoryStore store_;
    bool writable_ = false;
    bool spool_only_ = false;     // the database could not be opened for now: records go aside
    bool spool_pending_ = false;  // the spool may hold records
    bool reopened_ = false;
    unsigned told_ = 0;  // bits of HistoryNotice
    struct Pairing;
    std::unique_ptr<Pairing> pairing_;

    std::thread thread_;  // last: started when everything above exists
};

// The list as the code poll sees it, with every answer it writes handed to the recorder too.
class RecordingListPort : public NumberListPort {
public:
    explicit RecordingListPort(NumberList& list) : list_(list) {}
    // The recorder must outlive every call made after this; null: nothing is recorded.
    void set_recorder(HistoryRecorder* recorder) { recorder_.store(recorder); }

    std::vector<RowView> snapshot() override { return list_.snapshot(); }
    std::optional<RowView> row(RowId id) override { return list_.row(id); }
    void write_result(RowId id, const std::string& code, const std::string& state) override;
    void write_note(RowId id, const ShownText& note) override { list_.write_note(id, note); }

private:
    NumberList& list_;
    std::atomic<HistoryRecorder*> recorder_{nullptr};
};

}  // namespace quorvel
