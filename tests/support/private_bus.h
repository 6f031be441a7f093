// A private D-Bus session bus for a test: its own dbus-daemon (Debian package dbus-daemon),
// started with a small configuration that activates no service of the machine, and ended
// with the helper. Beside it, a notification service of the test's own that records the
// calls of org.freedesktop.Notifications and can answer with the service's two signals.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <vector>

namespace quorvel::test {

// Runs a throwaway dbus-daemon, hands out connections to it, and answers notification calls there
// in place of a desktop. The constructor does the whole start-up, so callers check running() once
// and then take connections from connect(). A NotificationService is started on one of these;
// calls that arrive go through handleMessage, which stores each Notify and replies. Signals travel
// the other way, over the connection that start() kept, so start() has to come before
// invoke_action() and close().
class PrivateBus {
public:
    PrivateBus() {
        // Each early return leaves address_ empty, which is how running() learns that the start
        // failed.
        if (!dir_.isValid()) return;
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        // With unix:dir the daemon picks the socket's name itself, so the address is known only
        // once it prints it. The policy lets any client own any name; without that,
        // registerService would be refused.
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=" +
            dir_.path().toUtf8() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        // Closing flushes the buffered text to disk before the daemon opens the file by its path.
        file.close();
        // --nofork keeps the daemon a direct child, so that state() and terminate() act on the
        // daemon itself.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(10000)) return;
        // Output may arrive in pieces, so this waits for a whole line. It gives up when 10 seconds
        // bring no data or the daemon exits.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Qt keeps named connections in a process-wide table until they are disconnected by name.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) {
                daemon_.kill();
                daemon_.waitForFinished(5000);
            }
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address shows that the start succeeded, the state that the daemon has not exited since.
    bool running() const { return !address_.isEmpty() && daemon_.state() == QProcess::Running; }
    QString address() const { return address_; }

    // A connection of its own to this bus, closed with the helper.
    QDBusConnection connect(const QString& name) {
        // connectToBus returns the existing connection when a name is already in use. The counter
        // separates calls on one helper and the object's address separates helpers: the first
        // connect("app") gives "app-1-" plus that address.
        const QString unique = name + QStringLiteral("-") + QString::number(++count_) + QStringLiteral("-") +
                               QString::number(reinterpret_cast<quintptr>(this));
        names_ << unique;
        return QDBusConnection::connectToBus(address_, unique);
    }

private:
    // Declared before daemon_, so it is destroyed after it and the folder outlasts the process
    // using it.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
    int count_ = 0;
};

// org.freedesktop.Notifications as a desktop runs it, recording each Notify call.
class NotificationService : public QDBusVirtualObject {
public:
    struct Call {
        QString app_name;
        uint replaces_id = 0;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout = 0;
        uint id = 0;  // what the service answered
        // Steady time, so the gap between two calls is unaffected by changes to the system clock.
        std::chrono::steady_clock::time_point at;
    };

    explicit NotificationService(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")})
        : capabilities_(std::move(capabilities)) {}

    // Registers the object and the service's name on `bus`.
    bool start(QDBusConnection bus) {
        // The object is registered before the name, so a client that sees the name finds the
        // object there. If the first step fails, the name is not claimed.
        bus_ = std::make_unique<QDBusConnection>(bus);
        return bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // A later Notify may reallocate the vector, so don't hold a reference to one element across
    // the event loop.
    const std::vector<Call>& calls() const { return calls_; }

    // The person chose the action `key` on notification `id`; or it went away.
    void invoke_action(uint id, const QString& key) {
        // The id is not checked against calls_, so a test can also signal an id that was never
        // handed out.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus_->send(signal);
    }
    void close(uint id, uint reason = 2) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        signal << id << reason;
        bus_->send(signal);
    }

    // handleMessage does not consult this text; a change to a method's arguments has to be made in
    // both places.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False leaves the message to Qt; the paths below return true because they have sent a
        // reply themselves.
        if (message.interface() != QStringLiteral("org.freedesktop.Notifications")) return false;
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // The signature check guarantees eight arguments of the expected types, so args[0] to
        // args[7] need no further checks. A Notify of another shape ends at the UnknownMethod
        // error.
        if (member == QStringLiteral("Notify") && message.signature() == QStringLiteral("susssasa{sv}i")) {
            Call call;
            call.at = std::chrono::steady_clock::now();
            call.app_name = args[0].toString();
            call.replaces_id = args[1].toUInt();
            call.app_icon = args[2].toString();
            call.summary = args[3].toString();
            call.body = args[4].toString();
            call.actions = args[5].toStringList();
            // Qt delivers a{sv} still packed in a QDBusArgument, which qdbus_cast unpacks; the
            // string list before it arrives already converted.
            call.hints = qdbus_cast<QVariantMap>(args[6]);
            call.expire_timeout = args[7].toInt();
            // Ids start at 1, since 0 means "replaces nothing". A new call gets 1, a call
            // replacing 1 answers 1 again, and the next new one gets 2. A replacement is still
            // stored as an entry of its own.
            call.id = call.replaces_id != 0 ? call.replaces_id : ++last_id_;
            calls_.push_back(call);
            connection.send(message.createReply(QVariant::fromValue(call.id)));
            return true;
        }
        if (member == QStringLiteral("GetCapabilities")) {
            // Wrapped in one QVariant, the list goes out as a single array argument; the QList
            // below becomes four separate strings.
            connection.send(message.createReply(QVariant::fromValue(capabilities_)));
            return true;
        }
        if (member == QStringLiteral("GetServerInformation")) {
            connection.send(message.createReply(QList<QVariant>{QStringLiteral("test"), QStringLiteral("quorvel"),
                                                                QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (member == QStringLiteral("CloseNotification")) {
            connection.send(message.createReply());
            return true;
        }
        // An error reply spares the caller a wait until its call times out.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    QStringList capabilities_;
    // Null until start() runs; a pointer because QDBusConnection has no default constructor.
    std::unique_ptr<QDBusConnection> bus_;
    std::vector<Call> calls_;
    uint last_id_ = 0;
};

}  // namespace quorvel::test
