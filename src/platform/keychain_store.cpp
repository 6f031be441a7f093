#include "platform/keychain_store.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "text/charset.h"

namespace quorvel {
namespace {

// The entry's name: the account as the person reads it.
QString entry_key(const std::string& gbk_user) { return QString::fromStdString(gbk_to_utf8(gbk_user)); }

// Whichever comes first, the store's answer or the time-out, answers; the other is ignored.
template <typename Value>
struct FirstAnswer {
    std::function<void(Value)> done;
    bool answered = false;
    void answer(Value value) {
        if (answered) return;
        answered = true;
        if (done) done(std::move(value));
    }
};

}  // namespace

KeychainStore::KeychainStore(QString service, int timeout_ms) : service_(std::move(service)), timeout_ms_(timeout_ms) {}

void KeychainStore::load(const std::string& user, std::function<void(std::string)> done) {
    auto pending = std::make_shared<FirstAnswer<std::string>>();
    pending->done = std::move(done);

    if (user.empty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [pending] { pending->answer({}); });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry_key(user));
    QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(), [pending](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        const QByteArray data = read->error() == QKeychain::NoError ? read->binaryData() : QByteArray();
        pending->answer(data.toStdString());
    });
    QTimer::singleShot(timeout_ms_, QCoreApplication::instance(), [pending] { pending->answer({}); });
    job->start();
}

void KeychainStore::save(const std::string& user, const std::string& password, KeptHandler kept) {
    auto pending = std::make_shared<FirstAnswer<bool>>();
    pending->done = std::move(kept);
    // Jobs live on the application's thread, whichever thread asks; they delete themselves
    // when done and so outlive the window that asked. An empty password removes the entry
    // rather than keeping an empty secret.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [service = service_, key = entry_key(user), timeout_ms = timeout_ms_, pending,
         data = QByteArray(password.data(), static_cast<qsizetype>(password.size()))] {
            if (key.isEmpty()) return pending->answer(false);
            QKeychain::Job* job = nullptr;
            if (data.isEmpty()) {
                job = new QKeychain::DeletePasswordJob(service);
            } else {
                auto* write = new QKeychain::WritePasswordJob(service);
                write->setBinaryData(data);
                job = write;
            }
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            job->setKey(key);
            QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(),
                             [pending, removing = data.isEmpty()](QKeychain::Job* j) {
                                 // Nothing to remove is as good as removed.
                                 pending->answer(j->error() == QKeychain::NoError ||
                                                 (removing && j->error() == QKeychain::EntryNotFound));
                             });
            QTimer::singleShot(timeout_ms, QCoreApplication::instance(), [pending] { pending->answer(false); });
            job->start();
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
