// The client's windows as one program: LoginWindow first, MainWindow after the first
// successful login (once per run), LoginWindow again from MainWindow's menu, and the end of
// the program when MainWindow asks for it. The entry runs it; tests drive the same wiring.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "settings/settings_file.h"
#include "ui/worker_pool.h"

namespace quorvel {

class LoginWindow;
class MainWindow;
class PasswordStore;
class SessionState;

class Application : public QObject {
public:
    // `session` and `store` must outlive this object. `quit` ends the program (by default the
    // application's event loop).
    Application(SessionState& session, PasswordStore* store, SettingsFile settings = SettingsFile(),
                std::function<void()> quit = nullptr);
    // Closes whatever window is still open.
    ~Application() override;

    // Opens LoginWindow, or brings the open one to the front; with `user_name` filled in when
    // one is given (a login that expired).
    void open_login(const QString& user_name = QString());
    // At the end of the program: ends MainWindow's polls and every exchange in flight, and
    // waits for the workers, while every window and the session still exist.
    void stop_work();

    LoginWindow* login_window() const;
    MainWindow* main_window() const;

private:
    void logged_in(const QString& user_name);

    SessionState& session_;
    PasswordStore* store_;
    const SettingsFile settings_;
    std::function<void()> quit_;
    // Declared before the windows, so it goes after them; stop_work() stops it earlier.
    WorkerPool workers_;
    // Owned here (not deleted on close): closing it hides it, and a later login shows it again.
    std::unique_ptr<MainWindow> main_window_;
    QPointer<LoginWindow> login_window_;
};

}  // namespace quorvel
