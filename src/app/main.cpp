// The entry: shared state, the shutdown routine, then the windows (Application); the program
// ends when its last window closes or when MainWindow asks for the end.
#include <QApplication>

#include "app/application.h"
#include "session/session_state.h"
#include "ui/client_font.h"
#include "ui/keychain_store.h"
#include "ui/translations.h"

using namespace quorvel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    set_client_font();
    install_qt_translations();

    // Declared before the windows, so it is destroyed after them.
    SessionState session;
    KeychainStore password_store;
    Application client(session, &password_store);

    // Shutdown: workers still running are told to stop and waited for while every window and
    // the session still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&client] { client.stop_work(); });

    client.open_login();
    app.exec();
    return 0;
}
