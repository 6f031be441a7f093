#include "client/code_alerts.h"

#include <algorithm>

#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

namespace {

// One line of the body: line breaks and tabs become blanks, a long text is cut.
std::string one_line(const std::string& text, std::size_t max_bytes) {
    std::string line = text;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    line = trim(line);
    if (line.size() <= max_bytes) return line;
    return cut_text(line, max_bytes) + "...";
}

}  // namespace

std::string project_title(const ProjectTable& projects, const std::string& project_id) {
    if (project_id.empty()) return {};
    for (std::size_t i = 0; i < projects.size(); ++i)
        if (projects.id(i) == project_id && !projects.name(i).empty()) return std::string(projects.name(i));
    return project_id;
}

CodeNotice CodeAlerts::add(ArrivedCode code, std::int64_t now_ms) {
    const bool first = codes_.empty() || now_ms - group_start_ms_ >= kGroupWindowMs || now_ms < group_start_ms_;
    if (first) {
        ++group_;
        group_start_ms_ = now_ms;
        codes_.clear();
    }
    codes_.push_back(std::move(code));
    return notice(first);
}

CodeNotice CodeAlerts::notice(bool first) const {
    CodeNotice n;
    n.group = group_;
    n.first = first;
    n.codes = codes_.size();

    std::vector<std::string> projects;
    for (const ArrivedCode& c : codes_)
        if (std::find(projects.begin(), projects.end(), c.project) == projects.end()) projects.push_back(c.project);
    std::string title;
    for (const std::string& p : projects) {
        if (p.empty()) continue;
        if (!title.empty()) title += "、"_gbk;
        title += p;
        if (title.size() > kMaxTitleBytes) break;
    }
    n.title = title.empty() ? ui_text("core", "收到验证码") : ShownText(one_line(title, kMaxTitleBytes));
    const bool mixed = projects.size() > 1;

    ShownText lines;
    std::size_t listed = 0;
    for (const ArrivedCode& c : codes_) {
        if (listed == kMaxListed) break;
        std::string who = mixed && !c.project.empty() ? one_line(c.project, kMaxTitleBytes) + " " : std::string();
        who += c.number;
        // An SMS in which no code was found is told so, with its message: never a guess.
        const ShownText line = c.code.empty() ? ui_text("core", "%1  收到短信,没有找到验证码: %2")
                                                    .arg(ShownText(who))
                                                    .arg(ShownText(one_line(c.sms, kMaxCodeBytes)))
                                              : ShownText(who + "  " + one_line(c.code, kMaxCodeBytes));
        lines = listed == 0 ? line : ui_text("core", "%1\n%2").arg(lines).arg(line);
        ++listed;
    }
    n.body = lines;
    if (codes_.size() > listed)
        n.body =
            ui_text("core", "%1\n另有%2个验证码").arg(lines).arg(static_cast<std::int64_t>(codes_.size() - listed));

    for (const ArrivedCode& c : codes_) {
        if (c.copy_text.empty()) continue;
        if (c.copies_code) n.copied_rows.push_back(c.row);
        if (!n.copy_text.empty()) n.copy_text += "\n";
        n.copy_text += c.copy_text;
    }
    return n;
}

}  // namespace quorvel
