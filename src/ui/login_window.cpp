#include "ui/login_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <algorithm>

#include "account/password_store.h"
#include "http/endpoints.h"
#include "ui/core_text.h"
#include "ui/extended_settings_window.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/text_room.h"
#include "ui/web_page.h"
#include "ui/window_habits.h"
#include "ui/worker_pool.h"

namespace quorvel {

namespace {

// The password box masks with "*" whatever the desktop style would use.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, result);
    }
};

template <typename Control>
Control* place(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(x, y, w, h);
    return control;
}

QLineEdit* place_edit(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(x, y, w, h);
    return edit;
}

}  // namespace

LoginWindow::LoginWindow(SessionState& session, WorkerPool& workers, PasswordStore* store, SuccessHandler on_success,
                         SettingsFile file, QWidget* parent)
    : QWidget(parent),
      workers_(workers),
      file_(file),
      store_(store),
      login_(session, std::move(file), store),
      on_success_(std::move(on_success)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("登陆"));
    // Client area of a 303 x 158 window with a classic frame.
    setFixedSize(297, 133);

    标签1 = place<QLabel>(this, "标签1", tr("用户名:"), 40, 16, 56, 24);
    编辑框1 = place_edit(this, "编辑框1", 104, 16, 136, 24);
    编辑框1->setAccessibleName(tr("用户名"));
    标签1->setBuddy(编辑框1);
    标签2 = place<QLabel>(this, "标签2", tr("密  码:"), 40, 56, 56, 24);
    编辑框2 = place_edit(this, "编辑框2", 104, 56, 136, 24);
    编辑框2->setAccessibleName(tr("密码"));
    标签2->setBuddy(编辑框2);
    编辑框2->setEchoMode(QLineEdit::Password);
    auto* mask = new StarMaskStyle;
    mask->setParent(编辑框2);
    编辑框2->setStyle(mask);
    按钮1 = place<QPushButton>(this, "按钮1", tr("注册"), 40, 88, 72, 24);
    按钮1->setAccessibleDescription(tr("在浏览器中打开注册页面"));
    按钮2 = place<QPushButton>(this, "按钮2", tr("登陆"), 168, 88, 72, 24);
    const QString site = tr("点击进入Quorvel平台") + from_gbk(service_base());
    标签3 = place<QLabel>(this, "标签3", site, 56, 117, 184, 16);
    标签3->setToolTip(site);
    标签3->setAccessibleName(site);
    标签3->setAccessibleDescription(tr("点击在浏览器中打开网站"));
    标签3->setCursor(Qt::PointingHandCursor);
    标签3->installEventFilter(this);
    // A saved proxy that no longer works must not lock the person out: its page is here too.
    proxy_button = place<QPushButton>(this, "proxy_button", tr("代理"), 248, 88, 44, 24);
    proxy_button->setToolTip(tr("代理设置"));
    proxy_button->setAccessibleDescription(tr("代理设置"));
    // The address is what the link is for: where the label's line cannot hold the whole text,
    // the address takes a line of its own below it and the window grows by that line. Only an
    // address too long for the window's width is elided, in its middle; the tooltip has it all.
    const QFontMetrics metrics = 标签3->fontMetrics();
    if (metrics.horizontalAdvance(site) > 标签3->width()) {
        const int room = width() - 标签3->x() - 4;
        const QString address = metrics.elidedText(from_gbk(service_base()), Qt::ElideMiddle, room);
        标签3->setText(tr("点击进入Quorvel平台") + QLatin1Char('\n') + address);
        标签3->resize(std::min(room, std::max(标签3->width(), metrics.horizontalAdvance(address))),
                      标签3->height() + metrics.lineSpacing());
        setFixedSize(width(), height() + metrics.lineSpacing());
    }
    make_room(this);
    connect(proxy_button, &QPushButton::clicked, this, [this] { open_proxy_page(); });

    connect(按钮1, &QPushButton::clicked, this, [] { open_url(from_gbk(endpoints::registration_page_url())); });
    connect(按钮2, &QPushButton::clicked, this, [this] { start_login(); });
    // Enter in the password box logs in, as the button does.
    connect(编辑框2, &QLineEdit::returnPressed, this, [this] {
        if (按钮2->isEnabled()) start_login();
    });

    const RememberedLogin remembered = login_.remembered();
    编辑框1->setText(from_gbk(remembered.user_name));
    编辑框2->setText(from_gbk(remembered.file_password));
    if (store && !remembered.user_name.empty()) {
        const QString prefilled = 编辑框2->text();
        QPointer<LoginWindow> guard(this);
        store->load(remembered.user_name, [guard, prefilled, name = 编辑框1->text()](std::string password) {
            // Late answers never overwrite what the user has typed meanwhile, nor go with
            // another user name.
            if (!guard || password.empty() || guard->编辑框2->text() != prefilled || guard->编辑框1->text() != name)
                return;
            guard->编辑框2->setText(from_gbk(password));
        });
    }
    // With the user name remembered, the password is what the person types next.
    if (!remembered.user_name.empty()) 编辑框2->setFocus();
}

LoginWindow::~LoginWindow() { delete proxy_page_.data(); }

ExtendedSettingsWindow* LoginWindow::proxy_page() const { return proxy_page_.data(); }

void LoginWindow::open_proxy_page() {
    if (!proxy_page_) {
        // A window of its own, deleted when closed.
        proxy_page_ = new ExtendedSettingsWindow(file_, store_);
        show_over(proxy_page_, this);
    }
    proxy_page_->showNormal();
    proxy_page_->raise();
    proxy_page_->activateWindow();
    proxy_page_->show_proxy_part();
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == 标签3 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open_url(from_gbk(endpoints::site_url()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::start_login() {
    按钮2->setText(tr("登陆中"));
    按钮2->setEnabled(false);
    const std::string user_name = to_gbk(编辑框1->text());
    const std::string password = to_gbk(编辑框2->text());
    // The exchange and the durable file write both wait, so both run on the worker; the
    // window thread only takes the result.
    struct Result {
        ServiceAnswer answer;
        ShownText notice;  // an oversized settings file was set aside
    };
    workers_.run<Result>(
        this,
        [login = login_, user_name, password, stop = workers_.stop_flag()] {
            Result out{endpoints::login(user_name, password, stop), {}};
            if (out.answer.reached() && is_login_token(out.answer.text))
                out.notice = login.remember(user_name, password).notice;
            return out;
        },
        [this, user_name](Result out) { finish_login(out.answer, user_name, out.notice); });
}

void LoginWindow::finish_login(const ServiceAnswer& answer, const std::string& user_name, const ShownText& notice) {
    // The session keeps the name that was sent with the request, so token and name always
    // belong to the same account even if the box was edited while the request ran.
    if (answer.reached() && is_login_token(answer.text)) {
        login_.start_session(answer.text, user_name);
        按钮2->setText(tr("登陆"));
        按钮2->setEnabled(true);
        // Told once, at the login that found the file too large and set it aside.
        if (!notice.empty()) message_box::show(shown(notice));
        if (on_success_) on_success_(from_gbk(user_name));
        close();
        return;
    }
    // A refusal is shown as the service worded it; a failed exchange says so plainly; a failure
    // at the proxy is the proxy's to mend, and its page is offered.
    const bool at_proxy = endpoints::failed_at_proxy(answer);
    bool open_proxy = false;
    if (at_proxy)
        open_proxy = message_box::ask_yes_no(shown(endpoints::failure_text(answer)) + QStringLiteral("\n\n") +
                                             tr("现在打开代理设置吗?"));
    else
        message_box::show(shown(endpoints::shown_answer(answer)));
    按钮2->setText(tr("登陆"));
    按钮2->setEnabled(true);
    if (open_proxy) open_proxy_page();
    if (answer.reached()) {
        // Refused: the password is the likely culprit, ready to be typed over.
        编辑框2->setFocus();
        编辑框2->selectAll();
    }
}

}  // namespace quorvel
