// The process-wide state shared by the windows and the worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "parse/regex_matcher.h"

namespace quorvel {

// The project catalogue: name, id and unit price of each row (GBK), row i (1-based) at index
// i - 1. The texts lie in one string with the end of each, so that a catalogue of a million
// projects costs little more than its texts.
class ProjectTable {
public:
    // `size` empty rows, numbered 0.
    explicit ProjectTable(std::size_t size = 0);
    std::size_t size() const { return ends_.size() / 3; }
    // Contents discarded: `size` empty rows.
    void resize(std::size_t size);

    std::string_view name(std::size_t row) const { return field(3 * row); }
    std::string_view id(std::size_t row) const { return field(3 * row + 1); }
    std::string_view price(std::size_t row) const { return field(3 * row + 2); }
    // A row's number in its answer (1 for the first), 0 for an empty row.
    std::int32_t row_number(std::size_t row) const {
        return row < empty_rows_ ? 0 : static_cast<std::int32_t>(row + 1);
    }
    // A row after the others. False, adding nothing, once the texts reach 4 GiB.
    bool append(std::string_view name, std::string_view id, std::string_view price);
    // Room for `rows` more rows of `bytes` bytes of texts in all, made at once.
    void reserve(std::size_t rows, std::size_t bytes);
    // Gives back what growing left unused, when that is more than a little.
    void shrink_to_fit();
    // The bytes of all texts.
    std::size_t text_size() const { return texts_.size(); }
    // What the table holds in memory, texts and ends.
    std::size_t bytes() const { return texts_.capacity() + ends_.capacity() * sizeof(std::uint32_t); }

private:
    std::string_view field(std::size_t i) const {
        const std::uint32_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(texts_).substr(start, ends_[i] - start);
    }

    std::string texts_;
    std::vector<std::uint32_t> ends_;  // three per row: where its name, id and price end
    std::size_t empty_rows_ = 0;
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
