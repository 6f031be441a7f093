/*
 * Keeps rental records in one SQLite table, answers filtered queries and statistics over it, and
 * formats records as CSV. Opening checks an existing file through a read-only connection, moves a
 * damaged one aside under a new name and starts an empty one, then switches to WAL and creates the
 * schema. After that each query takes a prepared statement from a shared cache, binds it, steps it
 * and resets it through a small guard. Most failures are stored as SQLite's code and message, from
 * which the cause is later classified. Texts are stored as raw bytes and become UTF-8 only for
 * CSV.
 */
#include "client/history_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "client/code_poll.h"
#include "files/durable_file.h"
#include "text/charset.h"
#include "text/shown_text.h"

namespace quorvel {

// The texts stand in the order of the enum's numbers, which the SQL below also spells out as
// digits; all of them must change together. A number out of range gives the first text.
const std::string& history_state_text(HistoryState state) {
    static const std::string texts[kHistoryStateCount] = {ui_text("core", "等待中"),       ui_text("core", "获取成功"),
                                                          ui_text("core", "未收到验证码"), ui_text("core", "已拉黑"),
                                                          ui_text("core", "发送成功"),     ui_text("core", "已释放")};
    const int i = static_cast<int>(state);
    return texts[i >= 0 && i < kHistoryStateCount ? i : 0];
}

// Compares the cell's bytes with the known texts. An unknown cell counts as waiting, and
// blacklisted is never returned, since that state is set by leave_list rather than read from a
// cell.
HistoryState state_of_cell(std::string_view state_cell) {
    if (state_cell == state_received()) return HistoryState::received;
    if (state_cell == state_sent()) return HistoryState::sms_sent;
    if (state_cell == state_timed_out()) return HistoryState::no_code;
    if (state_cell == state_released()) return HistoryState::released;
    return HistoryState::waiting;
}

// The input must be in ascending order. With 1, 3, 4, 10 the two middle values give (3 + 4) / 2 =
// 3.5; an empty list has no median.
std::optional<double> sorted_median(const std::vector<double>& sorted) {
    if (sorted.empty()) return std::nullopt;
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

std::optional<double> sorted_percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return std::nullopt;
    // Nearest rank: the smallest value with at least `fraction` of the values at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    // With ten values and 0.9 the rank is 9, so index 8 is taken; with five, 4.5 rounds up to 5
    // and the last value is taken. The clamp keeps a fraction of 0 from giving rank 0 and an index
    // below the array.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

namespace {

constexpr auto kBusyPause = std::chrono::milliseconds(20);

// Each statement has IF NOT EXISTS, so it can run at every writable opening. Texts are BLOBs
// because their bytes are not UTF-8, and comparisons then go byte by byte. Nothing here makes
// account, time and number unique; put_whole looks for that match itself.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS rentals ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account BLOB NOT NULL,"
    " rented_at INTEGER NOT NULL,"
    " project_id BLOB NOT NULL,"
    " project_name BLOB NOT NULL,"
    " region BLOB NOT NULL,"
    " operator BLOB NOT NULL,"
    " number BLOB NOT NULL,"
    " sms_text BLOB NOT NULL,"
    " code BLOB NOT NULL,"
    " state_cell BLOB NOT NULL,"
    " state INTEGER NOT NULL,"
    " code_ms INTEGER,"
    " in_list INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS rentals_by_time ON rentals(rented_at);"
    "CREATE INDEX IF NOT EXISTS rentals_in_list ON rentals(account) WHERE in_list = 1;"
    // The statistics, the codes per hour and the project list read this index alone, never
    // the rows with their texts.
    "CREATE INDEX IF NOT EXISTS rentals_by_project ON rentals(project_id, rented_at, state, code_ms);";

// read_record reads these columns by position, so the order here and the indexes there must change
// together.
#define QUORVEL_HISTORY_COLUMNS                                                                                       \
    "id, account, rented_at, project_id, project_name, region, operator, number, sms_text, code, state_cell, state, " \
    "code_ms, in_list"

// ?1..?5: from, to, project id (or NULL), state (or NULL), number part (or NULL).
#define QUORVEL_HISTORY_FILTER                                                                               \
    " rented_at >= ?1 AND rented_at < ?2 AND (?3 IS NULL OR project_id = ?3) AND (?4 IS NULL OR state = ?4)" \
    " AND (?5 IS NULL OR instr(number, ?5) > 0)"

// Returns no rows; preparing it is the test, because it fails when the table lacks one of the
// columns.
constexpr const char* kSelectColumns = "SELECT " QUORVEL_HISTORY_COLUMNS " FROM rentals LIMIT 0";
constexpr const char* kInsert =
    "INSERT INTO rentals (account, rented_at, project_id, project_name, region, operator, number, sms_text, code,"
    " state_cell, state, code_ms, in_list) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
// coalesce keeps the first code time: if a row has 12000 and a later result brings 30000, it stays
// 12000, while the texts and the state take the new values.
constexpr const char* kWriteResult =
    "UPDATE rentals SET sms_text = ?2, code = ?3, state_cell = ?4, state = ?5, code_ms = coalesce(code_ms, ?6)"
    " WHERE id = ?1";
// Leaving the list settles the state: a blacklisted number becomes 3, one still waiting (0)
// becomes 2, and other states stay as they are.
constexpr const char* kLeaveList =
    "UPDATE rentals SET in_list = 0, state = CASE WHEN ?2 THEN 3 WHEN state = 0 THEN 2 ELSE state END WHERE id = ?1";
// Uses the parameter numbers of kInsert, so that bind_record serves both. The account, rental time
// and number identify the rental and are not changed.
constexpr const char* kPutWhole =
    "UPDATE rentals SET project_id = ?3, project_name = ?4, region = ?5, operator = ?6, sms_text = ?8, code = ?9,"
    " state_cell = ?10, state = ?11, code_ms = coalesce(code_ms, ?12), in_list = ?13"
    " WHERE account = ?1 AND rented_at = ?2 AND number = ?7";
constexpr const char* kFindWhole = "SELECT id FROM rentals WHERE account = ?1 AND rented_at = ?2 AND number = ?3";
constexpr const char* kInList =
    "SELECT " QUORVEL_HISTORY_COLUMNS " FROM rentals WHERE in_list = 1 AND account = ?1 ORDER BY rented_at, id";
constexpr const char* kFind = "SELECT " QUORVEL_HISTORY_COLUMNS " FROM rentals WHERE id = ?1";
constexpr const char* kRemoveOlder = "DELETE FROM rentals WHERE rented_at < ?1";
constexpr const char* kCount = "SELECT count(*) FROM rentals WHERE" QUORVEL_HISTORY_FILTER;
// The id breaks ties between rentals of the same millisecond; without it, pages cut by LIMIT and
// OFFSET could repeat or skip rows.
constexpr const char* kRecords = "SELECT " QUORVEL_HISTORY_COLUMNS " FROM rentals WHERE" QUORVEL_HISTORY_FILTER
                                 " ORDER BY rented_at DESC, id DESC LIMIT ?6 OFFSET ?7";
constexpr const char* kAll =
    "SELECT " QUORVEL_HISTORY_COLUMNS " FROM rentals WHERE" QUORVEL_HISTORY_FILTER " ORDER BY rented_at DESC, id DESC";
// A code arrived when it has its time (kept when the number is blacklisted later); an SMS was
// sent when the state says so, or, for a number blacklisted afterwards, its last 状态 cell (?6)
// does: only those rows are read beyond the index.
#define QUORVEL_HISTORY_SENT "CASE WHEN state = 4 THEN 1 WHEN state = 3 THEN state_cell = ?6 ELSE 0 END"
// The last sum counts a rental with both a code and a sent SMS once, although it appears in both
// sums before it. The order by project id is needed by statistics, which walks this result
// alongside kCodeTimes.
constexpr const char* kProjectCounts =
    "SELECT project_id, max(rented_at), count(*), sum(state = 1 OR code_ms IS NOT NULL), sum(" QUORVEL_HISTORY_SENT
    "), sum(CASE WHEN state = 1 OR code_ms IS NOT NULL THEN 1 ELSE " QUORVEL_HISTORY_SENT
    " END)"
    " FROM rentals INDEXED BY rentals_by_project WHERE" QUORVEL_HISTORY_FILTER
    " GROUP BY project_id ORDER BY project_id";
#undef QUORVEL_HISTORY_SENT
// The name of a project's latest rental.
constexpr const char* kLatestName =
    "SELECT project_name FROM rentals WHERE project_id = ?1 AND rented_at = ?2 ORDER BY id DESC LIMIT 1";
// Within a project the times come in ascending order, as sorted_median and sorted_percentile
// require.
constexpr const char* kCodeTimes =
    "SELECT project_id, code_ms FROM rentals INDEXED BY rentals_by_project WHERE" QUORVEL_HISTORY_FILTER
    " AND code_ms IS NOT NULL ORDER BY project_id, code_ms";
// The code's arrival is the rental time plus code_ms; ?6 moves it to local time before the
// whole-number division cuts it to an hour. The filter still limits the rental time, not the
// arrival.
constexpr const char* kCodesPerHour =
    "SELECT (rented_at + code_ms + ?6) / 3600000 AS hour, count(*)"
    " FROM rentals INDEXED BY rentals_by_project WHERE" QUORVEL_HISTORY_FILTER
    " AND code_ms IS NOT NULL GROUP BY hour ORDER BY hour";
constexpr const char* kProjects =
    "SELECT project_id, max(rented_at) FROM rentals INDEXED BY rentals_by_project GROUP BY project_id ORDER BY project_id";

#undef QUORVEL_HISTORY_COLUMNS
#undef QUORVEL_HISTORY_FILTER

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be gone by the time the
// statement runs.
void bind_bytes(sqlite3_stmt* s, int i, const std::string& bytes) {
    // data() is never null, so an empty text binds an empty BLOB, not NULL.
    sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// SQLite gives a null pointer for an empty BLOB as well as for NULL, so both come back as an empty
// string.
std::string column_bytes(sqlite3_stmt* s, int i) {
    const void* data = sqlite3_column_blob(s, i);
    const int size = sqlite3_column_bytes(s, i);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                            : std::string();
}

// Fills ?1 to ?5 of the shared filter, with from_ms included and to_ms left out; an unset
// condition is bound as NULL, which the SQL lets through. With whole_rows false the state and
// number conditions are dropped, so the statistics cover rentals in every state.
void bind_filter(sqlite3_stmt* s, const HistoryFilter& f, bool whole_rows) {
    sqlite3_bind_int64(s, 1, f.from_ms);
    sqlite3_bind_int64(s, 2, f.to_ms);
    if (f.project_id.empty())
        sqlite3_bind_null(s, 3);
    else
        bind_bytes(s, 3, f.project_id);
    if (whole_rows && f.state)
        sqlite3_bind_int(s, 4, static_cast<int>(*f.state));
    else
        sqlite3_bind_null(s, 4);
    if (whole_rows && !f.number_part.empty())
        bind_bytes(s, 5, f.number_part);
    else
        sqlite3_bind_null(s, 5);
}

// Needs a statement that stands on a row and selects the columns in the order of the shared column
// list.
HistoryRecord read_record(sqlite3_stmt* s) {
    HistoryRecord r;
    r.id = sqlite3_column_int64(s, 0);
    r.account = column_bytes(s, 1);
    r.rented_at_ms = sqlite3_column_int64(s, 2);
    r.project_id = column_bytes(s, 3);
    r.project_name = column_bytes(s, 4);
    r.region = column_bytes(s, 5);
    r.operator_name = column_bytes(s, 6);
    r.number = column_bytes(s, 7);
    r.sms_text = column_bytes(s, 8);
    r.code = column_bytes(s, 9);
    r.state_cell = column_bytes(s, 10);
    // A number outside the enum, such as one written by hand, is read as waiting rather than cast
    // to a value with no name.
    const int state = sqlite3_column_int(s, 11);
    r.state = state >= 0 && state < kHistoryStateCount ? static_cast<HistoryState>(state) : HistoryState::waiting;
    if (sqlite3_column_type(s, 12) != SQLITE_NULL) r.code_ms = sqlite3_column_int64(s, 12);
    r.in_list = sqlite3_column_int(s, 13) != 0;
    return r;
}

// Resets a cached statement when the caller is done with it, whatever way it leaves.
class Use {
public:
    // A statement that is not reset can keep its read transaction open, which holds back the log's
    // checkpoint. Since the cache has one statement per query, the same query must not be started
    // again while a Use of it is alive.
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    ~Use() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    sqlite3_stmt* s_;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// stat follows a symbolic link, so a link to a plain file passes here; own_files is what turns
// links away.
bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The low byte of an extended code is its primary code: 267 & 0xFF is 11, SQLITE_CORRUPT, so the
// finer variants of damage count too.
bool is_damage_code(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

const char* const kLogSuffixes[] = {"-wal", "-shm"};

// The database and its log, where they exist, are plain files of this user's, so nothing is
// read from or written through a file someone else planted; they are made private (a file made
// before they were, or by hand). SQLite gives a new log the database's mode.
FileError own_files(const std::string& path) {
    // Only these three results stop the opening. Others from keep_private are let through, and the
    // open itself then shows whether the file can be used.
    for (const std::string& file : {path, path + kLogSuffixes[0], path + kLogSuffixes[1]})
        if (const FileError e = keep_private(file);
            e == FileError::link || e == FileError::foreign || e == FileError::not_regular)
            return e;
    return FileError::none;
}

// A free name beside `path`: path.damaged-STAMP, then path.damaged-STAMP-2, ...
std::string aside_name(const std::string& path, const std::string& stamp) {
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    // The name's "-wal" is tested too, because rename replaces an existing target without a word
    // and an earlier damaged file's log would be lost.
    for (int n = 2; exists(name) || exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

HistoryStore::~HistoryStore() { close(); }

// Statements are finalized before the connection, since sqlite3_close_v2 keeps a connection alive
// while any remain. The last error is left alone, so open can still ask for the cause after a
// failed attempt has closed everything.
void HistoryStore::close() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    read_only_ = false;
}

// Must run right after the failing call: SQLite keeps only the outcome of the latest call on the
// connection, and a later one may replace it.
void HistoryStore::note_failure() {
    last_code_ = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    last_error_ = db_ ? sqlite3_errmsg(db_) : "no database";
}

bool HistoryStore::last_failure_is_damage() const { return is_damage_code(last_code_); }

// Without a default case, a compiler can warn when a new cause is not listed here; a value outside
// the enum still gives "other".
const char* history_cause_word(HistoryCause cause) {
    switch (cause) {
    case HistoryCause::none: return "";
    case HistoryCause::busy: return "busy";
    case HistoryCause::full: return "full";
    case HistoryCause::read_only: return "read_only";
    case HistoryCause::other: break;
    }
    return "other";
}

// Sorts by primary code, and looks at the full extended code only for I/O errors, where a failed
// write or fsync is told apart from, say, a failed read.
HistoryCause HistoryStore::last_failure_cause() const {
    switch (last_code_ & 0xFF) {
    case SQLITE_OK: return HistoryCause::none;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return HistoryCause::busy;
    case SQLITE_FULL: return HistoryCause::full;
    case SQLITE_READONLY:
    case SQLITE_PERM: return HistoryCause::read_only;
    case SQLITE_IOERR:
        // A write the disk had no room for.
        if (last_code_ == SQLITE_IOERR_WRITE || last_code_ == SQLITE_IOERR_FSYNC) return HistoryCause::full;
        return HistoryCause::other;
    default: return HistoryCause::other;
    }
}

// Applies from the next busy moment on, even on an open connection, because on_busy reads both
// values from the store each time.
void HistoryStore::set_busy_wait(std::chrono::milliseconds wait, std::function<bool()> give_up) {
    busy_wait_ = wait;
    give_up_ = std::move(give_up);
}

// Another program holds the lock: wait in small steps until the wait is over or the owner
// gives up, so that a program's end never hangs on someone else's lock.
int HistoryStore::on_busy(void* self, int count) {
    // Returning 0 makes SQLite end the call with SQLITE_BUSY; 1 makes it try the lock again.
    auto* store = static_cast<HistoryStore*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts from 0 for each new wait on a lock, so the clock starts over here and one wait
    // does not use up the time of the next.
    if (count == 0) store->busy_since_ = now;
    if (store->give_up_ && store->give_up_()) return 0;
    if (now - store->busy_since_ >= store->busy_wait_) return 0;
    std::this_thread::sleep_for(kBusyPause);
    return 1;
}

bool HistoryStore::exec(const char* sql) {
    if (!db_) return false;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    note_failure();
    return false;
}

// Prepares each query once and hands out the same statement afterwards. The store owns it until
// close, so callers wrap it in Use and never finalize it. Null means the failure has been noted.
sqlite3_stmt* HistoryStore::cached(const char* sql) {
    if (!db_) {
        note_failure();
        return nullptr;
    }
    if (const auto it = statements_.find(sql); it != statements_.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        note_failure();
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

// Leaves either an open connection or db_ null. It sets up neither the log mode nor the schema;
// open_once adds those through prepare_schema.
bool HistoryStore::open_connection(const std::string& path, bool read_only, bool create) {
    close();
    // Never through a symbolic link, whatever was checked before.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    if (create && !read_only) {
        flags |= SQLITE_OPEN_CREATE;
        // Made here, private from its first byte: SQLite would make it as the umask allows.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The open above fails when the file already exists, because of O_EXCL; that is no error
        // here, and SQLite opens the file that is there.
        if (fd >= 0) ::close(fd);
    }
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It carries the exact error, so it
        // is read first and then closed.
        last_code_ = db_ ? sqlite3_extended_errcode(db_) : rc;
        last_error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // The handler keeps a pointer to this store, so the store must stay at its address while the
    // connection is open. With NOMUTEX set above, two threads must not use the connection at once
    // either.
    sqlite3_busy_handler(db_, &HistoryStore::on_busy, this);
    read_only_ = read_only;
    return true;
}

// Reads every page's structure; a file cut short or overwritten fails here rather than in
// the middle of a later write.
bool HistoryStore::healthy() {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
        note_failure();
        sqlite3_finalize(check);
        return false;
    }
    const int rc = sqlite3_step(check);
    // The check reports its findings as text rows: a good file gives the single row "ok", any
    // other text is the first problem found.
    const bool ok = rc == SQLITE_ROW && column_bytes(check, 0) == "ok";
    if (rc != SQLITE_ROW) {
        note_failure();
    } else if (!ok) {
        // The step itself succeeded, so SQLite holds no error to note. The code is set by hand, so
        // that last_failure_is_damage answers true.
        last_code_ = SQLITE_CORRUPT;
        last_error_ = column_bytes(check, 0);
    }
    sqlite3_finalize(check);
    return ok;
}

// True when the file has no rentals table yet, as a new one has, or has one with the expected
// columns; false also when the schema cannot be read.
bool HistoryStore::ours_or_absent() {
    sqlite3_stmt* find = nullptr;
    bool present = false;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'rentals'", -1, &find,
                           nullptr) != SQLITE_OK) {
        note_failure();
        sqlite3_finalize(find);
        return false;
    }
    const int rc = sqlite3_step(find);
    present = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) note_failure();
    sqlite3_finalize(find);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    // A table of the same name but other columns is not ours.
    if (present && !cached(kSelectColumns)) {
        // SQLite reports a missing column as a plain SQLITE_ERROR. Turning it into SQLITE_CORRUPT
        // makes open_once set the file aside; other codes, such as busy, stay as they are, so a
        // good file is not moved for a passing trouble.
        if ((last_code_ & 0xFF) == SQLITE_ERROR) last_code_ = SQLITE_CORRUPT;
        return false;
    }
    return true;
}

bool HistoryStore::prepare_schema() {
    // WAL: the window reads while the recorder writes. NORMAL: a commit waits for no flush to
    // the disk; a power cut may lose the last moments but never breaks the file.
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW)
        wal = column_bytes(mode, 0) == "wal";
    if (!wal) note_failure();
    sqlite3_finalize(mode);
    // The columns are checked after the schema has run, since CREATE TABLE IF NOT EXISTS succeeds
    // without touching a table that has the same name.
    return wal && exec("PRAGMA synchronous=NORMAL") && exec(kSchema) && ours_or_absent();
}

HistoryOpening HistoryStore::open(const std::string& path, const std::string& stamp) {
    // A database another program is creating or converting can be busy where SQLite asks no
    // busy handler (its log's recovery, the change to WAL): the whole opening is tried again.
    const auto until = std::chrono::steady_clock::now() + busy_wait_;
    for (;;) {
        HistoryOpening opening = open_once(path, stamp);
        // Only a failure caused by a lock is tried again; every other outcome is final and goes
        // back at once.
        if (opening.outcome != HistoryOpenOutcome::failed || last_failure_cause() != HistoryCause::busy) return opening;
        if ((give_up_ && give_up_()) || std::chrono::steady_clock::now() >= until) return opening;
        // Five pauses of 20 ms: a new attempt about every 100 ms. The time limit is tested after
        // an attempt, so at least one is made even with a wait of zero.
        std::this_thread::sleep_for(kBusyPause * 5);
    }
}

// One attempt in up to three stages: look at an existing file read-only, open it for writing, and,
// if either stage finds damage, rename it and begin an empty one. A failure without damage returns
// early and leaves the file under its name.
HistoryOpening HistoryStore::open_once(const std::string& path, const std::string& stamp) {
    HistoryOpening opening;
    // Done before SQLite touches the path, since opening the database would also read its log
    // files.
    if (const FileError e = own_files(path); e != FileError::none) {
        // A FIFO or a device would hang SQLite's open; a directory cannot be one either.
        if (e == FileError::not_regular) {
            opening.error = "not a regular file";
        } else {
            opening.outcome = HistoryOpenOutcome::foreign;
        }
        return opening;
    }
    bool damaged = false;
    if (is_regular(path)) {
        // Looked at through a read-only connection first: closing it neither checkpoints nor
        // removes the log, so a damaged file and its log are set aside as they were found.
        const bool keep_read_only = is_read_only(path);
        // The order matters: healthy needs the connection, and the columns are worth checking only
        // in a file whose structure holds. For a read-only file this connection is the one that
        // stays open.
        if (open_connection(path, true, false) && healthy() && ours_or_absent()) {
            if (keep_read_only) {
                opening.outcome = HistoryOpenOutcome::read_only;
                return opening;
            }
        } else {
            // A file that is there but cannot be read counts as damaged; a read-only one is kept.
            damaged = last_failure_is_damage() || (!keep_read_only && !db_);
            // Copied now, because the later stages overwrite last_error_.
            opening.error = last_error_;
            if (!damaged) {
                close();
                return opening;
            }
        }
        close();
    }
    if (!damaged) {
        if (open_connection(path, false, true) && prepare_schema()) {
            opening.outcome = HistoryOpenOutcome::opened;
            return opening;
        }
        opening.error = last_error_;
        // Damage can also show up first while writing, for instance when the log is converted; the
        // file then goes the same way as one found damaged by reading.
        damaged = last_failure_is_damage() && is_regular(path);
        close();
        if (!damaged) return opening;
    }

    const std::string aside = aside_name(path, stamp);
    // If the rename fails, nothing new is created: opening a database at this path would reach the
    // damaged file again.
    if (std::rename(path.c_str(), aside.c_str()) != 0) return opening;
    // The log and its index belong to the old file; a new file must not pick them up.
    for (const char* suffix : kLogSuffixes)
        if (exists(path + suffix)) std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    opening.set_aside_as = aside;
    // A path for a new file is free now, so this creates an empty database. If that fails,
    // set_aside_as still tells the caller where the old records went.
    if (open_connection(path, false, true) && prepare_schema()) {
        opening.outcome = HistoryOpenOutcome::set_aside;
        return opening;
    }
    opening.error = last_error_;
    close();
    return opening;
}

// For a database expected to be there: it creates no file, runs no check and prepares no schema. A
// wrong table therefore shows only when a query is prepared.
bool HistoryStore::open_existing(const std::string& path) {
    if (!is_regular(path) || own_files(path) != FileError::none) return false;
    if (!open_connection(path, is_read_only(path), false)) return false;
    return true;
}

namespace {

// ?1..?13 as kInsert names them.
void bind_record(sqlite3_stmt* s, const HistoryRecord& r) {
    // The numbers follow the parameters, not the columns of the table; the id is not among them,
    // so r.id is ignored.
    bind_bytes(s, 1, r.account);
    sqlite3_bind_int64(s, 2, r.rented_at_ms);
    bind_bytes(s, 3, r.project_id);
    bind_bytes(s, 4, r.project_name);
    bind_bytes(s, 5, r.region);
    bind_bytes(s, 6, r.operator_name);
    bind_bytes(s, 7, r.number);
    bind_bytes(s, 8, r.sms_text);
    bind_bytes(s, 9, r.code);
    bind_bytes(s, 10, r.state_cell);
    sqlite3_bind_int(s, 11, static_cast<int>(r.state));
    if (r.code_ms)
        sqlite3_bind_int64(s, 12, *r.code_ms);
    else
        sqlite3_bind_null(s, 12);
    sqlite3_bind_int(s, 13, r.in_list ? 1 : 0);
}

}  // namespace

// Updates the rental if it is there and inserts it otherwise, so the same record can be written in
// twice without a second row. Gives the row's id, or 0 on failure. It opens no transaction of its
// own; in_transaction can group several calls.
std::int64_t HistoryStore::put_whole(const HistoryRecord& r) {
    {
        Use s(cached(kPutWhole));
        if (!s) return 0;
        bind_record(s.get(), r);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            note_failure();
            return 0;
        }
    }
    // No row changed means no such rental. SQLite counts the rows that matched, even if their
    // values were already the same, so an identical record is not inserted again.
    if (sqlite3_changes(db_) == 0) return insert(r);
    // An UPDATE does not tell which row it touched, so the id is looked up by the same three
    // values.
    Use s(cached(kFindWhole));
    if (!s) return 0;
    bind_bytes(s.get(), 1, r.account);
    sqlite3_bind_int64(s.get(), 2, r.rented_at_ms);
    bind_bytes(s.get(), 3, r.number);
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        note_failure();
        return 0;
    }
    return sqlite3_column_int64(s.get(), 0);
}

// Runs `work` so that all of its writes are kept or none. `work` must return false to have them
// undone, and must not call in_transaction itself, since SQLite refuses a BEGIN inside a
// transaction.
bool HistoryStore::in_transaction(const std::function<bool()>& work) {
    // IMMEDIATE takes the write lock at the start, so the waiting for another program happens
    // here, before any work is done, and not halfway through it.
    if (!exec("BEGIN IMMEDIATE")) return false;
    if (work() && exec("COMMIT")) return true;
    const int code = last_code_;
    const std::string error = last_error_;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    last_code_ = code;
    last_error_ = error;
    return false;
}

// Gives the new row's id, which AUTOINCREMENT starts at 1, so 0 is free to mean failure.
std::int64_t HistoryStore::insert(const HistoryRecord& r) {
    Use s(cached(kInsert));
    if (!s) return 0;
    bind_record(s.get(), r);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        note_failure();
        return 0;
    }
    return sqlite3_last_insert_rowid(db_);
}

// True means the statement ran: an id that is no longer in the table changes nothing and still
// gives true. Passing no code_ms leaves a stored time in place.
bool HistoryStore::write_result(std::int64_t id, const std::string& sms_text, const std::string& code,
                                const std::string& state_cell, HistoryState state,
                                std::optional<std::int64_t> code_ms) {
    Use s(cached(kWriteResult));
    if (!s) return false;
    sqlite3_bind_int64(s.get(), 1, id);
    bind_bytes(s.get(), 2, sms_text);
    bind_bytes(s.get(), 3, code);
    bind_bytes(s.get(), 4, state_cell);
    sqlite3_bind_int(s.get(), 5, static_cast<int>(state));
    if (code_ms)
        sqlite3_bind_int64(s.get(), 6, *code_ms);
    else
        sqlite3_bind_null(s.get(), 6);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        note_failure();
        return false;
    }
    return true;
}

// The row stays in the history, only its list flag and state change; as with write_result, an
// unknown id still gives true.
bool HistoryStore::leave_list(std::int64_t id, bool blacklisted) {
    Use s(cached(kLeaveList));
    if (!s) return false;
    sqlite3_bind_int64(s.get(), 1, id);
    sqlite3_bind_int(s.get(), 2, blacklisted ? 1 : 0);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        note_failure();
        return false;
    }
    return true;
}

// Oldest first. If a step fails midway, the rows read so far are returned and the failure is
// noted, so an empty or short list alone does not prove success.
std::vector<HistoryRecord> HistoryStore::in_list(const std::string& account) {
    std::vector<HistoryRecord> found;
    Use s(cached(kInList));
    if (!s) return found;
    bind_bytes(s.get(), 1, account);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) found.push_back(read_record(s.get()));
    if (rc != SQLITE_DONE) note_failure();
    return found;
}

// Gives the number of rows removed, where 0 is a success with nothing old enough; -1 is the
// failure. A rental exactly at the cutoff stays.
std::int64_t HistoryStore::remove_older_than(std::int64_t cutoff_ms) {
    Use s(cached(kRemoveOlder));
    if (!s) return -1;
    sqlite3_bind_int64(s.get(), 1, cutoff_ms);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        note_failure();
        return -1;
    }
    return sqlite3_changes64(db_);
}

bool HistoryStore::clear() {
    // Freed pages are overwritten, and the log is emptied, so that nothing of the removed
    // records stays readable in the files.
    if (!exec("PRAGMA secure_delete=ON") || !exec("DELETE FROM rentals")) return false;
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

// Nothing comes back both for an unknown id and for a failure; only the failure changes the last
// error.
std::optional<HistoryRecord> HistoryStore::find(std::int64_t id) {
    Use s(cached(kFind));
    if (!s) return std::nullopt;
    sqlite3_bind_int64(s.get(), 1, id);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return read_record(s.get());
    if (rc != SQLITE_DONE) note_failure();
    return std::nullopt;
}

// Uses the same filter as records and for_each, so its result is the total for paging; a failure
// gives 0.
std::int64_t HistoryStore::count(const HistoryFilter& filter) {
    Use s(cached(kCount));
    if (!s) return 0;
    bind_filter(s.get(), filter, true);
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        note_failure();
        return 0;
    }
    return sqlite3_column_int64(s.get(), 0);
}

std::vector<HistoryRecord> HistoryStore::records(const HistoryFilter& filter, std::int64_t offset, std::int64_t limit) {
    std::vector<HistoryRecord> found;
    Use s(cached(kRecords));
    // SQLite takes a negative LIMIT as no limit at all, so such a value must not reach the
    // statement.
    if (!s || limit <= 0) return found;
    bind_filter(s.get(), filter, true);
    sqlite3_bind_int64(s.get(), 6, limit);
    sqlite3_bind_int64(s.get(), 7, std::max<std::int64_t>(0, offset));
    // The limit is the caller's and may be huge, so no more than 4096 places are reserved; beyond
    // that the vector grows as rows come.
    found.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limit, 4096)));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) found.push_back(read_record(s.get()));
    if (rc != SQLITE_DONE) note_failure();
    return found;
}

// Hands over one row at a time, so a large export need not fit in memory. When `each` returns
// false the walk stops and the result is still true; false is kept for database failures. `each`
// must not start for_each on the same store, since both would share one cached statement.
bool HistoryStore::for_each(const HistoryFilter& filter, const std::function<bool(const HistoryRecord&)>& each) {
    Use s(cached(kAll));
    if (!s) return false;
    bind_filter(s.get(), filter, true);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        if (!each(read_record(s.get()))) return true;
    if (rc != SQLITE_DONE) {
        note_failure();
        return false;
    }
    return true;
}

// Needs the exact time of the project's latest rental, as the max(rented_at) of the grouped
// queries gives it; a failure gives an empty name.
std::string HistoryStore::latest_name(const std::string& project_id, std::int64_t rented_at_ms) {
    Use s(cached(kLatestName));
    if (!s) return {};
    bind_bytes(s.get(), 1, project_id);
    sqlite3_bind_int64(s.get(), 2, rented_at_ms);
    return sqlite3_step(s.get()) == SQLITE_ROW ? column_bytes(s.get(), 0) : std::string();
}

// Works in two passes: the first makes one entry per project with its counts, the second adds the
// median and the 90th percentile of the waiting times to those entries.
std::vector<ProjectStatistics> HistoryStore::statistics(const HistoryFilter& filter) {
    std::vector<ProjectStatistics> stats;
    {
        Use s(cached(kProjectCounts));
        if (!s) return stats;
        bind_filter(s.get(), filter, false);
        bind_bytes(s.get(), 6, state_sent());
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            ProjectStatistics p;
            p.project_id = column_bytes(s.get(), 0);
            // Safe to nest in this loop's sense only because latest_name runs another cached
            // statement, so the grouped query keeps its place.
            p.project_name = latest_name(p.project_id, sqlite3_column_int64(s.get(), 1));
            p.rented = sqlite3_column_int64(s.get(), 2);
            p.received = sqlite3_column_int64(s.get(), 3);
            p.sent = sqlite3_column_int64(s.get(), 4);
            // Not received plus sent: one rental with both would count as 2 of 1, while this sum
            // gives 1 of 1 and keeps the rate at or below 1.
            const std::int64_t succeeded = sqlite3_column_int64(s.get(), 5);
            p.success_rate = p.rented > 0 ? static_cast<double>(succeeded) / static_cast<double>(p.rented) : 0;
            stats.push_back(std::move(p));
        }
    }
    Use s(cached(kCodeTimes));
    if (!s) return stats;
    bind_filter(s.get(), filter, false);
    // Both lists are ordered by project id: one walk pairs them.
    std::size_t at = 0;
    std::vector<double> seconds;
    // Closes the group of the current project: its times are complete and already ascending, so
    // they go straight to the two helpers, and the list is emptied for the next project.
    auto finish = [&] {
        if (at < stats.size()) {
            stats[at].median_seconds = sorted_median(seconds);
            stats[at].p90_seconds = sorted_percentile(seconds, 0.9);
        }
        seconds.clear();
    };
    std::string current;
    bool any = false;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        std::string id = column_bytes(s.get(), 0);
        if (!any || id != current) {
            if (any) finish();
            current = std::move(id);
            // `at` only moves forward. With projects A, B, C and codes for A and C alone, it steps
            // over B, whose median and percentile are left unset.
            any = true;
            while (at < stats.size() && stats[at].project_id != current) ++at;
        }
        seconds.push_back(static_cast<double>(sqlite3_column_int64(s.get(), 1)) / 1000.0);
    }
    // The last project has no following id to trigger finish, so it is closed here.
    if (any) finish();
    return stats;
}

// Gives only hours in which a code arrived, in order of time; a caller that draws every hour has
// to fill the gaps.
std::vector<HourlyCodes> HistoryStore::codes_per_hour(const HistoryFilter& filter, std::int64_t utc_offset_ms) {
    std::vector<HourlyCodes> hours;
    Use s(cached(kCodesPerHour));
    if (!s) return hours;
    bind_filter(s.get(), filter, false);
    sqlite3_bind_int64(s.get(), 6, utc_offset_ms);
    // Turns the local hour back into the UTC time at which it starts. With an offset of 28800000
    // and an arrival at 3700000, the sum 32500000 gives hour 9, and 9 * 3600000 - 28800000 is
    // 3600000.
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        hours.push_back({sqlite3_column_int64(s.get(), 0) * 3600000 - utc_offset_ms, sqlite3_column_int64(s.get(), 1)});
    return hours;
}

// Covers the whole table without a filter, ordered by the bytes of the project id, each under the
// name of its latest rental.
std::vector<ProjectChoice> HistoryStore::projects() {
    std::vector<ProjectChoice> found;
    Use s(cached(kProjects));
    if (!s) return found;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        std::string id = column_bytes(s.get(), 0);
        std::string name = latest_name(id, sqlite3_column_int64(s.get(), 1));
        found.push_back({std::move(id), std::move(name)});
    }
    return found;
}

// ---- CSV ---------------------------------------------------------------------------------

std::string csv_field(std::string_view utf8) {
    // Only a field with a comma, a quote or a line end needs quoting; others go out unchanged.
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
    std::string quoted = "\"";
    for (char c : utf8) {
        // A quote inside a quoted field is doubled, so a"b becomes "a""b" and does not end the
        // field early.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string csv_line(const std::vector<std::string>& utf8_fields) {
    std::string line;
    for (std::size_t i = 0; i < utf8_fields.size(); ++i) {
        if (i) line += ',';
        line += csv_field(utf8_fields[i]);
    }
    return line + "\r\n";
}

std::string spreadsheet_text(std::string utf8) {
    // Spreadsheet programs may run a cell that begins with one of these characters as a formula.
    // The apostrophe makes it text: =1+2 becomes '=1+2. An ordinary value such as -5 gets one too.
    if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos)
        utf8.insert(0, 1, '\'');
    return utf8;
}

std::string history_csv_header() {
    // Eleven columns, in the same order as the fields of history_csv_line; a change to one needs
    // the same change in the other. These literals are UTF-8 already and are not converted.
    return csv_line(
        {"时间", "账号", "项目编号", "项目名称", "地区", "服务商", "手机号", "短信内容", "验证码", "状态", "到码秒数"});
}

std::string history_csv_line(const HistoryRecord& r, const std::function<std::string(std::int64_t)>& time_text) {
    std::string seconds;
    // Without a code time the column stays empty, so it cannot be taken for a code that came in 0
    // seconds; 12340 ms is written as 12.3.
    if (r.code_ms) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(*r.code_ms) / 1000.0);
        seconds = buffer;
    }
    // Converted first and then checked for a leading formula character, so the check sees the text
    // that is written. csv_line adds its quotes afterwards, around the apostrophe as well.
    const auto text = [](const std::string& gbk) { return spreadsheet_text(gbk_to_utf8(gbk)); };
    return csv_line({time_text(r.rented_at_ms), text(r.account), text(r.project_id), text(r.project_name),
                     text(r.region), text(r.operator_name), text(r.number), text(r.sms_text), text(r.code),
                     gbk_to_utf8(history_state_text(r.state)), seconds});
}

}  // namespace quorvel
