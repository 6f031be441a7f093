// projects, price, and the catalogue look-up of the commands that need a project.
#include <algorithm>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/language.h"
#include "client/catalogue.h"
#include "client/filters.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

// The catalogue, or the projects found for `keyword` (GBK), in the session's table.
std::variant<ProjectTable, ExitStatus> load_projects(Session& session, const Credentials& credentials,
                                                     const std::string& keyword) {
    const std::string body =
        keyword.empty() ? endpoints::catalogue_body(credentials) : endpoints::search_body(credentials, keyword);
    ServiceAnswer answer = endpoints::load_catalogue(body, &interrupt_flag());
    if (answer.outcome == Outcome::stopped) return ExitStatus::interrupted;
    if (!answer.reached()) return session.unreachable(answer);
    if (endpoints::login_expired(answer.text)) return session.login_expired(answer);
    catalogue::ParsedCatalogue parsed = catalogue::parse_answer(session.state(), std::move(answer.text));
    if (parsed.count == 0) parsed.projects = ProjectTable();
    return std::move(parsed.projects);
}

// Joins GBK items into one UTF-8 line for an error message. The separator is added only once text
// is non-empty, so A, B, C become "A B C" with no leading space.
std::string choices(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + gbk_to_utf8(item);
    return text;
}

}  // namespace

std::variant<ProjectInfo, ExitStatus> find_project(Session& session, const Credentials& credentials,
                                                   const std::string& id) {
    auto loaded = load_projects(session, credentials, {});
    if (const auto* status = std::get_if<ExitStatus>(&loaded)) return *status;
    const ProjectTable& projects = std::get<ProjectTable>(loaded);
    for (std::size_t i = 0; i < projects.size(); ++i)
        if (projects.id(i) == id)
            return ProjectInfo{id, std::string(projects.name(i)), std::string(projects.price(i)),
                               catalogue::is_send_sms_project(projects.name(i))};
    session.out().error(say(ui_text("cli", "没有这个项目: %1 (quorvel-cli projects 列出全部项目)"), {gbk_to_utf8(id)}));
    return ExitStatus::refused;
}

std::optional<Area> area_of(Session& session) {
    const Invocation& inv = session.invocation();
    Area area{filters::regions().front(), filters::operators().front(), inv.has("region") || inv.has("operator")};
    if (inv.has("region")) area.region = utf8_to_gbk_bytes(inv.value("region"));
    if (inv.has("operator")) area.operator_name = utf8_to_gbk_bytes(inv.value("operator"));
    const auto known = [](const std::vector<std::string>& items, const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    if (!known(filters::regions(), area.region)) {
        session.out().error(
            say(ui_text("cli", "没有这个地区: '%1'；可选: %2"), {inv.value("region"), choices(filters::regions())}));
        return std::nullopt;
    }
    if (!known(filters::operators(), area.operator_name)) {
        session.out().error(say(ui_text("cli", "没有这个服务商: '%1'；可选: %2"),
                                {inv.value("operator"), choices(filters::operators())}));
        return std::nullopt;
    }
    return area;
}

ExitStatus run_projects(Session& session) {
    const std::string keyword = utf8_to_gbk_bytes(session.invocation().value("search"));
    if (session.invocation().has("search")) {
        if (const std::string refusal = catalogue::keyword_refusal(keyword); !refusal.empty()) {
            session.out().error(gbk_to_utf8(refusal));
            return ExitStatus::usage;
        }
    }
    auto signed_in = session.sign_in();
    if (const auto* status = std::get_if<ExitStatus>(&signed_in)) return *status;
    auto loaded = load_projects(session, std::get<Credentials>(signed_in), keyword);
    if (const auto* status = std::get_if<ExitStatus>(&loaded)) return *status;
    const ProjectTable& projects = std::get<ProjectTable>(loaded);

    Output& out = session.out();
    std::vector<std::vector<std::string>> rows{
        {say(ui_text("cli", "编号")), say(ui_text("cli", "项目")), say(ui_text("cli", "单价"))}};
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const std::string id = gbk_to_utf8(projects.id(i));
        const std::string name = gbk_to_utf8(projects.name(i));
        const std::string price = gbk_to_utf8(projects.price(i));
        if (out.json())
            out.result({}, JsonObject()
                               .text("type", "project")
                               .text("id", id)
                               .text("name", name)
                               .text("price", price)
                               .boolean("send_sms", catalogue::is_send_sms_project(projects.name(i))));
        rows.push_back({id, name, price});
    }
    if (!out.json() && projects.size() > 0) out.raw(aligned(rows));
    return ExitStatus::ok;
}

ExitStatus run_price(Session& session) {
    // The area is settled first, because a mistyped region or operator can be told without signing
    // in or loading the catalogue.
    const std::optional<Area> area = area_of(session);
    if (!area) return ExitStatus::usage;
    auto signed_in = session.sign_in();
    if (const auto* status = std::get_if<ExitStatus>(&signed_in)) return *status;
    auto found = find_project(session, std::get<Credentials>(signed_in),
                              utf8_to_gbk_bytes(session.invocation().value("project")));
    if (const auto* status = std::get_if<ExitStatus>(&found)) return *status;
    const ProjectInfo& project = std::get<ProjectInfo>(found);

    // The catalogue's price is turned into the one shown for this region and operator. All three
    // inputs are GBK, so the conversion to UTF-8 comes last.
    const std::string price = gbk_to_utf8(filters::shown_price(project.price, area->region, area->operator_name));
    const std::string id = gbk_to_utf8(project.id);
    const std::string name = gbk_to_utf8(project.name);
    const std::string region = gbk_to_utf8(area->region);
    const std::string op = gbk_to_utf8(area->operator_name);
    session.out().result(joined({id, name, region, op, price}), JsonObject()
                                                                    .text("type", "price")
                                                                    .text("project", id)
                                                                    .text("name", name)
                                                                    .text("region", region)
                                                                    .text("operator", op)
                                                                    .text("price", price));
    return ExitStatus::ok;
}

}  // namespace quorvel::cli
