#include "client/catalogue.h"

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
}  // namespace

ParsedCatalogue parse_answer(SessionState& session, std::string answer) {
    ParsedCatalogue parsed;
    parsed.text = std::move(answer);
    std::lock_guard lock(session.matcher_mutex);
    RegexMatcher& matcher = session.matcher;
    matcher.execute(kPattern, parsed.text);
    const std::int32_t n = matcher.match_count();
    if (n > 0) {
        ProjectTable& table = parsed.projects;
        table.resize(static_cast<std::size_t>(n));
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - 1);
            table.row_numbers[at] = i;
            table.names[at] = matcher.submatch_text(i, 1);
            table.ids[at] = matcher.submatch_text(i, 2);
            table.prices[at] = matcher.submatch_text(i, 3);
        }
        parsed.count = n;
    }
    if (parsed.text.size() > kUsualAnswerBytes) matcher = RegexMatcher();
    return parsed;
}

std::int32_t store(SessionState& session, ParsedCatalogue parsed) {
    session.catalogue_text = std::move(parsed.text);
    if (parsed.count > 0) session.projects = std::move(parsed.projects);
    return parsed.count;
}

std::int32_t apply_answer(SessionState& session, std::string answer) {
    return store(session, parse_answer(session, std::move(answer)));
}

std::string load_message(Load load, const ServiceAnswer& answer) {
    const bool reached = answer.reached();
    switch (load) {
    case Load::creation: return {};
    case Load::refresh: return reached ? "刷新成功"_gbk : "刷新失败: "_gbk + endpoints::failure_text(answer);
    case Load::search: return reached ? "搜索成功"_gbk : "搜索失败: "_gbk + endpoints::failure_text(answer);
    }
    return {};
}

std::string keyword_refusal(const std::string& keyword) {
    if (keyword.empty()) return "请输入关键字!"_gbk;
    if (keyword.size() > 6) return "关键字越短越好!"_gbk;
    return {};
}

bool is_send_sms_project(const std::string& name) {
    static const std::string marker = "发短信"_gbk;
    return contains_text(name, marker);
}

}  // namespace quorvel::catalogue
