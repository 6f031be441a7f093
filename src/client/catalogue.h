// The project catalogue: parsing the service's catalogue answer into the session's
// project table, the search keyword rule and the send-SMS rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/session_state.h"
#include "text/shown_text.h"

namespace quorvel {
struct ServiceAnswer;
}

namespace quorvel::catalogue {

// Each match is one project: name, id, unit price.
extern const char* const kPattern;

// A catalogue answer parsed off the window thread.
// The answer's text is not kept: the table holds all that is read from it.
struct ParsedCatalogue {
    ProjectTable projects;  // exactly `count` rows in answer order
    std::int32_t count = 0;
};

// Parses an answer with the session's matcher, which it holds for the time (catalogue loads
// may overlap); safe on any thread. An answer larger than `piece_bytes` is matched in pieces of
// about that size, cut after line feeds, with the same result. An answer much larger than
// usual leaves the matcher with no buffers of its size.
inline constexpr std::size_t kPieceBytes = 1024 * 1024;
ParsedCatalogue parse_answer(SessionState& session, std::string answer, std::size_t piece_bytes = kPieceBytes);
// What storing an answer did: n, and what the answer replaced (the previous table when
// n >= 1, else an empty one), for the caller to release where it likes.
struct Stored {
    std::int32_t count = 0;
    ProjectTable old_projects;
};
// Stores the parsed answer in the session (window thread): with n >= 1 projects the table
// becomes exactly those n rows, with none it keeps what it held.
Stored store(SessionState& session, ParsedCatalogue parsed);
// Both steps at once.
std::int32_t apply_answer(SessionState& session, std::string answer);

// The loads of the catalogue and what each says when it ends.
enum class Load { creation, refresh, search };
// Nothing at creation; for refresh and search "刷新成功"/"搜索成功" when the service answered,
// else why it could not be reached (the catalogue shown stays as it was). GBK. The answer's
// text is not looked at.
ShownText load_message(Load load, const ServiceAnswer& answer);

// The refusal for a search keyword (GBK bytes), or the empty text when it may be searched:
// empty -> "请输入关键字!", more than 6 bytes -> "关键字越短越好!". GBK result.
ShownText keyword_refusal(const std::string& keyword);

// A send-SMS project's name contains "发短信".
bool is_send_sms_project(std::string_view name);

}  // namespace quorvel::catalogue
