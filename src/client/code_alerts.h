// What the person is told when codes arrive: the texts of the desktop notification and which
// arrivals share one. Codes that arrive within a second of the first of a group join its
// notification (it is replaced by one that lists them all), so a burst of codes is one
// notification and one sound, while a lone code is told at once. Texts are GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/number_rows.h"
#include "session/session_state.h"
#include "text/shown_text.h"

namespace quorvel {

// The title of a row's notification: the project's name in the catalogue, else its id.
std::string project_title(const ProjectTable& projects, const std::string& project_id);

struct ArrivedCode {
    RowId row = 0;
    std::string project;       // the project's name, else its id
    std::string number;        // 手机号
    std::string code;          // as a click on the row shows it; empty: the SMS holds none
    std::string copy_text;     // what a click would leave on the clipboard; empty: nothing
    bool copies_code = false;  // copy_text holds the code (自动复制验证码), not the number alone
    std::string sms{};         // the message, told when it holds no code
};

struct CodeNotice {
    std::uint64_t group = 0;  // 1, 2, ...; a notice of the same group replaces the one before
    bool first = false;       // the group's first code: a new notification, and the sound
    std::size_t codes = 0;    // codes in the group so far
    ShownText title;
    ShownText body;                  // one line per code (or per SMS without one, with its message)
    std::string copy_text;           // what "复制" copies: the codes' copy texts, one a line; empty: no action
    std::vector<RowId> copied_rows;  // the rows whose codes "复制" copies: seen once it is chosen
};

class CodeAlerts {
public:
    static constexpr std::int64_t kGroupWindowMs = 1000;
    // Lines the body lists before it only counts the rest.
    static constexpr std::size_t kMaxListed = 8;
    // The longest code shown in a line (bytes); a whole SMS is cut there.
    static constexpr std::size_t kMaxCodeBytes = 120;
    // The longest title, and project name in a line (bytes): the names are the service's.
    static constexpr std::size_t kMaxTitleBytes = 120;

    // The notice for a code that arrived at `now_ms` (a monotonic clock).
    CodeNotice add(ArrivedCode code, std::int64_t now_ms);

private:
    CodeNotice notice(bool first) const;

    std::uint64_t group_ = 0;
    std::int64_t group_start_ms_ = 0;
    std::vector<ArrivedCode> codes_;  // of the current group
};

}  // namespace quorvel
