// history, stats: the history database the desktop client and quorvel-cli write.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cli/commands.h"
#include "cli/language.h"
#include "client/history_store.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

// The names scripts give the states, in the order of HistoryState.
constexpr std::array<const char*, kHistoryStateCount> kStateNames{"waiting",     "received", "no_code",
                                                                  "blacklisted", "sms_sent", "released"};

// Rounds down to whole seconds, also before 1970, where integer division would round towards zero:
// -1500 ms gives -1 - 1 = -2 seconds, while -1000 ms has no remainder and stays -1.
std::tm local_parts(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    return parts;
}

// Local time without an offset, for people: the table uses it, and the CSV export gets it as its
// formatter. JSON uses iso_time instead.
std::string time_text(std::int64_t ms) {
    const std::tm parts = local_parts(ms);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// ISO 8601 with the local offset ("Z" in UTC), for machines.
std::string iso_time(std::int64_t ms) {
    const std::tm parts = local_parts(ms);
    char text[48];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // tm_gmtoff is in seconds east of UTC, here turned into minutes. The sign is written apart and
    // the digits come from the absolute value: -12600 s is -210 minutes, hence "-03:30". Dividing
    // the negative number directly would put a minus into both parts.
    const long offset = parts.tm_gmtoff / 60;
    if (offset == 0)
        std::snprintf(text + n, sizeof text - n, "Z");
    else
        std::snprintf(text + n, sizeof text - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                      std::labs(offset) % 60);
    return text;
}

// The local time a date "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" names, in
// milliseconds; nothing when the text is none of them or names no such day or time.
std::optional<std::int64_t> local_ms_of(const std::string& text) {
    // '9' stands for a digit.
    static constexpr const char* kForms[] = {"9999-99-99", "9999-99-99 99:99", "9999-99-99 99:99:99"};
    int fields[6] = {0, 0, 0, 0, 0, 0};
    bool matched = false;
    // The three forms differ in length (10, 16 and 19), so at most one is compared character by
    // character. Digits add up in the current field and each separator moves to the next:
    // "2024-03-05 14:30" fills 2024, 3, 5, 14, 30 and leaves the seconds 0. A bare date thus means
    // midnight.
    for (const std::string form : kForms) {
        if (text.size() != form.size()) continue;
        std::fill(std::begin(fields), std::end(fields), 0);
        int field = 0;
        matched = true;
        for (std::size_t i = 0; i < form.size() && matched; ++i) {
            // isdigit is undefined for negative values, which the bytes of UTF-8 text can be as
            // plain char.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (form[i] == '9' && std::isdigit(c))
                fields[field] = fields[field] * 10 + (c - '0');
            else if (form[i] != '9' && text[i] == form[i])
                ++field;
            else
                matched = false;
        }
        if (matched) break;
    }
    if (!matched) return std::nullopt;
    std::tm parts{};
    parts.tm_year = fields[0] - 1900;
    parts.tm_mon = fields[1] - 1;
    parts.tm_mday = fields[2];
    parts.tm_hour = fields[3];
    parts.tm_min = fields[4];
    parts.tm_sec = fields[5];
    // Lets mktime find out whether summer time holds on that date; a fixed 0 would move summer
    // dates by the shift.
    parts.tm_isdst = -1;
    // mktime normalizes its argument in place, so the fields asked for are kept for comparison:
    // "2024-02-30" comes back as 1 March, the month differs and the text is refused. The time of
    // day is checked against its limits instead.
    const std::tm asked = parts;
    const std::time_t seconds = std::mktime(&parts);
    // mktime carries a 30 February into March: such a day is not one.
    if (seconds == -1 || parts.tm_year != asked.tm_year || parts.tm_mon != asked.tm_mon ||
        parts.tm_mday != asked.tm_mday || asked.tm_hour > 23 || asked.tm_min > 59 || asked.tm_sec > 59)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

// For table cells; the JSON output writes null where this shows "-".
std::string seconds_text(const std::optional<double>& seconds) {
    if (!seconds) return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", *seconds);
    return buffer;
}

// The filter of --since, --project and --state; nothing once the person was told what is wrong.
std::optional<HistoryFilter> filter_of(Session& session) {
    const Invocation& inv = session.invocation();
    HistoryFilter filter;
    if (inv.has("since")) {
        const std::optional<std::int64_t> since = local_ms_of(inv.value("since"));
        if (!since) {
            session.out().error(say(ui_text("cli", "--since 需要日期 YYYY-MM-DD 或 \"YYYY-MM-DD HH:MM\"，不是 '%1'"),
                                    {inv.value("since")}));
            return std::nullopt;
        }
        filter.from_ms = *since;
    }
    filter.project_id = utf8_to_gbk_bytes(inv.value("project"));
    if (inv.has("state")) {
        const std::string name = inv.value("state");
        for (int i = 0; i < kHistoryStateCount; ++i)
            if (name == kStateNames[i] || utf8_to_gbk_bytes(name) == history_state_text(static_cast<HistoryState>(i)))
                filter.state = static_cast<HistoryState>(i);
        if (!filter.state) {
            session.out().error(say(
                ui_text("cli", "--state 只能是 waiting、received、no_code、blacklisted、sms_sent、released，不是 '%1'"),
                {name}));
            return std::nullopt;
        }
    }
    return filter;
}

// The filter of the line and the history, opened read-only. The status to end with when there
// is nothing to read: ok when nothing was recorded yet, else after telling the person why.
std::optional<ExitStatus> prepare(Session& session, HistoryStore& store, HistoryFilter& filter) {
    const std::optional<HistoryFilter> asked = filter_of(session);
    if (!asked) return ExitStatus::usage;
    filter = *asked;
    const std::string path = session.history_path();
    if (store.open_existing(path)) return std::nullopt;
    if (path.empty() || ::access(path.c_str(), F_OK) != 0) return ExitStatus::ok;
    session.out().error(say(ui_text("cli", "历史记录文件无法打开: %1"), {path}));
    return ExitStatus::refused;
}

}  // namespace

ExitStatus run_history(Session& session) {
    HistoryStore store;
    HistoryFilter filter;
    const std::optional<ExitStatus> end = prepare(session, store, filter);
    if (end && *end != ExitStatus::ok) return *end;
    Output& out = session.out();
    const bool csv = session.invocation().has("csv");
    if (csv) out.raw(history_csv_header());
    if (end) return *end;

    std::vector<std::vector<std::string>> rows{{say(ui_text("cli", "时间")), say(ui_text("cli", "编号")),
                                                say(ui_text("cli", "项目")), say(ui_text("cli", "手机号")),
                                                say(ui_text("cli", "验证码")), say(ui_text("cli", "状态"))}};
    const bool read = store.for_each(filter, [&](const HistoryRecord& r) {
        if (csv) {
            out.raw(history_csv_line(r, time_text));
        } else if (out.json()) {
            JsonObject o;
            o.text("type", "record")
                .integer("id", r.id)
                .gbk("account", r.account)
                .text("rented_at", iso_time(r.rented_at_ms))
                .gbk("project", r.project_id)
                .gbk("project_name", r.project_name)
                .gbk("region", r.region)
                .gbk("operator", r.operator_name)
                .gbk("number", r.number)
                .gbk("sms", r.sms_text)
                .gbk("code", r.code)
                .text("state", kStateNames[static_cast<std::size_t>(r.state)]);
            if (r.code_ms)
                o.decimal("code_seconds", static_cast<double>(*r.code_ms) / 1000.0, 1);
            else
                o.null("code_seconds");
            o.boolean("in_list", r.in_list);
            out.result({}, o);
        } else {
            rows.push_back({time_text(r.rented_at_ms), gbk_to_utf8(r.project_id), gbk_to_utf8(r.project_name),
                            gbk_to_utf8(r.number), r.code.empty() ? "-" : gbk_to_utf8(r.code),
                            gbk_to_utf8(history_state_text(r.state))});
        }
        return true;
    });
    if (!read) {
        out.error(say(ui_text("cli", "历史记录读取失败: %1"), {store.last_error()}));
        return ExitStatus::refused;
    }
    if (!csv && !out.json() && rows.size() > 1) out.raw(aligned(rows));
    return ExitStatus::ok;
}

ExitStatus run_stats(Session& session) {
    HistoryStore store;
    HistoryFilter filter;
    if (const std::optional<ExitStatus> end = prepare(session, store, filter)) return *end;
    Output& out = session.out();
    std::vector<std::vector<std::string>> rows{{say(ui_text("cli", "编号")), say(ui_text("cli", "项目")),
                                                say(ui_text("cli", "号码数")), say(ui_text("cli", "收到验证码")),
                                                say(ui_text("cli", "成功率")), say(ui_text("cli", "到码中位秒数")),
                                                say(ui_text("cli", "到码90%秒数"))}};
    for (const ProjectStatistics& p : store.statistics(filter)) {
        if (out.json()) {
            JsonObject o;
            o.text("type", "stats")
                .gbk("project", p.project_id)
                .gbk("name", p.project_name)
                .integer("rented", p.rented)
                .integer("received", p.received)
                .decimal("success_rate", p.success_rate, 4);
            for (const auto& [name, value] :
                 {std::pair{"median_seconds", p.median_seconds}, {"p90_seconds", p.p90_seconds}}) {
                if (value)
                    o.decimal(name, *value, 1);
                else
                    o.null(name);
            }
            out.result({}, o);
            continue;
        }
        char rate[16];
        std::snprintf(rate, sizeof rate, "%.1f%%", p.success_rate * 100);
        rows.push_back({gbk_to_utf8(p.project_id), gbk_to_utf8(p.project_name), std::to_string(p.rented),
                        std::to_string(p.received), rate, seconds_text(p.median_seconds), seconds_text(p.p90_seconds)});
    }
    if (!out.json() && rows.size() > 1) out.raw(aligned(rows));
    return ExitStatus::ok;
}

}  // namespace quorvel::cli
