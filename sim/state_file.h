// The stand-in's numbers and codes kept in a file across its own restarts (--state-file), so
// that a client started again finds its waiting numbers still known and their codes arriving.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct SavedRental {
    std::string number;
    std::string account;  // GBK, as it logged in
    std::string project_id;
    long long rented_at_ms = 0;  // wall clock, milliseconds since the epoch
    long long own_delay_ms = -2;
    std::string code;
    bool sms_sent = false;
};

// An activation of the SMS-Activate side.
struct SavedActivation {
    long long id = 0;
    std::string service, country, op, phone;  // letters and digits
    long long cost_cents = 0;
    long long rented_at_ms = 0, waiting_since_ms = 0;  // wall clock
    long long own_delay_ms = -2;
    int last_status = 0;  // 0, 1 or 3
    bool wants_another = false;
    int end = 0;                            // 0 open, 1 done, 2 cancelled
    std::vector<std::string> codes, texts;  // digits; UTF-8
};

struct SavedState {
    long long numbers_rented = 0;
    std::vector<SavedRental> rentals;
    long long next_activation_id = 0;  // 0: the SMS-Activate side has not begun
    long long spent_cents = 0;
    std::vector<SavedActivation> activations;
};

// No state the stand-in writes comes near this.
inline constexpr long long kStateFileLimit = 16 * 1024 * 1024;
// Rental times are milliseconds since the epoch up to the end of the year 9999; a delay of its
// own at most ten years. Anything else is damage, not a time.
inline constexpr long long kLatestTimeMs = 253402300799999;
inline constexpr long long kLongestDelayMs = 10LL * 366 * 24 * 3600 * 1000;

// Reads `path`: a regular file of this user's, at most kStateFileLimit bytes, never through a
// link someone else could have put there (a FIFO or a device is refused at once, as is any
// other file). A missing file is an empty state. Empty text on success, else why the file
// was refused (the state is then left empty).
std::string read_state(const std::string& path, SavedState& state);
// Writes `path` durably: a new temporary file (made exclusively, 0600) beside it, flushed to
// the disk, renamed over the old one, so a crash leaves the old state or the new one. Empty
// text on success.
std::string write_state(const std::string& path, const SavedState& state);

}  // namespace sim
