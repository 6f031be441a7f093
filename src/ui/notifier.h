// Desktop notifications of arriving codes: through the freedesktop notification service on
// the session bus (org.freedesktop.Notifications), with an action "复制"; where no such
// service runs, a message of a tray icon (a click on it copies). A notice of the group shown
// last replaces that notification instead of adding another.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "client/code_alerts.h"

class QSystemTrayIcon;

namespace quorvel {

class Notifier : public QObject {
    Q_OBJECT
public:
    enum class Route {
        none,     // nothing shown yet, or neither a service nor a tray
        desktop,  // the notification service
        tray,     // the tray icon's message
    };

    static const QString& service_name();  // org.freedesktop.Notifications
    static const QString& object_path();   // /org/freedesktop/Notifications
    static const QString& copy_action();   // the action's key, "copy"; its label is "复制"

    // `bus` is the session bus, or a test's own.
    explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Notifier() override;

    // Shows a notice: a new notification for a new group, the group's one replaced otherwise.
    void show(const CodeNotice& notice);
    // Where the last notice went.
    Route last_route() const { return route_; }

signals:
    // The person chose "复制" (or clicked the tray's message): the text to put on the clipboard,
    // and the rows whose codes that text holds.
    void copy_requested(const QString& text, const QList<quint64>& rows);
    // A notice is out: the service took it (`id`, its notification), or the tray showed it (0).
    void delivered(quint64 group, uint id);

private slots:
    void action_invoked(uint id, const QString& action);
    void notification_closed(uint id, uint reason);

private:
    bool service_present() const;
    void send(const CodeNotice& notice, uint replaces);
    void sent(const CodeNotice& notice, uint replaces, std::optional<uint> id);
    void show_in_tray(const CodeNotice& notice);

    QDBusConnection bus_;
    bool registered_ = false;   // the service runs now
    bool activatable_ = false;  // the bus starts it on the first call
    bool markup_ = true;        // the service reads the body as markup (most do)
    Route route_ = Route::none;

    // The notification of the newest group.
    struct Current {
        std::uint64_t group = 0;
        uint id = 0;                        // the service's id; 0 until it answered
        bool waiting = false;               // a Notify call is under way
        std::optional<CodeNotice> pending;  // the group's newest notice, sent once the id is known
    };
    Current current_;
    struct CopyAction {
        QString text;
        QList<quint64> rows;
    };
    std::map<uint, CopyAction> copy_texts_;  // by the service's id; the oldest go first

    QSystemTrayIcon* tray_ = nullptr;
    CopyAction tray_copy_;
};

}  // namespace quorvel
