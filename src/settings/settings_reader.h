// Reads keys of the settings file for users that read one key at a time (the code worker at
// each start, a click on the number list), loading the file once and again only when it has
// changed since: a stat before each read tells whether the loaded content is still the
// file's. A value saved meanwhile is seen at the next read, as with a fresh read.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

namespace quorvel {

class SettingsReader {
public:
    // `clock` gives the wall-clock time that file times are compared with (tests); the
    // system's when empty.
    explicit SettingsReader(SettingsFile file, std::function<timespec()> clock = {});

    // As SettingsFile::read_value. Copies share what was loaded; safe on several threads.
    std::string read_value(std::string_view section, std::string_view key) const;
    // How many times the file was read so far (tests, benchmarks).
    std::size_t loads() const;

private:
    struct State;
    SettingsFile file_;
    std::function<timespec()> clock_;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel
