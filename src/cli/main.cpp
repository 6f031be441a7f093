// quorvel-cli: the Quorvel client for scripts. The plain core does the work; the desktop's
// password store comes from a module loaded when a command asks it (cli/keyring.h), so that a
// script's call starts as quickly as curl's.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/language.h"
#include "cli/output.h"
#include "cli/session.h"
#include "settings/extended_settings.h"
#include "settings/settings_file.h"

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

// The value of a global option taking one, wherever it stands before "--".
std::optional<std::string> option_value(const std::vector<std::string>& arguments, const std::string& name) {
    std::optional<std::string> value;
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--" + name && i + 1 < arguments.size())
            value = arguments[++i];
        else if (arguments[i].rfind("--" + name + "=", 0) == 0)
            value = arguments[i].substr(name.size() + 3);
    }
    return value;
}

// Decided before the line is read, so that its errors are told in the language too.
std::optional<Language> decide_language(const std::vector<std::string>& arguments) {
    const auto named = option_value(arguments, "language");
    if (named)
        if (const auto language = language_named(*named)) return language;
    const auto path = option_value(arguments, "settings");
    use_language(chosen_language(load_extended_settings(path ? SettingsFile(*path) : SettingsFile()).language));
    if (named) return std::nullopt;
    return current_language();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::optional<Language> language = decide_language(arguments);
    if (!language) {
        std::fprintf(stderr, "quorvel-cli: %s\n", say(ui_text("cli", "--language 只接受 zh 或 en")).c_str());
        return static_cast<int>(ExitStatus::usage);
    }
    use_language(*language);
    const Parsed parsed = parse_command_line(arguments);
    const Invocation& invocation = parsed.invocation;
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quorvel-cli: %s\n%s\n", parsed.error.c_str(),
                     say(ui_text("cli", "请看 'quorvel-cli --help'。")).c_str());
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
