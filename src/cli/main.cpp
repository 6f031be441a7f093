// quorvel-cli: the Quorvel client for scripts. The plain core does the work; the desktop's
// password store comes from a module loaded when a command asks it (cli/keyring.h), so that a
// script's call starts as quickly as curl's.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/session.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "3.9"
#endif

using namespace quorvel;
using namespace quorvel::cli;

namespace {

using Command = ExitStatus (*)(Session&);

Command command_named(const std::string& name) {
    static const std::vector<std::pair<std::string, Command>> commands{
        {"login", run_login},         {"logout", run_logout}, {"balance", run_balance}, {"projects", run_projects},
        {"price", run_price},         {"rent", run_rent},     {"wait", run_wait},       {"code", run_code},
        {"blacklist", run_blacklist}, {"send", run_send},     {"history", run_history}, {"stats", run_stats},
    };
    for (const auto& [n, command] : commands)
        if (n == name) return command;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const Parsed parsed = parse_command_line(arguments);
    const Invocation& invocation = parsed.invocation;
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help'.\n", parsed.error.c_str());
        return static_cast<int>(ExitStatus::usage);
    }
    if (invocation.version) {
        std::printf("quorvel-cli %s\n", QUORVEL_VERSION);
        return 0;
    }
    if (invocation.help) {
        std::fputs(help_text(invocation.command).c_str(), stdout);
        return 0;
    }

    install_interrupt_handlers();

    Output out(invocation.json, invocation.quiet);
    Session session(invocation, out);
    return static_cast<int>(command_named(invocation.command)(session));
}
