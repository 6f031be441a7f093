// The commands of quorvel-cli, one function each; each tells the person what went wrong and
// returns the exit status.
#pragma once

#include <string>
#include <variant>

#include "cli/exit_status.h"
#include "cli/session.h"

namespace quorvel::cli {

// ---- shared by the commands

// A project of the service's catalogue (GBK texts).
struct ProjectInfo {
    std::string id;
    std::string name;
    std::string price;
    bool send_sms = false;
};
// Project `id` (GBK) as the catalogue has it now; the exit status once the person was told why not.
std::variant<ProjectInfo, ExitStatus> find_project(Session& session, const Credentials& credentials,
                                                   const std::string& id);

// The region and operator of --region and --operator (GBK): "全国" and "全部号" when not given;
// nothing once the person was told that the choice is not one of the service's.
struct Area {
    std::string region;
    std::string operator_name;
    bool chosen = false;  // either was given: the number request asks for them
};
std::optional<Area> area_of(Session& session);

// ---- the commands

ExitStatus run_login(Session& session);
ExitStatus run_logout(Session& session);
ExitStatus run_balance(Session& session);
ExitStatus run_projects(Session& session);
ExitStatus run_price(Session& session);
ExitStatus run_rent(Session& session);
ExitStatus run_wait(Session& session);
ExitStatus run_code(Session& session);
ExitStatus run_blacklist(Session& session);
ExitStatus run_send(Session& session);
ExitStatus run_history(Session& session);
ExitStatus run_stats(Session& session);

}  // namespace quorvel::cli
