#include "ui/notifier.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "ui/core_text.h"
#include "ui/gbk_qstring.h"

namespace quorvel {

namespace {

const QString& interface_name() {
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

// A service that does not answer within this is taken as gone; the tray tells the code.
constexpr int kCallTimeoutMs = 5000;
constexpr int kTrayMessageMs = 10000;
// Copy texts kept for notifications the service never reported closed.
constexpr std::size_t kMaxKept = 200;

}  // namespace

const QString& Notifier::service_name() {
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

const QString& Notifier::object_path() {
    static const QString path = QStringLiteral("/org/freedesktop/Notifications");
    return path;
}

const QString& Notifier::copy_action() {
    static const QString key = QStringLiteral("copy");
    return key;
}

Notifier::Notifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    // Without a bus both flags stay false, so service_present() sends every notice to the tray.
    if (!bus_.isConnected()) return;
    if (QDBusConnectionInterface* bus_daemon = bus_.interface()) {
        registered_ = bus_daemon->isServiceRegistered(service_name()).value();
        activatable_ = bus_daemon->activatableServiceNames().value().contains(service_name());
    }
    auto* watcher = new QDBusServiceWatcher(service_name(), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty owner means the service left the bus; any other covers both a start and
                // a handover from one process to another.
                registered_ = !owner.isEmpty();
                // A new service knows nothing of the old one's notifications.
                current_ = Current{};
                copy_texts_.clear();
            });
    // SLOT matches by text at run time: renaming or retyping either slot breaks its connection
    // without a compile error.
    bus_.connect(service_name(), object_path(), interface_name(), QStringLiteral("ActionInvoked"), this,
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(service_name(), object_path(), interface_name(), QStringLiteral("NotificationClosed"), this,
                 SLOT(notification_closed(uint, uint)));
    // Asked only of a service already running, since the call would start one that is merely
    // activatable. Until an answer says otherwise markup_ stays true and bodies are escaped.
    if (registered_) {
        // Whether the body is read as markup: then the code's own "<" and "&" are escaped.
        auto* capabilities = new QDBusPendingCallWatcher(
            bus_.asyncCall(QDBusMessage::createMethodCall(service_name(), object_path(), interface_name(),
                                                          QStringLiteral("GetCapabilities")),
                           kCallTimeoutMs),
            this);
        connect(capabilities, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> reply = *call;
            if (!reply.isError()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
        });
    }
}

Notifier::~Notifier() = default;

// An activatable service counts as present though it is not running: the first Notify call makes
// the bus start it.
bool Notifier::service_present() const { return bus_.isConnected() && (registered_ || activatable_); }

void Notifier::show(const CodeNotice& notice) {
    if (!service_present()) {
        show_in_tray(notice);
        return;
    }
    // The old group's notification stays on the screen; only its tracking ends, so nothing
    // replaces it any more. Replacing id 0 asks the service for a new notification.
    if (notice.group != current_.group) {
        current_ = Current{};
        current_.group = notice.group;
        send(notice, 0);
        return;
    }
    // The group's notification is on its way: its id, needed to replace it, is not known yet.
    if (current_.waiting) {
        // Overwrites a notice already held back: if A is under way and B then C arrive, only C is
        // sent after A's answer.
        current_.pending = notice;
        return;
    }
    // The id is 0 again after the notification was closed or a call failed, and the same call then
    // opens a new one.
    send(notice, current_.id);
}

void Notifier::send(const CodeNotice& notice, uint replaces) {
    const QString body = shown(notice.body);
    QStringList actions;
    // The list alternates key and label; the key is what comes back in action_invoked().
    if (!notice.copy_text.empty()) actions << copy_action() << QCoreApplication::translate("Notifier", "复制");
    QVariantMap hints;
    // The hint must travel as a D-Bus byte, hence the uchar; a plain int would be sent as another
    // type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_name(), object_path(), interface_name(), QStringLiteral("Notify"));
    // The order and exact types of these arguments form the signature of Notify, so the casts
    // matter. The final -1 leaves the display time to the service.
    call << QStringLiteral("Quorvel") << replaces << QString() << shown(notice.title)
         << (markup_ ? body.toHtmlEscaped() : body) << actions << hints << static_cast<qint32>(-1);
    if (notice.group == current_.group) current_.waiting = true;
    route_ = Route::desktop;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    // The notice is captured by value: the caller's reference may be gone when the answer arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, replaces](QDBusPendingCallWatcher* reply_call) {
                reply_call->deleteLater();
                const QDBusPendingReply<uint> reply = *reply_call;
                sent(notice, replaces, reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
            });
}

void Notifier::sent(const CodeNotice& notice, uint replaces, std::optional<uint> id) {
    const bool current = notice.group == current_.group;
    if (!id) {
        // The service failed: the tray tells the group as it stands now.
        std::optional<CodeNotice> newest;
        if (current) {
            newest = std::move(current_.pending);
            current_.pending.reset();
            current_.waiting = false;
            current_.id = 0;
        }
        show_in_tray(newest ? *newest : notice);
        return;
    }
    if (replaces != 0 && *id != replaces) copy_texts_.erase(replaces);
    if (notice.copy_text.empty())
        copy_texts_.erase(*id);
    else
        copy_texts_[*id] = {from_gbk(notice.copy_text),
                            QList<quint64>(notice.copied_rows.begin(), notice.copied_rows.end())};
    while (copy_texts_.size() > kMaxKept) copy_texts_.erase(copy_texts_.begin());
    emit delivered(notice.group, *id);
    if (!current) return;
    current_.id = *id;
    current_.waiting = false;
    if (current_.pending) {
        const CodeNotice next = std::move(*current_.pending);
        current_.pending.reset();
        send(next, current_.id);
    }
}

void Notifier::action_invoked(uint id, const QString& action) {
    if (action != copy_action()) return;
    const auto it = copy_texts_.find(id);
    if (it != copy_texts_.end()) emit copy_requested(it->second.text, it->second.rows);
}

void Notifier::notification_closed(uint id, uint) {
    copy_texts_.erase(id);
    // During a call the id is left as it is, because sent() sets it from the answer.
    if (id == current_.id && !current_.waiting) current_.id = 0;  // a later code of the group shows anew
}

void Notifier::show_in_tray(const CodeNotice& notice) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        route_ = Route::none;
        return;
    }
    if (!tray_) {
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        tray_ = new QSystemTrayIcon(icon, this);
        tray_->setToolTip(QStringLiteral("Quorvel"));
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!tray_copy_.text.isEmpty()) emit copy_requested(tray_copy_.text, tray_copy_.rows);
        });
        tray_->show();
    }
    tray_copy_ = {from_gbk(notice.copy_text), QList<quint64>(notice.copied_rows.begin(), notice.copied_rows.end())};
    tray_->showMessage(shown(notice.title), shown(notice.body), QSystemTrayIcon::Information, kTrayMessageMs);
    route_ = Route::tray;
    emit delivered(notice.group, 0);
}

}  // namespace quorvel
