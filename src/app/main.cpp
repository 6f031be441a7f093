// The entry: shared state, the shutdown routine, LoginWindow first, MainWindow after the
// first successful login; the program ends when its last window closes.
#include <QApplication>
#include <QPointer>
#include <memory>

#include "account/keychain_store_window.h"
#include "account/login_window.h"
#include "app/session_state.h"
#include "app/ui_support_window.h"
#include "client/main_window.h"

using namespace quorvel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    set_client_font();

    // Declared before the windows, so it is destroyed after them.
    SessionState session;
    KeychainStore password_store;
    // Owned here (not deleted on close): closing it hides it, and a later login shows it again.
    std::unique_ptr<MainWindow> main_window;
    QPointer<LoginWindow> login_window;

    // Shutdown: workers still running are told to stop and waited for while every window and
    // the session still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { stop_background_work(); });

    std::function<void()> open_login;
    auto logged_in = [&](const QString& user_name) {
        if (!main_window) {
            main_window = std::make_unique<MainWindow>(session);
            QObject::connect(main_window.get(), &MainWindow::login_requested, [&] { open_login(); });
        }
        // A main window the user closed while logging in again comes back.
        if (!main_window->isVisible()) main_window->show();
        main_window->set_account_text(QStringLiteral("账号") + user_name);
    };
    open_login = [&] {
        if (login_window) {
            login_window->showNormal();
            login_window->raise();
            login_window->activateWindow();
            return;
        }
        login_window = new LoginWindow(session, &password_store, logged_in);
        login_window->show();
    };

    open_login();
    app.exec();

    delete login_window.data();  // still open when the program was ended from MainWindow
    main_window.reset();
    return 0;
}
