// The account-status poll behind the main window's status bar: balance and points from the
// service, the most numbers the account may take, and the four status-bar texts (GBK).
// The window starts an AccountPoller on each tick of its 3-s timer and writes the returned
// texts on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "session/session_state.h"
#include "text/shown_text.h"

namespace quorvel {

// Status-bar parts before the first poll: texts and widths in pixels, parts 0..3.
const std::array<ShownText, 4>& initial_status_texts();
inline constexpr std::array<int, 4> kStatusPartWidths{150, 100, 100, 550};

// Whole tenth of the points answer's leading number, at least 5 (also for an empty or
// non-numeric answer).
std::int32_t max_numbers_for_points(std::string_view points);

struct AccountStatus {
    std::array<ShownText, 4> texts;  // status-bar parts 0..3; the figures as sent
    std::int32_t max_numbers = 5;
};

// The four texts for one poll's answers; balance and points are shown whole, as sent.
AccountStatus account_status(const std::string& user_name, const std::string& balance, const std::string& points);

// What one poll brought.
struct AccountPollResult {
    std::string user_name;  // the login the poll was made with
    bool reached = false;   // both answers came from the service
    AccountStatus status;   // when reached
    // The service said the login is no longer valid: its words are no figures.
    bool login_expired = false;
};

// One poll: the balance request, then the points request, with the login of `state` as it
// stands when the poll begins. When both answers came, stores max_numbers in `state`; a failed
// exchange never changes it. Nothing when `stop` was set: the window is going away, so
// neither max_numbers nor the status bar is touched. `state` must outlive the call.
std::optional<AccountPollResult> account_poll(SessionState& state, const std::atomic<bool>* stop = nullptr);

// The status bar's texts across polls: a poll that reached the service shows its figures; a
// failed one keeps the last known figures and marks the account part offline until a poll
// reaches the service again; one that met an expired login keeps them too, marked as old.
class AccountStatusBoard {
public:
    AccountStatusBoard();
    void apply(const AccountPollResult& result);
    // The account part until the next poll (the login that just succeeded).
    void set_account_text(ShownText text) { texts_[0] = std::move(text); }
    const std::array<ShownText, 4>& texts() const { return texts_; }
    bool online() const { return online_; }

private:
    std::array<ShownText, 4> texts_;
    std::array<ShownText, 4> known_;  // the figures of the last poll that reached the service
    bool have_known_ = false;
    bool online_ = true;
};

// Runs the poll on a thread of its own, one at a time: a tick that comes while a poll still
// runs starts none (against a slow or dead service overlapping polls would pile up threads and
// connections every 3 s, and would only race to write the same four texts). The first tick
// after the running poll ended starts the next one. Owns its stop flag and its thread: the
// destructor ends a poll in flight and joins it, so the session the poll reads may go right
// after the poller.
class AccountPoller {
public:
    // Runs on the poll's thread; `stop` is the poller's own flag.
    using Poll = std::function<std::optional<AccountPollResult>(const std::atomic<bool>* stop)>;
    // Runs on the poll's thread with the poll's result; it must not wait for the window thread.
    using Done = std::function<void(std::optional<AccountPollResult>)>;

    AccountPoller(Poll poll, Done done);
    ~AccountPoller();
    AccountPoller(const AccountPoller&) = delete;
    AccountPoller& operator=(const AccountPoller&) = delete;

    // Starts a poll unless one is running or the poller was stopped; true when it started.
    bool start();
    // Ends a poll in flight (its result is then nothing) and starts none afterwards.
    void stop();
    bool running() const noexcept { return in_flight_.load(); }

private:
    Poll poll_;
    Done done_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> in_flight_{false};
    std::mutex thread_mutex_;  // start() and the destructor may come from different threads
    std::thread thread_;
};

}  // namespace quorvel
