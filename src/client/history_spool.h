// Records the history database could not take (another program held it too long, a full
// disk, a read-only file) kept in a small file beside it until the next program that opens
// the history, the desktop client or quorvel-cli, writes them in. The file is the user's
// alone (0600), never a link nor another user's; whoever appends or writes it in holds a lock
// on it, so no record is written in twice or lost between two programs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "client/history_store.h"

namespace quorvel {

// The spool of the history database at `history_path`.
std::string history_spool_path(const std::string& history_path);

// The most a spool holds: past it a record is refused rather than the disk filled.
inline constexpr std::size_t kMaxSpoolBytes = 1 << 20;

// One record as a line of the spool, and back; false for a line that is not one.
std::string spool_line(const HistoryRecord& record);
bool parse_spool_line(const std::string& line, HistoryRecord& record);

// Adds the record to the spool, on the disk before it returns; false (with the reason) when
// it could not.
bool spool_record(const std::string& spool_path, const HistoryRecord& record, std::string& error);

// Hands every record of the spool, oldest first, to `write_in` (which writes them into the
// history, all or none); once it returns true, the spool is emptied. True when there was
// nothing to do or everything was written in.
bool drain_spool(const std::string& spool_path, const std::function<bool(const std::vector<HistoryRecord>&)>& write_in);

}  // namespace quorvel
