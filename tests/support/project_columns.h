// The columns of a project table, for comparing a whole table at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_state.h"

namespace quorvel::test {

// Walks a table row by row through a pointer to one of its text getters and copies each cell into
// a vector in row order, so a test can compare a whole column with one equality; an empty table
// gives an empty vector.
inline std::vector<std::string> column(const ProjectTable& table,
                                       std::string_view (ProjectTable::*field)(std::size_t) const) {
    std::vector<std::string> out;
    // emplace_back, since a string_view converts to std::string only explicitly; the copies stay
    // valid after the table changes.
    for (std::size_t row = 0; row < table.size(); ++row) out.emplace_back((table.*field)(row));
    return out;
}
inline std::vector<std::string> names(const ProjectTable& table) { return column(table, &ProjectTable::name); }
inline std::vector<std::string> ids(const ProjectTable& table) { return column(table, &ProjectTable::id); }
inline std::vector<std::string> prices(const ProjectTable& table) { return column(table, &ProjectTable::price); }
// Has its own loop because column() accepts only getters that return string_view.
inline std::vector<std::int32_t> row_numbers(const ProjectTable& table) {
    std::vector<std::int32_t> out;
    for (std::size_t row = 0; row < table.size(); ++row) out.push_back(table.row_number(row));
    return out;
}

}  // namespace quorvel::test
