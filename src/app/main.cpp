// The entry: the command line, shared state, the shutdown routine, then the windows
// (Application); the program ends when its last window closes or when MainWindow asks for the
// end.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <thread>

#include "app/application.h"
#include "app/command_line.h"
#include "http/http_module.h"
#include "platform/keychain_store.h"
#include "session/session_state.h"
#include "settings/extended_settings.h"
#include "settings/settings_file.h"
#include "ui/client_font.h"
#include "ui/login_window.h"
#include "ui/message_box.h"
#include "ui/translations.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "3.9"
#endif

#ifndef QUORVEL_ICON_DIR
#define QUORVEL_ICON_DIR "/usr/share/icons/hicolor"
#endif

using namespace quorvel;

namespace {

// Calls `then` once, soon after `window` first appeared on the screen: what the first window
// does not need waits until it is there.
class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWindow* window, std::function<void()> then) : window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                then_();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWindow* window_;
    std::function<void()> then_;
};

// The installed icons by their paths: a search of the icon themes costs the start more than
// the window needs.
QIcon client_icon() {
    QIcon icon;
    for (const char* size : {"48x48", "256x256"}) {
        const QString path =
            QStringLiteral(QUORVEL_ICON_DIR "/%1/apps/example.quorvel.Quorvel.png").arg(QLatin1String(size));
        if (QFile::exists(path)) icon.addFile(path);
    }
    // Run from its build folder, nothing is installed: the same icon, built in.
    return icon.isNull() ? QIcon(QStringLiteral(":/icons/quorvel.png")) : icon;
}

}  // namespace

int main(int argc, char** argv) {
    // The name also names the user's configuration folder (~/.config/quorvel).
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    answer_in_terminal(argc, argv);

    QApplication app(argc, argv);
    const CommandLine command_line = read_command_line(app);
    QApplication::setQuitOnLastWindowClosed(true);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvel.Quorvel"));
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

    // Without its exchanges the client can do nothing: said at once, in the person's language.
    if (const std::string missing = http_module_missing(); !missing.empty()) {
        const QString text =
            QCoreApplication::translate("main", "客户端不完整: 找不到网络模块 %1，无法连接服务。请重新安装客户端。")
                .arg(QString::fromStdString(missing));
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));  // for a start from a terminal, too
        message_box::show(text);
        return 1;
    }

    client.open_login();
    // Once the login window is there: its icon, and libcurl loaded on a thread of its own, so
    // that the first login does not wait for it.
    std::thread loading;
    if (QWindow* window = client.login_window() ? client.login_window()->windowHandle() : nullptr) {
        new AfterFirstFrame(window, [&loading] {
            QApplication::setWindowIcon(client_icon());
            loading = std::thread([] {
                const std::string why = load_http_module();
                if (why.empty()) return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [why] {
                        const QString text = QCoreApplication::translate("main", "无法载入网络模块，无法连接服务: %1")
                                                 .arg(QString::fromStdString(why));
                        std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));  // for a start from a terminal, too
                        message_box::show(text);
                    },
                    Qt::QueuedConnection);
            });
        });
    }
    app.exec();
    if (loading.joinable()) loading.join();
    return 0;
}
