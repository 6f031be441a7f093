#include "client/history_place.h"

#include <cstdlib>
#include <filesystem>

#include "files/program_directory.h"

namespace quorvel {

std::string history_database_path(const SettingsFile& settings) {
    namespace fs = std::filesystem;
    const std::string settings_path = settings.path();
    if (!settings_path.empty()) {
        const bool named = settings_path != SettingsFile().path();
        if (named || file_home().portable) {
            std::error_code error;
            const fs::path file = fs::absolute(settings_path, error);
            if (!error) return (file.parent_path().lexically_normal() / kHistoryFileName).string();
        }
    }
    const std::string data = user_data_directory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    // Made private to the user, like the configuration folder: the history holds every SMS.
    if (data.empty() || !make_private_directories(data)) return {};
    make_folder_private(data, "");
    return (fs::path(data) / kHistoryFileName).string();
}

}  // namespace quorvel
