// The command line: -h/--help, --help-all, -v/--version, --settings FILE and --language zh|en,
// in the usual form of a Qt program (QCommandLineParser). The help is in the windows' language:
// the one the line names, else the one chosen in the settings, else the system's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ui/translations.h"

class QCoreApplication;

namespace quorvel {

struct CommandLine {
    // --settings FILE, made absolute; empty for the usual place.
    QString settings_path;
    // --language: wins over the choice on the extended settings page and the system's.
    std::optional<Language> language;
};

// Help, version and a wrong command line are answered in the terminal without a display:
// when `arguments` ask for help or the version, or are wrong while no display is named, this
// prints the answer and ends the process (status 0, or 1 for a wrong command line). Returns
// when the windows should start; Qt's own options (-platform, -style, ...) are then left for
// the application to take.
void answer_in_terminal(int argc, char** argv);

// What the person asked for, once the application exists and has taken Qt's own options.
// Help, the version and a wrong command line end the process as above.
CommandLine read_command_line(const QCoreApplication& app);

}  // namespace quorvel
