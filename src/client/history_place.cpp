#include "platform/history_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "files/program_directory.h"

namespace quorvel {

std::string history_database_path(const SettingsFile& settings) {
    const std::string settings_path = settings.path();
    if (!settings_path.empty()) {
        const bool named = settings_path != SettingsFile().path();
        if (named || file_home().portable) {
            const QString folder =
                QFileInfo(QFile::decodeName(QByteArray::fromStdString(settings_path))).absolutePath();
            return QFile::encodeName(QDir(folder).filePath(kHistoryFileName)).toStdString();
        }
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Made private to the user, like the configuration folder: the history holds every SMS.
    if (data.isEmpty() || !make_private_directories(QFile::encodeName(data).toStdString())) return {};
    return QFile::encodeName(QDir(data).filePath(kHistoryFileName)).toStdString();
}

}  // namespace quorvel
