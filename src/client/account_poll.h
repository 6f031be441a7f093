// The account-status poll behind the main window's status bar: balance and points from the
// service, the most numbers the account may take, and the four status-bar texts (GBK).
// The window starts a poll off its thread on each tick of its 3-s timer, through
// AccountPollScheduler, and writes the returned texts on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/session_state.h"

namespace quorvel {

// Status-bar parts before the first poll: texts and widths in pixels, parts 0..3.
const std::array<std::string, 4>& initial_status_texts();
inline constexpr std::array<int, 4> kStatusPartWidths{150, 100, 100, 550};

// Whole tenth of the points answer's leading number, at least 5 (also for an empty or
// non-numeric answer).
std::int32_t max_numbers_for_points(std::string_view points);

struct AccountStatus {
    std::array<std::string, 4> texts;  // status-bar parts 0..3
    std::int32_t max_numbers = 5;
};

// The four texts for one poll's answers; balance and points are shown whole, as sent.
AccountStatus account_status(const std::string& user_name, const std::string& balance, const std::string& points);

// One poll: the balance request, then the points request, with the login of `state` as it
// stands when the poll begins; stores max_numbers in `state` and returns the status. A failed
// request counts as an empty answer. Nothing when `stop` was set: the window is going away,
// so neither max_numbers nor the status bar is touched. `state` must outlive the call.
std::optional<AccountStatus> account_poll(SessionState& state, const std::atomic<bool>* stop = nullptr);

// Decides for each tick whether a poll starts. A tick that comes while a poll still runs
// starts none: against a slow or dead service overlapping polls would pile up threads and
// connections every 3 s, and would only race to write the same four texts. The first tick
// after the running poll ended starts the next one. Thread-safe.
class AccountPollScheduler {
public:
    // True: no poll was running and the caller now owns the poll; it must call end() once
    // the poll is over (whether or not it finished its requests).
    bool try_begin() noexcept;
    void end() noexcept;
    bool running() const noexcept;

private:
    std::atomic<bool> running_{false};
};

}  // namespace quorvel
