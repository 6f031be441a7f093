#include "ui/web_page.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "text/web_address.h"
#include "ui/message_box.h"

namespace quorvel {

namespace {

// How long an opener that has not ended counts as busy with a browser it started.
constexpr int kOpenerBusyMs = 3000;

// Opened on the window thread only.
QStringList& opened() {
    static QStringList list;
    return list;
}
bool run_opener = false;

bool acceptable(const QString& url) {
    // Anything but a web address (a file, a program, another scheme) is refused.
    return is_page_address(url.toStdString()) && QUrl(url, QUrl::StrictMode).isValid();
}

}  // namespace

bool open_url(const QString& url) {
    if (!acceptable(url)) return false;
    if (message_box::test_mode()) {
        opened().append(url);
        return true;
    }
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void open_url_checked(const QString& url, QObject* context, std::function<void(bool)> done) {
    // Whichever comes first answers: the opener's end, its failure to start, or the time-out.
    struct Answer {
        QPointer<QObject> context;
        std::function<void(bool)> done;
        bool given = false;
        void operator()(bool opened) {
            if (given) return;
            given = true;
            if (context) done(opened);
        }
    };
    auto answer = std::make_shared<Answer>(Answer{context, std::move(done)});
    auto later = [answer](bool opened) { QTimer::singleShot(0, [answer, opened] { (*answer)(opened); }); };
    if (!acceptable(url)) return later(false);
    if (message_box::test_mode() && !run_opener) {
        opened().append(url);
        return later(true);
    }
    // No parent, and not deleted while it runs: the client may end meanwhile, and a browser the
    // opener started and waits for must outlive it rather than be killed with it.
    auto* opener = new QProcess;
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, [answer, opener](int code, QProcess::ExitStatus status) {
        (*answer)(status == QProcess::NormalExit && code == 0);
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::errorOccurred, [answer, opener, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        // No xdg-open: whatever else the desktop offers, taken at its word.
        (*answer)(QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)));
        opener->deleteLater();
    });
    QTimer::singleShot(kOpenerBusyMs, opener, [answer] { (*answer)(true); });
    opener->start(QStringLiteral("xdg-open"), {url});
}

QStringList take_opened_urls() {
    QStringList out;
    out.swap(opened());
    return out;
}

void run_opener_in_test_mode(bool on) { run_opener = on; }

}  // namespace quorvel
