#include "client/catalogue.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "http/endpoints.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel::catalogue {

// The service writes a blank after the colons of "project" and "jine" but none after "pid".
const char* const kPattern = R"re("project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)")re";

namespace {
// Answers up to this size keep the matcher's buffers for the next load; a larger one (a
// runaway catalogue) gives them back.
constexpr std::size_t kUsualAnswerBytes = 4 * 1024 * 1024;

// A large answer is matched piece by piece, so that the matcher's copy of its subject and the
// subject's decoded form stay piece-sized rather than several times the answer's size. No
// match spans a line feed (the pattern holds none, its dot excludes it, and the converter never
// pairs it with the byte before it), so pieces cut just after line feeds give exactly the
// matches of the whole text. The piece that starts at `from` ends just past the first line
// feed at least `piece` bytes on, or at the end of the text.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t piece) {
    if (piece >= text.size() - from) return text.size();
    const std::size_t feed = text.find('\n', from + piece - 1);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}
}  // namespace

ParsedCatalogue parse_answer(SessionState& session, std::string answer, std::size_t piece_bytes) {
    ParsedCatalogue parsed;
    const std::string_view text = answer;
    ProjectTable& table = parsed.projects;
    std::lock_guard lock(session.matcher_mutex);
    RegexMatcher& matcher = session.matcher;
    const std::size_t piece = std::max<std::size_t>(piece_bytes, 1);
    std::size_t from = 0;
    do {  // an empty answer is matched too, and finds nothing
        const std::size_t to = piece_end(text, from, piece);
        matcher.execute(kPattern, text.substr(from, to - from));
        const std::int32_t found = matcher.match_count();
        for (std::int32_t i = 1; i <= found; ++i)
            table.append(matcher.submatch_text(i, 1), matcher.submatch_text(i, 2), matcher.submatch_text(i, 3));
        if (from == 0 && to < text.size() && found > 0) {
            // The rest of a large answer is most likely like its first piece: room for all of
            // it at once, rather than growing by doubling (which for a moment holds the table
            // up to three times over).
            const double rest = static_cast<double>(text.size() - to) / static_cast<double>(to) * 1.05;
            table.reserve(static_cast<std::size_t>(static_cast<double>(table.size()) * rest),
                          static_cast<std::size_t>(static_cast<double>(table.text_size()) * rest));
        }
        from = to;
    } while (from < text.size());
    table.shrink_to_fit();
    parsed.count = static_cast<std::int32_t>(table.size());
    if (text.size() > kUsualAnswerBytes) matcher = RegexMatcher();
    return parsed;
}

Stored store(SessionState& session, ParsedCatalogue parsed) {
    Stored stored;
    stored.count = parsed.count;
    if (parsed.count > 0) stored.old_projects = std::exchange(session.projects, std::move(parsed.projects));
    return stored;
}

std::int32_t apply_answer(SessionState& session, std::string answer) {
    return store(session, parse_answer(session, std::move(answer))).count;
}

ShownText load_message(Load load, const ServiceAnswer& answer) {
    const bool reached = answer.reached();
    switch (load) {
    case Load::creation: return {};
    case Load::refresh:
        return reached ? ui_text("core", "刷新成功")
                       : ui_text("core", "刷新失败: %1").arg(endpoints::failure_text(answer));
    case Load::search:
        return reached ? ui_text("core", "搜索成功")
                       : ui_text("core", "搜索失败: %1").arg(endpoints::failure_text(answer));
    }
    return {};
}

ShownText keyword_refusal(const std::string& keyword) {
    if (keyword.empty()) return ui_text("core", "请输入关键字!");
    if (keyword.size() > 6) return ui_text("core", "关键字越短越好!");
    return {};
}

bool is_send_sms_project(std::string_view name) {
    static const std::string marker = "发短信"_gbk;
    return contains_text(name, marker);
}

}  // namespace quorvel::catalogue
