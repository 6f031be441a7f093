// Waiting for the codes of numbers, as the desktop client's code poll does (CodePoller, the
// settings' interval and pace) over a list of quorvel-cli's own. Each code is printed, and
// recorded, the moment it arrives; a number whose time is out is given up. A number given up,
// or still waiting when Ctrl-C came, stays in the history as waiting: the desktop client
// brings it back at its next login.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "cli/session.h"
#include "client/code_poll.h"
#include "client/history_recorder.h"
#include "client/number_rows.h"

namespace quorvel::cli {

class CodeWatch {
public:
    struct Tally {
        int codes = 0;                // printed
        int no_code = 0;              // an SMS came in which no rule finds a code
        int timed_out = 0;            // given up at their time
        int released = 0;             // the service no longer knows the number
        int waiting = 0;              // still waiting when the wait ended early
        bool login_expired = false;   // the service said the login is no longer valid
        bool service_failed = false;  // polls failed in a row, or every poll of the wait
        // The exit status: the worst that happened to any number, 0 when each of `asked`
        // got its code.
        ExitStatus status(int asked) const;
    };

    // The polls that may fail in a row before the service counts as failing: one bad
    // answer (a 502 of a moment) is asked again.
    static constexpr int kFailedPollsInARow = 3;

    // `recorder` may be null (nothing recorded); it must outlive the watch. `code_only`: a
    // code is printed alone.
    CodeWatch(Session& session, Credentials credentials, HistoryRecorder* recorder, std::chrono::seconds timeout,
              bool code_only = false);
    ~CodeWatch();
    CodeWatch(const CodeWatch&) = delete;
    CodeWatch& operator=(const CodeWatch&) = delete;

    // A number to wait for from now on. `record` runs before the poll can see the number and
    // tells the history about it (its row id). `rented_at_ms`: when it was rented, if known.
    void add(const NewNumberRow& row, std::optional<std::int64_t> rented_at_ms,
             const std::function<void(RowId)>& record);
    // `count` more numbers are being rented for the watch; the progress counts them until they
    // are added, or until rentals_over() says that no more come.
    void expect(int count);
    void rentals_over();
    // What time asks for: numbers whose time is out are given up, the poll runs while numbers
    // are left, the progress is shown. Call it often (the main thread, every 50 ms or so).
    void tick();
    // Waits until no number is left, Ctrl-C, an expired login or a failing service; then
    // tells of the numbers still waiting (they stay in the history as waiting).
    Tally finish();
    // The wait cannot go on: the login expired, or the service failed.
    bool broken() const { return login_expired_ || service_failed_; }

private:
    struct Watched {
        NewNumberRow row;
        std::chrono::steady_clock::time_point deadline;
        std::int64_t rented_at_ms = 0;
    };
    class Port;

    // Takes a row out of the watch, counted in `tally`, and out of the list and the recorder's
    // rows; nothing for a row given up a moment ago.
    std::optional<Watched> take(RowId id, int Tally::*tally);
    void arrived(RowId id, const std::string& sms, const std::string& state);
    void released(RowId id, const std::string& answer);
    // An answer of a poll: counts the failures in a row.
    void answered(const ServiceAnswer& answer);
    void tell_given_up(const Watched& watched, const char* type);
    // Says once why the wait cannot go on, and stops the poll.
    void tell_broken();
    void show_progress(bool changed);

    Session& session_;
    Output& out_;
    HistoryRecorder* recorder_;
    const std::chrono::seconds timeout_;
    const bool code_only_;
    ClickSettings code_rules_;
    std::atomic<bool> login_expired_{false};
    std::atomic<bool> service_failed_{false};
    bool told_broken_ = false;       // main thread
    int failed_in_a_row_ = 0;        // under mutex_
    bool service_answered_ = false;  // under mutex_: a poll of this wait reached the service
    std::string failure_;            // under mutex_: why the last poll failed (UTF-8)
    std::mutex mutex_;
    std::map<RowId, Watched> watched_;  // under mutex_
    Tally tally_;                       // under mutex_
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_progress_{};
    int to_rent_ = 0;  // under mutex_
    int shown_codes_ = -1;
    std::size_t shown_watched_ = 0;
    int shown_timed_out_ = 0;
    int shown_to_rent_ = 0;
    NumberList list_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<CodePoller> poller_;  // last: stopped and joined first
};

// Where a wait stands; every number asked for is in one count.
struct WaitCounts {
    int codes = 0;
    int timed_out = 0;
    std::size_t waiting = 0;
    int to_rent = 0;  // asked for, not rented yet
};
// The progress line of a wait, with the seconds waited when they are given.
std::string progress_line(const WaitCounts& counts, std::optional<std::int64_t> waited_seconds);

// The rules a printed code is found by: the keyword where it stands in the message, else the
// person's pattern or the digits rule, as a click on a row of the window shows it.
ClickSettings code_rules(const SettingsFile& settings);

// Prints a code that arrived: "NUMBER  CODE" (the code alone for `code_only`), or its JSON
// object. `sms` and `state` as the poll classified the answer; `seconds` from the rental to
// the code, when known. An SMS in which no rule finds a code is no code: people are told so
// on stderr, machines get "code": null beside the SMS; false then.
bool print_code(Output& out, const ClickSettings& rules, const std::string& number, const std::string& project_id,
                const std::string& sms, const std::string& state, std::optional<double> seconds,
                bool code_only = false);

// --timeout SECONDS, or the settings' 持续验证码时间 (minutes); nothing once the person was told
// that the value is no number of seconds.
std::optional<std::chrono::seconds> wait_timeout(Session& session);

}  // namespace quorvel::cli
