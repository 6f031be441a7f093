// The history of rented numbers as quorvel-cli uses it: the same database and recorder as
// the desktop client, and what the history knows of the numbers a command names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/session.h"
#include "client/history_recorder.h"

namespace quorvel::cli {

// The recorder on the history database, opened as the desktop client opens it (records older
// than the settings' retention go); what goes wrong with the file is told on stderr.
std::unique_ptr<HistoryRecorder> open_recorder(Session& session);

// A number a command names, with what the history knows of it (GBK texts).
struct KnownNumber {
    std::string number;
    std::string project_id;
    std::optional<std::int64_t> record;        // the newest record of this account with the number
    std::optional<std::int64_t> rented_at_ms;  // of that record
};

// The numbers of the command line (GBK); nothing once the person was told of one that is none.
std::optional<std::vector<std::string>> number_operands(Session& session);
// Each number with its project: the one of --project, else the history's. Nothing once the
// person was told of a number whose project is unknown.
std::optional<std::vector<KnownNumber>> known_numbers(Session& session, const std::string& account,
                                                      const std::vector<std::string>& numbers);

// What a command on rented numbers starts from: the numbers of its line, the login, the
// history (when asked for) and each number with its project.
struct NumberWork {
    Credentials credentials;
    std::unique_ptr<HistoryRecorder> recorder;  // null unless asked for
    std::vector<KnownNumber> numbers;
};
// The exit status instead once the person was told why not.
std::variant<NumberWork, ExitStatus> start_number_work(Session& session, bool record);

// Something that happens to a number the history may know: a fresh row id following its
// record, or 0 when there is no record (nothing is written then).
RowId follow_record(HistoryRecorder* recorder, const KnownNumber& number);

}  // namespace quorvel::cli
