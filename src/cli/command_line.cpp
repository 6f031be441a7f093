#include "cli/command_line.h"
#include "cli/language.h"

#include <algorithm>
#include <utility>

namespace quorvel::cli {
namespace {

// An option as both parser and help see it. The value's name does two jobs: the help shows it, and
// the parser reads an empty one as "takes no value", so a new option that needs a value must name
// it here.
struct OptionSpec {
    OptionSpec(std::string n, std::string v, std::string h, bool r = false)
        : name(std::move(n)), value_name(std::move(v)), help(std::move(h)), required(r) {}
    std::string name;
    std::string value_name;  // empty: a switch
    std::string help;
    // Checked after the whole line is read, and not at all when help or the version was asked for.
    bool required;
};

// One command: what the help says of it and what the parser accepts. The synopsis is written by
// hand and not built from the options, so a change to the options needs the same change there. The
// defaults of the last three parameters describe a command without operands.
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

// The texts of the help are made at their first use, once the language is chosen.

OptionSpec project_option() { return {"project", "ID", say(ui_text("cli", "项目编号(即 projects 列出的编号)"))}; }
OptionSpec project_of_number_option() {
    return {"project", "ID", say(ui_text("cli", "号码的项目;只有历史记录里没有的号码才需要"))};
}
OptionSpec region_option() { return {"region", "R", say(ui_text("cli", "地区,例如 上海(默认 全国)"))}; }
OptionSpec operator_option() { return {"operator", "O", say(ui_text("cli", "移动号、联通号或电信号(默认 全部号)"))}; }
OptionSpec timeout_option() {
    return {"timeout", "SECONDS", say(ui_text("cli", "每个验证码最多等多久(默认:设置中的持续验证码时间,单位分钟)"))};
}
OptionSpec code_only_option() {
    return {"code-only", "", say(ui_text("cli", "只输出验证码(一个 NUMBER);没有收到验证码时什么也不输出,状态为 5"))};
}
OptionSpec since_option() {
    return {"since", "DATE", say(ui_text("cli", "只列出从 DATE 起租的号码(YYYY-MM-DD 或 \"YYYY-MM-DD HH:MM\")"))};
}

const std::vector<CommandSpec>& specs() {
    static const std::vector<CommandSpec> table{
        {"login",
         "[--user NAME] [--password-stdin]",
         say(ui_text("cli", "检查账号,把密码存入密码库")),
         say(ui_text("cli",
                     "登录服务。成功后密码存入桌面的密码库(与桌面客户端用同一条,\n"
                     "两者登录一次即可互通),用户名存入设置文件。没有 --password-stdin 时\n"
                     "在终端上询问密码。")),
         {}},
        {"logout",
         "",
         say(ui_text("cli", "从密码库删除保存的密码")),
         say(ui_text("cli", "从密码库删除这个账号的密码。用户名留在设置文件中。")),
         {}},
        {"balance", "", say(ui_text("cli", "账号、码币、积分和最大获取号码数量")), "", {}},
        {"projects",
         "[--search TEXT]",
         say(ui_text("cli", "项目列表:编号、名称、单价")),
         say(ui_text("cli",
                     "列出服务的项目;--search 只列出名称含 TEXT 的项目(GBK 最多 6 个字节:\n"
                     "3 个汉字或 6 个字母)。")),
         {{"search", "TEXT", say(ui_text("cli", "只列出名称含 TEXT 的项目"))}}},
        {"price",
         "--project ID [--region R] [--operator O]",
         say(ui_text("cli", "一个项目在某地区、某服务商的单价")),
         "",
         {{"project", "ID", say(ui_text("cli", "项目编号")), true}, region_option(), operator_option()}},
        {"rent",
         "--project ID [--count N] [--region R] [--operator O] [--wait [--timeout SECONDS]]",
         say(ui_text("cli", "租一个项目的号码;--wait 等它们的验证码")),
         say(ui_text("cli",
                     "租 N 个号码(与桌面客户端一样每秒一个),每个都记入历史记录。租到一个\n"
                     "就输出一个。有 --wait 时按设置的间隔和节奏获取验证码,每个验证码一到就\n"
                     "输出一行 \"号码  验证码\"。时间到或按 Ctrl-C 时还在等的号码留在历史记录中,\n"
                     "桌面客户端下次登录时会把它们带回来。")),
         {{"project", "ID", say(ui_text("cli", "项目编号")), true},
          {"count", "N", say(ui_text("cli", "号码个数(默认 1)"))},
          region_option(),
          operator_option(),
          {"wait", "", say(ui_text("cli", "等待验证码"))},
          timeout_option()}},
        {"wait",
         "NUMBER... [--timeout SECONDS] [--code-only]",
         say(ui_text("cli", "等租到的号码的验证码")),
         say(ui_text("cli",
                     "按设置的间隔和节奏获取这些号码的验证码,每个一到就输出一行\n"
                     "\"号码  验证码\"。短信里找不到验证码就是没有验证码:标准错误上说明,状态为 5。\n"
                     "服务已释放的号码立即结束等待(状态 7);登录失效立即结束整个等待(状态 3),\n"
                     "服务连续三次或整个等待期间都失败时也是如此(状态 4)。")),
         {timeout_option(), project_of_number_option(), code_only_option()},
         "NUMBER",
         1,
         -1},
        {"code",
         "NUMBER [--code-only]",
         say(ui_text("cli", "获取一次租到的号码的验证码")),
         "",
         {project_of_number_option(), code_only_option()},
         "NUMBER",
         1,
         1},
        {"blacklist",
         "NUMBER...",
         say(ui_text("cli", "把租到的号码加入黑名单")),
         "",
         {project_of_number_option()},
         "NUMBER",
         1,
         -1},
        {"send",
         "NUMBER --text TEXT",
         say(ui_text("cli", "用租到的号码发短信(发短信项目)")),
         "",
         {{"text", "TEXT", say(ui_text("cli", "短信内容")), true}, project_of_number_option()},
         "NUMBER",
         1,
         1},
        {"history",
         "[--since DATE] [--project ID] [--state S] [--csv]",
         say(ui_text("cli", "以前租的号码,最新的在前")),
         say(ui_text("cli", "列出桌面客户端和 quorvel-cli 保存的租号历史记录。")),
         {since_option(),
          project_option(),
          {"state", "S", say(ui_text("cli", "waiting、received、no_code、blacklisted、sms_sent 或 released"))},
          {"csv", "", say(ui_text("cli", "输出 CSV(UTF-8,RFC 4180),与历史记录窗口导出的一样"))}}},
        {"stats",
         "[--since DATE] [--project ID]",
         say(ui_text("cli", "每个项目:租的号码、收到的验证码、到码时间")),
         "",
         {since_option(), project_option()}},
    };
    return table;
}

// Names match exactly: no abbreviations, and case counts. Null for an unknown name, and for the
// empty one too.
const CommandSpec* find_spec(const std::string& name) {
    for (const CommandSpec& spec : specs())
        if (spec.name == name) return &spec;
    return nullptr;
}

// Knows the command's own options alone; the parser handles the global ones before or beside this
// lookup.
const OptionSpec* find_option(const CommandSpec& spec, const std::string& name) {
    for (const OptionSpec& option : spec.options)
        if (option.name == name) return &option;
    return nullptr;
}

// Two passes, since the help column can be placed only once the longest left part is known. For
// `wait`, "--timeout SECONDS" sets the width to 17, so "--project ID" (12) is followed by 17 - 12
// + 2 = 7 spaces and the longest one by 2.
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
        {"json", "", say(ui_text("cli", "结果输出为 JSON,每行一个对象"))},
        {"settings", "FILE", say(ui_text("cli", "使用 FILE 作为设置文件(历史记录在它旁边)"))},
        {"user", "NAME", say(ui_text("cli", "账号(默认:上次登录的账号)"))},
        {"language", "zh|en", say(ui_text("cli", "提示、进度和表格的语言(默认:设置中的界面语言,否则按区域设置)"))},
        {"password-stdin", "", say(ui_text("cli", "从标准输入的第一行读密码,不用密码库"))},
        {"quiet", "", say(ui_text("cli", "标准错误上不输出进度和提示(-q)"))},
        {"help", "", say(ui_text("cli", "本帮助;命令的帮助:quorvel-cli COMMAND --help(-h)"))},
        {"version", "", say(ui_text("cli", "版本(-V)"))},
    };
    return options;
}

std::string exit_status_text() {
    return say(ui_text("cli",
                       "退出状态:\n"
                       "  0    完成\n"
                       "  1    服务拒绝(它的消息在标准错误上),或本地文件出错\n"
                       "  2    命令行有误\n"
                       "  3    未登录、密码错误,或密码库中没有密码\n"
                       "  4    无法连接服务,或服务出错(原因在标准错误上)\n"
                       "  5    时间内没有收到验证码,或短信里没有验证码\n"
                       "  6    几个号码中有的租到或拉黑了,有的没有\n"
                       "  7    号码已被释放,或服务不认识这个号码\n"
                       "  130  被中断(Ctrl-C);每个租到的号码都在历史记录中\n"
                       "几个号码时,状态是其中最坏的(130、3、4、1、7、5);\n"
                       "每个号码的那一行说明它自己的情况。\n"));
}

// Sets the flag and returns true when the argument is one of the switches, written exactly so.
// "--json=1" is not matched; it goes on to the option lookup and ends there as an unknown option.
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

// A switch that was given yields its stored empty text, not the fallback; use has() to ask whether
// it was there.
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
                if (!spec && !inv.command.empty()) fail(say(ui_text("cli", "没有这个命令: '%1'"), {inv.command}));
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
        const bool global_value = name == "settings" || name == "user" || name == "language";
        const OptionSpec* o = spec ? find_option(*spec, name) : nullptr;
        if (!global_value && !o) {
            fail(spec ? say(ui_text("cli", "%1 没有选项 '%2'"), {spec->name, arg})
                      : say(ui_text("cli", "没有这个选项: '%1'"), {arg}));
            continue;
        }
        const bool takes_value = global_value || !o->value_name.empty();
        if (takes_value && !value) {
            if (i + 1 >= arguments.size()) {
                fail(say(ui_text("cli", "选项 --%1 需要一个值"), {name}));
                continue;
            }
            value = arguments[++i];
        }
        if (!takes_value && value) {
            fail(say(ui_text("cli", "选项 --%1 不带值"), {name}));
            continue;
        }
        if (name == "settings")
            inv.settings_path = *value;
        else if (name == "user")
            inv.user = *value;
        else if (name == "language")
            inv.language = *value;
        else
            inv.options[name] = value.value_or(std::string());
    }
    if (!parsed.error.empty() || inv.help || inv.version) return parsed;
    if (!spec) {
        fail(say(ui_text("cli", "没有给出命令")));
        return parsed;
    }
    for (const OptionSpec& o : spec->options)
        if (o.required && !inv.has(o.name))
            fail(say(ui_text("cli", "%1 需要 --%2 %3"), {spec->name, o.name, o.value_name}));
    const int count = static_cast<int>(inv.operands.size());
    if (count < spec->min_operands) fail(say(ui_text("cli", "%1 需要 %2"), {spec->name, spec->operand}));
    if (spec->max_operands >= 0 && count > spec->max_operands)
        fail(spec->max_operands == 0 ? say(ui_text("cli", "%1 不带参数"), {spec->name})
                                     : say(ui_text("cli", "%1 只带一个 %2"), {spec->name, spec->operand}));
    return parsed;
}

std::string help_text(const std::string& command) {
    if (command.empty()) {
        std::string out = say(ui_text("cli",
                                      "用法: quorvel-cli [OPTIONS] COMMAND [ARGS]\n\n"
                                      "供脚本使用的 Quorvel 短信验证码客户端。它与桌面客户端 quorvel 共用设置文件、\n"
                                      "密码库中的条目和租号历史记录。\n\n"
                                      "命令:\n"));
        for (const CommandSpec& spec : specs())
            out += "  " + spec.name + std::string(12 - spec.name.size(), ' ') + spec.summary + "\n";
        return out + "\n" + say(ui_text("cli", "选项(任何命令都可用):")) + "\n" + option_lines(global_options()) +
               "\n" + exit_status_text();
    }
    const CommandSpec* spec = find_spec(command);
    if (!spec) return {};
    std::string out =
        say(ui_text("cli", "用法:")) + " quorvel-cli " + spec->name +
        (spec->synopsis.empty() ? "" : " " + spec->synopsis) + "\n\n" +
        (spec->description.empty() ? spec->summary + say(ui_text("cli", "。")) + "\n" : spec->description + "\n");
    if (!spec->options.empty()) out += "\n" + say(ui_text("cli", "选项:")) + "\n" + option_lines(spec->options);
    return out + "\n" +
           say(ui_text("cli",
                       "每个命令都可用的选项: --json, --settings FILE, --user NAME, --password-stdin, --quiet, "
                       "--language。\n"
                       "退出状态见 quorvel-cli --help。\n"));
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const CommandSpec& spec : specs()) names.push_back(spec.name);
    return names;
}

}  // namespace quorvel::cli
