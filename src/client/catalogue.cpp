#include "client/catalogue.h"

#include "text/charset.h"
#include "text/text.h"

namespace quorvel::catalogue {

// The service writes a blank after the colons of "project" and "jine" but none after "pid".
const char* const kPattern = R"re("project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)")re";

std::int32_t apply_answer(SessionState& session, std::string answer) {
    session.catalogue_text = std::move(answer);
    RegexMatcher& matcher = session.matcher;
    matcher.execute(kPattern, session.catalogue_text);
    const std::int32_t n = matcher.match_count();
    if (n <= 0) return 0;

    ProjectTable& table = session.projects;
    table.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        table.row_numbers[at] = i;
        table.names[at] = matcher.submatch_text(i, 1);
        table.ids[at] = matcher.submatch_text(i, 2);
        table.prices[at] = matcher.submatch_text(i, 3);
    }
    return n;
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
