// The first window: user name and password, the login, and links to the site.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "account/login.h"
#include "http/endpoints.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class ExtendedSettingsWindow;
class PasswordStore;
class SessionState;
class WorkerPool;

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // Called on the window thread after a successful login, with the user name that logged
    // in; the window closes (and deletes itself) right after.
    using SuccessHandler = std::function<void(const QString& user_name)>;

    // `session` and `workers` must outlive the window; `store` may be null.
    LoginWindow(SessionState& session, WorkerPool& workers, PasswordStore* store, SuccessHandler on_success,
                SettingsFile file = SettingsFile(), QWidget* parent = nullptr);
    // Closes the proxy page with it.
    ~LoginWindow() override;

    // The extended settings page opened for its proxy, while it is open.
    ExtendedSettingsWindow* proxy_page() const;

    QLabel* 标签1;
    QLineEdit* 编辑框1;
    QLabel* 标签2;
    QLineEdit* 编辑框2;
    QPushButton* 按钮1;
    QPushButton* 按钮2;
    QLabel* 标签3;
    // Beside the window's own controls: the proxy settings, which a login may need first.
    QPushButton* proxy_button;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_login();
    void finish_login(const ServiceAnswer& answer, const std::string& user_name, const ShownText& notice);
    void open_proxy_page();

    WorkerPool& workers_;
    const SettingsFile file_;
    PasswordStore* store_;
    QPointer<ExtendedSettingsWindow> proxy_page_;
    Login login_;
    SuccessHandler on_success_;
};

}  // namespace quorvel
