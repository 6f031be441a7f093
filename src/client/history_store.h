// The history of rented numbers: one SQLite database in WAL mode, one row per rented number,
// kept after the number has left the list. Texts are GBK bytes, stored as they are (BLOBs), so
// that a row comes back exactly as the list showed it.
//
// A HistoryStore is one connection; it is used by one thread at a time. The recorder's thread
// writes through its own store while the history window reads through another: WAL lets the
// reader see the last committed state without waiting for the writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel {

// What became of a number. `waiting` while it is in a list and may still get its code.
enum class HistoryState : int { waiting = 0, received = 1, no_code = 2, blacklisted = 3, sms_sent = 4, released = 5 };
inline constexpr int kHistoryStateCount = 6;

// 等待中, 获取成功, 未收到验证码, 已拉黑, 发送成功, 已释放 (GBK): where the list has a word
// for the state, the list's.
const std::string& history_state_text(HistoryState state);
// The state a row of the list stands for by its 状态 cell.
HistoryState state_of_cell(std::string_view state_cell);

struct HistoryRecord {
    std::int64_t id = 0;  // the store's own, never reused
    std::string account;
    std::int64_t rented_at_ms = 0;  // since the epoch
    std::string project_id;
    std::string project_name;
    std::string region;
    std::string operator_name;
    std::string number;
    std::string sms_text;    // the 验证码 cell: the SMS text, or the service's last answer
    std::string code;        // the code cut out of the SMS text
    std::string state_cell;  // the 状态 cell as the list showed it
    HistoryState state = HistoryState::waiting;
    std::optional<std::int64_t> code_ms;  // from the rental to the code
    bool in_list = true;                  // still in a number list (may come back after a restart)
};

// Which records: rented in [from_ms, to_ms), of one project, in one state, whose number holds
// a text. Empty or missing parts do not filter.
struct HistoryFilter {
    std::int64_t from_ms = std::numeric_limits<std::int64_t>::min();
    std::int64_t to_ms = std::numeric_limits<std::int64_t>::max();
    std::string project_id;
    std::optional<HistoryState> state;
    std::string number_part;
};

struct ProjectStatistics {
    std::string project_id;
    std::string project_name;  // the name of its latest rental
    std::int64_t rented = 0;
    std::int64_t received = 0;  // numbers whose code arrived, whatever became of them later
    std::int64_t sent = 0;      // numbers that sent their SMS (a send project's work)
    double success_rate = 0;    // numbers with a code or a sent SMS / rented
    std::optional<double> median_seconds;
    std::optional<double> p90_seconds;
};

struct HourlyCodes {
    std::int64_t hour_start_ms = 0;  // the start of the hour on the local clock, since the epoch
    std::int64_t codes = 0;
};

struct ProjectChoice {
    std::string id;
    std::string name;
};

// The median (mean of the two middle values for an even count) and the 90th percentile
// (nearest rank) of sorted values; nothing for none.
std::optional<double> sorted_median(const std::vector<double>& sorted);
std::optional<double> sorted_percentile(const std::vector<double>& sorted, double fraction);

enum class HistoryOpenOutcome {
    opened,     // ready for reading and writing
    read_only,  // the person made the file read-only: it is read, nothing is written
    set_aside,  // the file was damaged or could not be opened: renamed, a new one started
    failed,     // no database this run (no place for the file, a full disk, ...)
    foreign,    // the file or its log is a symbolic link or another user's: left alone, not opened
};

struct HistoryOpening {
    HistoryOpenOutcome outcome = HistoryOpenOutcome::failed;
    std::string set_aside_as;  // set_aside: where the old file went
    std::string error;         // failed, set_aside: SQLite's word
};

// Why a write failed, as the person is told it.
enum class HistoryCause {
    none,
    busy,       // another program held the database longer than the wait
    full,       // the disk (or the person's quota) is full
    read_only,  // the file or its folder cannot be written
    other,      // anything else (SQLite's own word in last_error())
};
// "busy", "full", "read_only", "other": the word a notice carries.
const char* history_cause_word(HistoryCause cause);

class HistoryStore {
public:
    // How long a connection waits for another program's write lock; 3 s unless told.
    static constexpr std::chrono::milliseconds kDefaultBusyWait{3000};
    HistoryStore() = default;
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // How long an open or a write waits out another program's lock, retrying (opening a
    // database another program is setting up, too); `give_up`, when set, ends the wait at
    // once. Takes effect at the next open.
    void set_busy_wait(std::chrono::milliseconds wait, std::function<bool()> give_up = {});

    // For recording: creates the file and its table when needed. A file that is not a database,
    // is damaged or cannot be opened is renamed aside (with its -wal and -shm) with a time stamp
    // `stamp` ("20240131-235959") and a new one is made in its place. The file and its log are
    // the user's alone (0600, whatever the umask); one that is a symbolic link or belongs to
    // another user is not opened at all (`foreign`): in a shared folder anyone may plant one.
    HistoryOpening open(const std::string& path, const std::string& stamp);
    // For the history window: an existing database of the user's own only; never creates or
    // renames anything.
    bool open_existing(const std::string& path);
    void close();
    bool is_open() const { return db_ != nullptr; }
    bool writable() const { return is_open() && !read_only_; }
    // SQLite's message for the last failure.
    const std::string& last_error() const { return last_error_; }
    // The last failure said the file is damaged (not a database, corrupt).
    bool last_failure_is_damage() const;
    // Why the last write failed.
    HistoryCause last_failure_cause() const;

    // ---- writing: each call is one transaction; false (or 0) when it failed.
    std::int64_t insert(const HistoryRecord& record);
    // The row's cells after an answer. `code_ms` is set only once: the first code counts.
    bool write_result(std::int64_t id, const std::string& sms_text, const std::string& code,
                      const std::string& state_cell, HistoryState state, std::optional<std::int64_t> code_ms);
    // The row left the list: blacklisted, or (for a number still waiting) without a code.
    bool leave_list(std::int64_t id, bool blacklisted);
    // A record as a whole, written over the one of the same account, number and time of
    // rental, else added (a record kept aside while the database could not be written); its
    // id, or 0 when it failed.
    std::int64_t put_whole(const HistoryRecord& record);
    // Runs `work` in one transaction: committed when it returns true, else rolled back.
    bool in_transaction(const std::function<bool()>& work);
    // Records of `account` still in a list, oldest first.
    std::vector<HistoryRecord> in_list(const std::string& account);
    // Removes records rented before `cutoff_ms`; the number removed, or -1.
    std::int64_t remove_older_than(std::int64_t cutoff_ms);
    // Removes every record, and what the file and its log still held of them.
    bool clear();

    // ---- reading
    std::optional<HistoryRecord> find(std::int64_t id);
    std::int64_t count(const HistoryFilter& filter);
    // Newest first; `offset` counts from the newest.
    std::vector<HistoryRecord> records(const HistoryFilter& filter, std::int64_t offset, std::int64_t limit);
    // Each record of the filter, newest first, until `each` returns false; false when reading failed.
    bool for_each(const HistoryFilter& filter, const std::function<bool(const HistoryRecord&)>& each);
    // Per project over the filter's range and project (its state and number part are ignored:
    // a rate counts every number). A number succeeded when its code arrived or its SMS was sent,
    // also when it was blacklisted afterwards. Ordered by project id.
    std::vector<ProjectStatistics> statistics(const HistoryFilter& filter);
    // Codes received per hour of the local clock (`utc_offset_ms` ahead of UTC), by the time
    // each arrived, for the filter's range and project, whatever became of the number later;
    // hours without a code are left out.
    std::vector<HourlyCodes> codes_per_hour(const HistoryFilter& filter, std::int64_t utc_offset_ms);
    // Every project that has records, by id, with the name of its latest rental.
    std::vector<ProjectChoice> projects();

private:
    HistoryOpening open_once(const std::string& path, const std::string& stamp);
    bool open_connection(const std::string& path, bool read_only, bool create);
    static int on_busy(void* self, int count);
    bool prepare_schema();
    bool healthy();
    bool ours_or_absent();
    bool exec(const char* sql);
    sqlite3_stmt* cached(const char* sql);
    std::string latest_name(const std::string& project_id, std::int64_t rented_at_ms);
    void note_failure();

    sqlite3* db_ = nullptr;
    bool read_only_ = false;
    std::chrono::milliseconds busy_wait_ = kDefaultBusyWait;
    std::function<bool()> give_up_;
    std::chrono::steady_clock::time_point busy_since_{};
    int last_code_ = 0;
    std::string last_error_;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// ---- CSV (RFC 4180), UTF-8

// One field: quoted when it holds a comma, a quote, CR or LF (quotes doubled inside).
std::string csv_field(std::string_view utf8);
// Fields joined by commas, ending in CR LF.
std::string csv_line(const std::vector<std::string>& utf8_fields);
// The byte order mark that tells spreadsheet programs the file is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A text from the service as a spreadsheet shows it, never as a formula: a leading = + - @,
// TAB or CR gets a "'" before it (an SMS is anybody's text).
std::string spreadsheet_text(std::string utf8);
// The header line and one record's line, in UTF-8; the service's texts as spreadsheet_text; `time_text` formats a time for the
// "时间" column.
std::string history_csv_header();
std::string history_csv_line(const HistoryRecord& record, const std::function<std::string(std::int64_t)>& time_text);

}  // namespace quorvel
