#include "client/history_recorder.h"

#include <ctime>
#include <exception>
#include <future>
#include <unordered_map>
#include <unordered_set>

#include "client/code_finder.h"
#include "client/history_spool.h"
#include "text/text.h"

namespace quorvel {

std::string history_code(const std::string& sms_text, const std::string& state_cell, const std::string& number,
                         const ClickSettings& settings) {
    if (state_of_cell(state_cell) != HistoryState::received) return {};
    // The code a click shows; none when it finds none.
    return shown_code(number, sms_text, state_received(), settings).code;
}

namespace {

std::int64_t system_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string local_stamp(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

// Which record each row of this run's list is, and answers that came before their row was
// paired (the poll can write a row between its append and the pairing).
struct HistoryRecorder::Pairing {
    using Paired = PairedRecord;
    // An answer held for a row without a record, with the time it came, so that the later write
    // still gets the right code time.
    struct Early {
        std::string code_cell;
        std::string state_cell;
        std::int64_t at_ms = 0;
    };
    // Bounds the rows held in early; a new row beyond it is dropped, while the answer of one
    // already held can still be replaced.
    static constexpr std::size_t kMaxEarly = 4096;

    std::unordered_map<RowId, Paired> rows;
    // Lets restore and follow see whether a record already has a row without searching rows.
    std::unordered_set<std::int64_t> records;          // the records in `rows`
    std::unordered_map<std::int64_t, Paired> offered;  // restored, not yet paired
    std::unordered_map<RowId, Early> early;
    std::unordered_set<RowId> gone;  // left the list in this run

    void pair(RowId row, Paired paired) {
        records.insert(paired.record);
        rows[row] = std::move(paired);
    }
    // Moves the pairing out and marks the row gone, so that updated ignores a late answer for it
    // instead of holding it in early.
    std::optional<Paired> unpair(RowId row) {
        const auto it = rows.find(row);
        if (it == rows.end()) return std::nullopt;
        Paired p = std::move(it->second);
        records.erase(p.record);
        rows.erase(it);
        gone.insert(row);
        return p;
    }
};

HistoryRecorder::HistoryRecorder(Options options)
    : options_(std::move(options)), pairing_(std::make_unique<Pairing>()) {
    spool_path_ = history_spool_path(options_.path);
    store_.set_busy_wait(options_.busy_wait,
                         [this, give_up = options_.give_up] { return ending_.load() || (give_up && give_up()); });
    if (!options_.now_ms) options_.now_ms = system_now_ms;
    if (!options_.stamp) options_.stamp = [now = options_.now_ms] { return local_stamp(now()); };
    if (!options_.code_of)
        options_.code_of = [](const std::string& text, const std::string& state, const std::string& number) {
            return history_code(text, state, number, ClickSettings());
        };
    queue_.push_back([this] { open_database(); });
    thread_ = std::thread([this] { run(); });
}

HistoryRecorder::~HistoryRecorder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (options_.give_up_at_end) ending_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void HistoryRecorder::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void HistoryRecorder::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // A stop still writes everything handed over before it.
            if (queue_.empty()) return;
            // The task is taken out under the lock but runs outside it, so post does not wait for
            // a database write.
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception&) {
            // Out of memory for one change: that change is not recorded; the next ones are.
        }
    }
}

void HistoryRecorder::tell(HistoryNotice notice, const std::string& path) {
    // One bit per kind: a notice with value 2 has the mask 4, and a second one of that kind
    // returns below.
    const unsigned bit = 1u << static_cast<unsigned>(notice);
    if (told_ & bit) return;
    told_ |= bit;
    if (options_.on_notice) options_.on_notice(notice, path);
}

void HistoryRecorder::open_database() {
    HistoryOpening opening;
    if (!options_.path.empty()) opening = store_.open(options_.path, options_.stamp());
    {
        std::lock_guard lock(opened_mutex_);
        opened_ = opening.outcome;
    }
    writable_ = opening.outcome == HistoryOpenOutcome::opened || opening.outcome == HistoryOpenOutcome::set_aside;
    // Busy past the wait, a full disk: this run's records wait in the spool for the next one.
    const HistoryCause cause = store_.last_failure_cause();
    spool_only_ = opening.outcome == HistoryOpenOutcome::failed && !options_.path.empty() &&
                  (cause == HistoryCause::busy || cause == HistoryCause::full);
    spool_pending_ = true;
    switch (opening.outcome) {
    case HistoryOpenOutcome::opened: break;
    case HistoryOpenOutcome::set_aside: tell(HistoryNotice::set_aside, opening.set_aside_as); break;
    case HistoryOpenOutcome::read_only: tell(HistoryNotice::read_only); break;
    case HistoryOpenOutcome::foreign: tell(HistoryNotice::foreign); break;
    case HistoryOpenOutcome::failed:
        // No path at all means no history was asked for; rows are kept aside instead.
        if (!options_.path.empty() && !spool_only_) tell(HistoryNotice::unavailable, opening.set_aside_as);
        break;
    }
    // What an earlier program could not write goes in first.
    write_in_spool();
    if (writable_ && store_.remove_older_than(options_.now_ms() - std::int64_t{options_.keep_days} * 86400000) < 0)
        write_failed();
}

bool HistoryRecorder::write_in_spool() {
    if (!spool_pending_) return true;
    if (!writable_) return false;
    const bool written = drain_spool(spool_path_, [this](const std::vector<HistoryRecord>& records) {
        return store_.in_transaction([&] {
            for (const HistoryRecord& r : records)
                if (store_.put_whole(r) == 0) return false;
            return true;
        });
    });
    if (!written) return false;
    spool_pending_ = false;
    // Rows of this run that were only in the spool now have their record.
    for (auto& [row, paired] : pairing_->rows) {
        if (paired.record != 0) continue;
        paired.record = store_.put_whole(paired.known);
        if (paired.record == 0) return false;
        pairing_->records.insert(paired.record);
    }
    return true;
}

void HistoryRecorder::keep_aside(const HistoryRecord& record) {
    const char* cause = history_cause_word(store_.last_failure_cause());
    std::string error;
    if (spool_path_.empty() || !spool_record(spool_path_, record, error)) {
        tell(HistoryNotice::unwritable, cause);
        return;
    }
    spool_pending_ = true;
    tell(HistoryNotice::spooled, cause);
}

void HistoryRecorder::save(PairedRecord& paired, const std::function<bool(std::int64_t record)>& write) {
    if (!writable_ && !spool_only_) return;
    // While the spool holds records, a change goes after them, never past them.
    if (write_in_spool()) {
        const bool had_record = paired.record != 0;
        if (had_record ? write(paired.record) : (paired.record = store_.put_whole(paired.known)) != 0) {
            if (!had_record) pairing_->records.insert(paired.record);
            return;
        }
        if (store_.last_failure_is_damage()) {
            write_failed();
            return;
        }
    }
    keep_aside(paired.known);
}

void HistoryRecorder::write_failed() {
    if (!store_.last_failure_is_damage()) {
        tell(HistoryNotice::unwritable, history_cause_word(store_.last_failure_cause()));
        return;
    }
    // Damaged while in use: the file is set aside like one found damaged at the start (once:
    // a file that breaks again is only told about). The rows of the list belonged to the old
    // file; they are not recorded further.
    if (reopened_) {
        tell(HistoryNotice::unwritable, history_cause_word(store_.last_failure_cause()));
        return;
    }
    reopened_ = true;
    store_.close();
    *pairing_ = Pairing();
    open_database();
}

void HistoryRecorder::rented(RowId row, RentalFacts facts) {
    const std::int64_t at = options_.now_ms();
    post([this, row, facts = std::move(facts), at] {
        if (!writable_ && !spool_only_) return;
        PairedRecord paired;
        HistoryRecord& record = paired.known;
        record.account = facts.account;
        record.rented_at_ms = at;
        record.project_id = facts.project_id;
        record.project_name = facts.project_name;
        record.region = facts.region;
        record.operator_name = facts.operator_name;
        record.number = facts.number;
        save(paired, [](std::int64_t) { return true; });
        pair_with(row, std::move(paired));
    });
}

void HistoryRecorder::apply_update(RowId row, const std::string& code_cell, const std::string& state_cell,
                                   std::int64_t at_ms) {
    const auto it = pairing_->rows.find(row);
    if (it == pairing_->rows.end()) return;
    PairedRecord& paired = it->second;
    HistoryRecord& known = paired.known;
    const HistoryState state = state_of_cell(state_cell);
    std::optional<std::int64_t> code_ms;
    if (state == HistoryState::received) code_ms = std::max<std::int64_t>(0, at_ms - known.rented_at_ms);
    const std::string code = options_.code_of(code_cell, state_cell, known.number);
    known.sms_text = code_cell;
    known.code = code;
    known.state_cell = state_cell;
    known.state = state;
    if (!known.code_ms) known.code_ms = code_ms;
    save(paired,
         [&](std::int64_t record) { return store_.write_result(record, code_cell, code, state_cell, state, code_ms); });
}

void HistoryRecorder::updated(RowId row, std::string code_cell, std::string state_cell) {
    const std::int64_t at = options_.now_ms();
    post([this, row, code_cell = std::move(code_cell), state_cell = std::move(state_cell), at]() mutable {
        if ((!writable_ && !spool_only_) || pairing_->gone.count(row)) return;
        if (pairing_->rows.count(row)) {
            apply_update(row, code_cell, state_cell, at);
            return;
        }
        // Its append (or its pairing after a restart) is on the way.
        if (pairing_->early.size() < Pairing::kMaxEarly || pairing_->early.count(row))
            pairing_->early[row] = {std::move(code_cell), std::move(state_cell), at};
    });
}

void HistoryRecorder::blacklisted(RowId row) { leave(row, true); }

void HistoryRecorder::left(RowId row) { leave(row, false); }

void HistoryRecorder::leave(RowId row, bool blacklisted) {
    post([this, row, blacklisted] {
        pairing_->early.erase(row);
        auto paired = pairing_->unpair(row);
        if (!paired) return;
        HistoryRecord& known = paired->known;
        known.in_list = false;
        if (blacklisted)
            known.state = HistoryState::blacklisted;
        else if (known.state == HistoryState::waiting)
            known.state = HistoryState::no_code;
        save(*paired, [&](std::int64_t record) { return store_.leave_list(record, blacklisted); });
    });
}

void HistoryRecorder::restore(std::string account, std::int32_t window_minutes,
                              std::function<void(std::vector<RestoredRow>)> done) {
    post([this, account = std::move(account), window_minutes, done = std::move(done)] {
        std::vector<RestoredRow> rows;
        if (store_.is_open()) {
            const std::int64_t cutoff = options_.now_ms() - std::int64_t{window_minutes} * 60000;
            for (const HistoryRecord& r : store_.in_list(account)) {
                if (pairing_->records.count(r.id) || pairing_->offered.count(r.id)) continue;
                if (window_minutes > 0 && r.rented_at_ms >= cutoff) {
                    pairing_->offered[r.id] = {r.id, r};
                    RestoredRow back;
                    back.record_id = r.id;
                    back.row = NewNumberRow{r.number, r.project_id, r.region, r.operator_name};
                    back.code = r.sms_text;
                    back.state = r.state_cell;
                    rows.push_back(std::move(back));
                } else if (writable_ && !store_.leave_list(r.id, false)) {
                    write_failed();
                    break;
                }
            }
        }
        done(std::move(rows));
    });
}

void HistoryRecorder::pair_with(RowId row, PairedRecord paired) {
    pairing_->pair(row, std::move(paired));
    if (const auto early = pairing_->early.find(row); early != pairing_->early.end()) {
        const Pairing::Early e = std::move(early->second);
        pairing_->early.erase(early);
        apply_update(row, e.code_cell, e.state_cell, e.at_ms);
    }
}

void HistoryRecorder::adopt(std::vector<std::pair<RowId, std::int64_t>> rows) {
    post([this, rows = std::move(rows)] {
        for (const auto& [row, record] : rows) {
            const auto offered = pairing_->offered.find(record);
            // A record no longer on offer, for example after a damaged file was replaced, is
            // skipped.
            if (offered == pairing_->offered.end()) continue;
            PairedRecord paired = std::move(offered->second);
            pairing_->offered.erase(offered);
            pair_with(row, std::move(paired));
        }
    });
}

void HistoryRecorder::follow(RowId row, std::int64_t record) {
    post([this, row, record] {
        if (!writable_ || pairing_->records.count(record)) return;
        if (const auto found = store_.find(record)) pair_with(row, {record, *found});
    });
}

void HistoryRecorder::release(std::vector<std::int64_t> records) {
    post([this, records = std::move(records)] {
        for (std::int64_t record : records) {
            // erase returns 0 for a record not on offer, so one that adopt has paired is not
            // closed here.
            if (!pairing_->offered.erase(record)) continue;
            if (writable_ && !store_.leave_list(record, false)) write_failed();
        }
    });
}

bool HistoryRecorder::flush(std::chrono::milliseconds timeout) {
    // Shared with the task, which may still run after the wait has timed out and this call has
    // returned. The queue keeps its order, so the marker runs after the earlier changes. Called on
    // the recorder's own thread, this would just use up the timeout, as the marker could not run
    // meanwhile.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> written = done->get_future();
    post([done] { done->set_value(); });
    return written.wait_for(timeout) == std::future_status::ready;
}

std::optional<HistoryOpenOutcome> HistoryRecorder::opened() const {
    std::lock_guard lock(opened_mutex_);
    return opened_;
}

void RecordingListPort::write_result(RowId id, const std::string& code, const std::string& state) {
    list_.write_result(id, code, state);
    // The pointer is loaded once, so a set_recorder(nullptr) from another thread cannot fall
    // between the test and the call.
    if (HistoryRecorder* recorder = recorder_.load()) recorder->updated(id, code, state);
}

}  // namespace quorvel
