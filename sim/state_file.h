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

struct SavedState {
    long long numbers_rented = 0;
    std::vector<SavedRental> rentals;
};

// Reads `path`; a missing file is an empty state. Empty text on success, else why the file
// was refused (the state is then left empty).
std::string read_state(const std::string& path, SavedState& state);
// Writes `path` durably: a temporary file beside it, flushed to the disk, renamed over the
// old one, so a crash leaves the old state or the new one. Empty text on success.
std::string write_state(const std::string& path, const SavedState& state);

}  // namespace sim
