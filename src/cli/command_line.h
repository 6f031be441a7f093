// quorvel-cli's command line: global options, one command, its options and operands, and the
// help of each command. Texts are as the terminal gave them (UTF-8).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::cli {

struct Invocation {
    std::string command;  // empty: none given
    // Options of the command by name without "--"; a switch holds the empty text.
    std::map<std::string, std::string> options;
    std::vector<std::string> operands;

    // Global options, taken anywhere on the line.
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool password_stdin = false;
    std::optional<std::string> settings_path;
    std::optional<std::string> user;
    std::optional<std::string> language;  // --language, as given

    bool has(const std::string& option) const { return options.count(option) > 0; }
    // The option's value, or `fallback` when it was not given.
    std::string value(const std::string& option, const std::string& fallback = {}) const;
};

struct Parsed {
    Invocation invocation;
    std::string error;  // empty when the line is understood
};

// argv without the program's name.
Parsed parse_command_line(const std::vector<std::string>& arguments);

// The help of a command, or of the program for the empty name; empty for an unknown command.
std::string help_text(const std::string& command);
// The names of every command, in the order of the help.
std::vector<std::string> command_names();

}  // namespace quorvel::cli
