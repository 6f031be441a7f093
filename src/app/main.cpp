// The entry: the command line, shared state, the shutdown routine, then the windows
// (Application); the program ends when its last window closes or when MainWindow asks for the
// end.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/keychain_store.h"
#include "session/session_state.h"
#include "settings/extended_settings.h"
#include "settings/settings_file.h"
#include "ui/client_font.h"
#include "ui/translations.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "3.9"
#endif

using namespace quorvel;

int main(int argc, char** argv) {
    // The name also names the user's configuration folder (~/.config/quorvel).
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    answer_in_terminal(argc, argv);

    QApplication app(argc, argv);
    const CommandLine command_line = read_command_line(app);
    QApplication::setQuitOnLastWindowClosed(true);
    // The desktop entry and the icon the package installs; a client run from its build folder
    // has the same icon built in.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvel.Quorvel"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("example.quorvel.Quorvel"), QIcon(QStringLiteral(":/icons/quorvel.png"))));
    set_client_font();

    const SettingsFile settings = command_line.settings_path.isEmpty()
                                      ? SettingsFile()
                                      : SettingsFile(QFile::encodeName(command_line.settings_path).toStdString());
    // The command line's language, else the extended settings' choice, else the system's.
    use_language(command_line.language.value_or(choose_language(load_extended_settings(settings).language)));

    // Declared before the windows, so it is destroyed after them.
    SessionState session;
    KeychainStore password_store;
    Application client(session, &password_store, settings);

    // Shutdown: workers still running are told to stop and waited for while every window and
    // the session still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&client] { client.stop_work(); });

    client.open_login();
    app.exec();
    return 0;
}
