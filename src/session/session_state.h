// The process-wide state shared by the windows and the worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "parse/regex_matcher.h"

namespace quorvel {

// The project catalogue: four parallel arrays, element i (1-based) at index i - 1.
struct ProjectTable {
    std::vector<std::int32_t> row_numbers;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<std::string> prices;

    explicit ProjectTable(std::size_t size = 0);
    std::size_t size() const { return names.size(); }
    void resize(std::size_t size);  // contents discarded
};

// The two texts of one login, read together.
struct LoginTexts {
    std::string token;
    std::string user_name;
};

class SessionState {
public:
    // The rows `projects` starts with, all empty until the first catalogue with a project.
    static constexpr std::size_t kStartingProjectRows = 10000;

    // A program that never shows the catalogue (quorvel-cli) starts with no rows.
    explicit SessionState(std::size_t project_rows = kStartingProjectRows);

    // Read from any thread as a copy; replaced on the window thread under the same lock,
    // so a reader gets the old or the new text, never a released one.
    std::string token() const;
    std::string user_name() const;
    // Both texts of the same login, for a request that sends the two together.
    LoginTexts login() const;
    void set_login(std::string token, std::string user_name);

    std::string catalogue_text;
    RegexMatcher matcher;
    // Held while a catalogue answer is parsed with `matcher`, on whichever worker fetched it.
    std::mutex matcher_mutex;
    ProjectTable projects;
    std::int32_t always_on_top = 0;
    std::atomic<std::int32_t> max_numbers{0};
    std::int32_t list_lowered = 0;
    std::string client_version;

private:
    mutable std::mutex login_mutex_;
    std::string token_;
    std::string user_name_;
};

}  // namespace quorvel
