#include "app/application.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "client/history_place.h"
#include "client/proxy_setup.h"
#include "http/cookie_store.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/window_habits.h"

namespace quorvel {

Application::Application(SessionState& session, PasswordStore* store, SettingsFile settings, std::function<void()> quit)
    : session_(session), store_(store), settings_(std::move(settings)), quit_(std::move(quit)) {
    if (!quit_) quit_ = [] { QCoreApplication::quit(); };
    // Before the first exchange: the login goes through the chosen proxy too, and sends the
    // cookies an earlier run kept (beside the settings file).
    proxy_setup::apply_from_file(settings_, store_);
    use_cookie_file_beside(settings_.path());
}

Application::~Application() {
    delete login_window_.data();  // still open when the program was ended from MainWindow
    main_window_.reset();
}

LoginWindow* Application::login_window() const { return login_window_.data(); }

MainWindow* Application::main_window() const { return main_window_.get(); }

void Application::open_login(const QString& user_name) {
    if (!login_window_) {
        login_window_ = new LoginWindow(
            session_, workers_, store_, [this](const QString& name) { logged_in(name); }, settings_);
        // Opened from 账号 beside the main window, it is a secondary window; the first one is
        // the program, and Escape does not end that.
        if (main_window_) close_on_escape(login_window_);
        show_over(login_window_, main_window_.get());
    } else {
        login_window_->showNormal();
        login_window_->raise();
        login_window_->activateWindow();
    }
    if (user_name.isEmpty()) return;
    // Another account's remembered password is not this one's.
    if (login_window_->编辑框1->text() != user_name) {
        login_window_->编辑框1->setText(user_name);
        login_window_->编辑框2->clear();
    }
    login_window_->编辑框2->setFocus();
}

void Application::logged_in(const QString& user_name) {
    if (!main_window_) {
        main_window_ = std::make_unique<MainWindow>(session_, workers_, settings_, store_);
        main_window_->keep_history(history_database_path(settings_));
        connect(main_window_.get(), &MainWindow::login_requested, this, [this] { open_login(); });
        connect(main_window_.get(), &MainWindow::login_renewal_requested, this,
                [this](const QString& user_name) { open_login(user_name); });
        // Queued: the menu or message box that asked is finished before the program ends.
        connect(
            main_window_.get(), &MainWindow::quit_requested, this, [this] { quit_(); }, Qt::QueuedConnection);
    }
    // A main window the user closed while logging in again comes back.
    if (!main_window_->isVisible()) main_window_->show();
    main_window_->set_account_text(MainWindow::tr("账号") + user_name);
    // Numbers of this account still waiting when the client last ended, or left waiting by
    // quorvel-cli, come back.
    main_window_->restore_numbers();
    main_window_->resume_after_login();
}

void Application::stop_work() {
    if (main_window_) main_window_->stop_account_poll();
    workers_.stop();
}

}  // namespace quorvel
