// Where the history of rented numbers is kept: the one place that decides it.
#pragma once

#include <string>

#include "settings/settings_file.h"

namespace quorvel {

// Beside the settings file when that lies in the program's folder (a portable install) or was
// named explicitly (a settings file of its own keeps its own history); otherwise in the
// user's data folder (user_data_directory), which is made (0700) when missing. Empty
// when there is no such place.
std::string history_database_path(const SettingsFile& settings);

// The file's name in that folder.
inline constexpr const char* kHistoryFileName = "quorvelhistory.db";

}  // namespace quorvel
