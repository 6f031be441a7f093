// What every window shares: GBK <-> QString at the window edge, the one message box,
// opening web pages, and running blocking work off the window thread.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>

namespace quorvel {

QString from_gbk(const std::string& gbk);
std::string to_gbk(const QString& text);

// The client's font for every window: 12 px with a CJK family, so the Chinese captions fit
// their small controls. Call once after the QApplication exists.
void set_client_font();

// Message boxes: title "信息：", plain text, no icon, modal to the client's windows.
// Tests call set_test_mode(true): boxes are then recorded instead of shown, and
// ask_yes_no answers with the next queued answer (default: No).
namespace message_box {
void show(const QString& text);
bool ask_yes_no(const QString& text);
void set_test_mode(bool on);
QStringList take_shown();          // texts shown since the last call (test mode)
void queue_answer(bool yes);       // next ask_yes_no answer (test mode)
}  // namespace message_box

// Hands an address to the desktop's browser; only http:// and https:// addresses are opened.
// Returns false when refused or failed. In test mode the address is recorded instead.
bool open_url(const QString& url);
QStringList take_opened_urls();    // test mode

// Runs `work` on the client's worker pool and then `done(result)` on the thread of `context`
// (normally a window), unless `context` was destroyed meanwhile. Blocking network calls inside
// `work` should pass background_stop() as their stop flag, so that shutdown ends them quickly.
void run_on_worker(std::function<void()> work);
template <typename Result>
void run_in_background(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
    QPointer<QObject> guard(context);
    run_on_worker([guard, work = std::move(work), done = std::move(done)]() mutable {
        Result result = work();
        // Delivered through the application object, which outlives every window; the
        // guard is checked on the window thread, where windows are destroyed.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done = std::move(done), result = std::move(result)]() mutable {
            if (guard) done(std::move(result));
        }, Qt::QueuedConnection);
    });
}
// Set at shutdown; every background exchange watches it.
const std::atomic<bool>* background_stop();
// Sets the stop flag and waits for the worker pool to drain. Called once by the entry.
void stop_background_work();

}  // namespace quorvel
