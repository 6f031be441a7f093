// The project catalogue: parsing the service's catalogue answer into the session's
// project table, the search keyword rule and the send-SMS rule.
#pragma once

#include <cstdint>
#include <string>

#include "session/session_state.h"

namespace quorvel::catalogue {

// Each match is one project: name, id, unit price.
extern const char* const kPattern;

// Stores the answer as the session's catalogue text and parses it with the shared matcher.
// With n >= 1 projects the table is resized to exactly n rows and filled in answer order;
// with none it keeps what it held. Returns n.
std::int32_t apply_answer(SessionState& session, std::string answer);

// The refusal for a search keyword (GBK bytes), or the empty text when it may be searched:
// empty -> "请输入关键字!", more than 6 bytes -> "关键字越短越好!". GBK result.
std::string keyword_refusal(const std::string& keyword);

// A send-SMS project's name contains "发短信".
bool is_send_sms_project(const std::string& name);

}  // namespace quorvel::catalogue
