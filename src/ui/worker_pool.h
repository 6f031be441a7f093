// The threads that run the client's blocking exchanges off the window thread. Owned by the
// application object; its destructor stops what runs and waits for it.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <functional>

namespace quorvel {

class WorkerPool {
public:
    WorkerPool();
    // stop(), then the pool goes.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `work` on a worker and then `done(result)` on the window thread, unless `context`
    // (normally a window) was destroyed meanwhile. Blocking calls inside `work` pass
    // stop_flag() as their stop flag, so that stop() ends them quickly.
    template <typename Result>
    void run(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
        QPointer<QObject> guard(context);
        start([guard, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            // Delivered through the application object, which outlives every window; the
            // guard is checked on the window thread, where windows are destroyed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard) done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // Set by stop(); every exchange started through run() watches it.
    const std::atomic<bool>* stop_flag() const { return &stop_; }
    // Sets the stop flag and waits for every task to end. Nothing starts afterwards.
    void stop();

private:
    void start(std::function<void()> task);

    std::atomic<bool> stop_{false};
    QThreadPool pool_;
};

}  // namespace quorvel
