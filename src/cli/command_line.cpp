#include "cli/command_line.h"

#include <algorithm>
#include <utility>

namespace quorvel::cli {
namespace {

struct OptionSpec {
    OptionSpec(std::string n, std::string v, std::string h, bool r = false)
        : name(std::move(n)), value_name(std::move(v)), help(std::move(h)), required(r) {}
    std::string name;
    std::string value_name;  // empty: a switch
    std::string help;
    bool required;
};

struct CommandSpec {
    CommandSpec(std::string n, std::string syn, std::string sum, std::string desc, std::vector<OptionSpec> opts,
                std::string operand_name = {}, int min = 0, int max = 0)
        : name(std::move(n)),
          synopsis(std::move(syn)),
          summary(std::move(sum)),
          description(std::move(desc)),
          options(std::move(opts)),
          operand(std::move(operand_name)),
          min_operands(min),
          max_operands(max) {}
    std::string name;
    std::string synopsis;  // after "quorvel-cli NAME"
    std::string summary;
    std::string description;
    std::vector<OptionSpec> options;
    std::string operand;  // e.g. "NUMBER"; empty: none
    int min_operands;
    int max_operands;  // -1: any number
};

const OptionSpec kProject{"project", "ID", "the project's id (as `projects` lists it)"};
const OptionSpec kProjectOfNumber{"project", "ID",
                                  "the project of the number(s); needed only for a number the history does not know"};
const OptionSpec kRegion{"region", "R", "a region, e.g. 上海 (default 全国, the whole country)"};
const OptionSpec kOperator{"operator", "O", "移动号, 联通号 or 电信号 (default 全部号, any operator)"};
const OptionSpec kTimeout{"timeout", "SECONDS",
                          "how long to wait for each code (default: the settings' 持续验证码时间, in minutes)"};
const OptionSpec kCodeOnly{"code-only", "",
                           "print the code alone (one NUMBER); nothing, and status 5, when no code came"};
const OptionSpec kSince{"since", "DATE", "only numbers rented from DATE on (YYYY-MM-DD or \"YYYY-MM-DD HH:MM\")"};

const std::vector<CommandSpec>& specs() {
    static const std::vector<CommandSpec> table{
        {"login",
         "[--user NAME] [--password-stdin]",
         "check the account and keep its password in the password store",
         "Logs in to the service. On success the password is kept in the desktop's password store\n"
         "(the same entry the desktop client uses, so either one logs in after the other) and the\n"
         "user name in the settings file. Without --password-stdin the password is asked for on the\n"
         "terminal.",
         {}},
        {"logout",
         "",
         "forget the password kept in the password store",
         "Removes the password of the account from the password store. The user name stays in the\n"
         "settings file.",
         {}},
        {"balance", "", "account, balance, points and the most numbers allowed", "", {}},
        {"projects",
         "[--search TEXT]",
         "the project catalogue: id, name, price",
         "Lists the projects of the service; --search lists those whose name holds TEXT (at most\n"
         "6 bytes in GBK: 3 Chinese characters or 6 letters).",
         {{"search", "TEXT", "only projects whose name holds TEXT"}}},
        {"price",
         "--project ID [--region R] [--operator O]",
         "the price of a project for a region and an operator",
         "",
         {{"project", "ID", "the project's id", true}, kRegion, kOperator}},
        {"rent",
         "--project ID [--count N] [--region R] [--operator O] [--wait [--timeout SECONDS]]",
         "rent numbers of a project; --wait waits for their codes",
         "Rents N numbers (one a second, as the desktop client does) and records each in the history.\n"
         "Each number is printed as soon as it is rented. With --wait the codes are asked for at the\n"
         "settings' interval and pace, and each code is printed as a line \"NUMBER  CODE\" the moment\n"
         "it arrives. Numbers still waiting when the time is out or Ctrl-C is pressed stay in the\n"
         "history; the desktop client brings them back at its next login.",
         {{"project", "ID", "the project's id", true},
          {"count", "N", "how many numbers (default 1)"},
          kRegion,
          kOperator,
          {"wait", "", "wait for the codes"},
          kTimeout}},
        {"wait",
         "NUMBER... [--timeout SECONDS] [--code-only]",
         "wait for the codes of rented numbers",
         "Asks for the codes of the numbers at the settings' interval and pace and prints each as a\n"
         "line \"NUMBER  CODE\" the moment it arrives. A message in which no code is found is no code:\n"
         "stderr says so and the status is 5. A number the service released ends its wait at once\n"
         "(status 7); an expired login ends the whole wait at once (status 3), as does a service that\n"
         "failed three polls in a row or every poll of the wait (status 4).",
         {kTimeout, kProjectOfNumber, kCodeOnly},
         "NUMBER",
         1,
         -1},
        {"code",
         "NUMBER [--code-only]",
         "ask once for the code of a rented number",
         "",
         {kProjectOfNumber, kCodeOnly},
         "NUMBER",
         1,
         1},
        {"blacklist", "NUMBER...", "put rented numbers on the blacklist", "", {kProjectOfNumber}, "NUMBER", 1, -1},
        {"send",
         "NUMBER --text TEXT",
         "send an SMS from a rented number (a 发短信 project)",
         "",
         {{"text", "TEXT", "the message", true}, kProjectOfNumber},
         "NUMBER",
         1,
         1},
        {"history",
         "[--since DATE] [--project ID] [--state S] [--csv]",
         "the numbers rented before, newest first",
         "Lists the history of rented numbers that the desktop client and quorvel-cli keep.",
         {kSince,
          kProject,
          {"state", "S", "waiting, received, no_code, blacklisted, sms_sent or released"},
          {"csv", "", "as CSV (UTF-8, RFC 4180), as the history window exports it"}}},
        {"stats",
         "[--since DATE] [--project ID]",
         "per project: numbers rented, codes received, time to a code",
         "",
         {kSince, kProject}},
    };
    return table;
}

const CommandSpec* find_spec(const std::string& name) {
    for (const CommandSpec& spec : specs())
        if (spec.name == name) return &spec;
    return nullptr;
}

const OptionSpec* find_option(const CommandSpec& spec, const std::string& name) {
    for (const OptionSpec& option : spec.options)
        if (option.name == name) return &option;
    return nullptr;
}

std::string option_lines(const std::vector<OptionSpec>& options) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t width = 0;
    for (const OptionSpec& o : options) {
        std::string left = "--" + o.name + (o.value_name.empty() ? "" : " " + o.value_name);
        width = std::max(width, left.size());
        lines.emplace_back(std::move(left), o.help);
    }
    std::string out;
    for (const auto& [left, help] : lines) out += "  " + left + std::string(width - left.size() + 2, ' ') + help + "\n";
    return out;
}

const std::vector<OptionSpec>& global_options() {
    static const std::vector<OptionSpec> options{
        {"json", "", "results as JSON, one object per line"},
        {"settings", "FILE", "use FILE as the settings file (its history lies beside it)"},
        {"user", "NAME", "the account (default: the last one logged in)"},
        {"password-stdin", "", "read the password from the first line of stdin, not the store"},
        {"quiet", "", "no progress and no notes on stderr (-q)"},
        {"help", "", "this help; of a command: quorvel-cli COMMAND --help (-h)"},
        {"version", "", "the version (-V)"},
    };
    return options;
}

constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0    done\n"
    "  1    the service refused (its message on stderr), or a local file failed\n"
    "  2    a wrong command line\n"
    "  3    not logged in, a wrong password, or no password in the store\n"
    "  4    the service could not be reached, or failed (the reason on stderr)\n"
    "  5    no code within the time, or a message without a code\n"
    "  6    some of several numbers were rented or blacklisted, the others not\n"
    "  7    the number was released, or the service does not know it\n"
    "  130  interrupted (Ctrl-C); every rented number is in the history\n"
    "Of several numbers, the status is the worst that happened to any (130, 3, 4, 1, 7, 5);\n"
    "each number's line says its own.\n";

bool is_global_switch(const std::string& arg, Invocation& inv) {
    bool* flag = nullptr;
    if (arg == "--json") flag = &inv.json;
    if (arg == "-q" || arg == "--quiet") flag = &inv.quiet;
    if (arg == "-h" || arg == "--help") flag = &inv.help;
    if (arg == "-V" || arg == "--version") flag = &inv.version;
    if (arg == "--password-stdin") flag = &inv.password_stdin;
    if (flag) *flag = true;
    return flag != nullptr;
}

}  // namespace

std::string Invocation::value(const std::string& option, const std::string& fallback) const {
    const auto it = options.find(option);
    return it == options.end() ? fallback : it->second;
}

Parsed parse_command_line(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Invocation& inv = parsed.invocation;
    const CommandSpec* spec = nullptr;
    bool only_operands = false;
    auto fail = [&](std::string error) {
        if (parsed.error.empty()) parsed.error = std::move(error);
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool option = !only_operands && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            if (inv.command.empty()) {
                inv.command = arg;
                spec = find_spec(arg);
                if (arg == "help") {
                    inv.help = true;
                    inv.command.clear();
                    if (i + 1 < arguments.size()) inv.command = arguments[++i];
                    spec = find_spec(inv.command);
                }
                if (!spec && !inv.command.empty()) fail("unknown command '" + inv.command + "'");
            } else {
                inv.operands.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            only_operands = true;
            continue;
        }
        if (is_global_switch(arg, inv)) continue;

        // --name VALUE or --name=VALUE
        std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const bool global_value = name == "settings" || name == "user";
        const OptionSpec* o = spec ? find_option(*spec, name) : nullptr;
        if (!global_value && !o) {
            fail(spec ? "unknown option '" + arg + "' for " + spec->name : "unknown option '" + arg + "'");
            continue;
        }
        const bool takes_value = global_value || !o->value_name.empty();
        if (takes_value && !value) {
            if (i + 1 >= arguments.size()) {
                fail("option --" + name + " needs a value");
                continue;
            }
            value = arguments[++i];
        }
        if (!takes_value && value) {
            fail("option --" + name + " takes no value");
            continue;
        }
        if (name == "settings")
            inv.settings_path = *value;
        else if (name == "user")
            inv.user = *value;
        else
            inv.options[name] = value.value_or(std::string());
    }
    if (!parsed.error.empty() || inv.help || inv.version) return parsed;
    if (!spec) {
        fail("no command given");
        return parsed;
    }
    for (const OptionSpec& o : spec->options)
        if (o.required && !inv.has(o.name)) fail(spec->name + " needs --" + o.name + " " + o.value_name);
    const int count = static_cast<int>(inv.operands.size());
    if (count < spec->min_operands) fail(spec->name + " needs " + spec->operand);
    if (spec->max_operands >= 0 && count > spec->max_operands)
        fail(spec->max_operands == 0 ? spec->name + " takes no " + (spec->operand.empty() ? "operand" : spec->operand)
                                     : spec->name + " takes one " + spec->operand);
    return parsed;
}

std::string help_text(const std::string& command) {
    if (command.empty()) {
        std::string out =
            "Usage: quorvel-cli [OPTIONS] COMMAND [ARGS]\n\n"
            "The Quorvel SMS verification-code client for scripts. It shares the settings file, the\n"
            "password store entry and the history of rented numbers with the desktop client quorvel.\n\n"
            "Commands:\n";
        for (const CommandSpec& spec : specs())
            out += "  " + spec.name + std::string(12 - spec.name.size(), ' ') + spec.summary + "\n";
        return out + "\nOptions (with any command):\n" + option_lines(global_options()) + "\n" + kExitStatus;
    }
    const CommandSpec* spec = find_spec(command);
    if (!spec) return {};
    std::string out = "Usage: quorvel-cli " + spec->name + (spec->synopsis.empty() ? "" : " " + spec->synopsis) +
                      "\n\n" + (spec->description.empty() ? spec->summary + ".\n" : spec->description + "\n");
    if (!spec->options.empty()) out += "\nOptions:\n" + option_lines(spec->options);
    return out +
           "\nOptions of every command: --json, --settings FILE, --user NAME, --password-stdin, --quiet.\n"
           "See quorvel-cli --help for the exit status.\n";
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const CommandSpec& spec : specs()) names.push_back(spec.name);
    return names;
}

}  // namespace quorvel::cli
