// Ctrl-C and SIGTERM. The first one asks quorvel-cli to end cleanly: a wait stops, a number
// whose request is on its way still gets its row, and the history is written. A second one
// ends the program at once, as the default action does.
#pragma once

#include <atomic>
#include <chrono>

namespace quorvel::cli {

void install_interrupt_handlers();
// Set once the first signal came; also the stop flag of exchanges that may be cut short.
const std::atomic<bool>& interrupt_flag();
inline bool interrupted() { return interrupt_flag().load(); }
// Sleeps `duration`, less when interrupted meanwhile; false when interrupted.
bool sleep_unless_interrupted(std::chrono::milliseconds duration);

}  // namespace quorvel::cli
