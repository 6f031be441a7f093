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

}  // namespace

KeychainStore::KeychainStore(QString service, int load_timeout_ms)
    : service_(std::move(service)), load_timeout_ms_(load_timeout_ms) {}

void KeychainStore::load(const std::string& user, std::function<void(std::string)> done) {
    // Whichever comes first, the store's answer or the time-out, answers; the other is ignored.
    struct Pending {
        std::function<void(std::string)> done;
        bool answered = false;
        void answer(std::string password) {
            if (answered) return;
            answered = true;
            done(std::move(password));
        }
    };
    auto pending = std::make_shared<Pending>();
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
    QTimer::singleShot(load_timeout_ms_, QCoreApplication::instance(), [pending] { pending->answer({}); });
    job->start();
}

void KeychainStore::save(const std::string& user, const std::string& password) { save(user, password, nullptr); }

void KeychainStore::save(const std::string& user, const std::string& password, std::function<void(bool)> done) {
    if (user.empty()) {
        if (done) QTimer::singleShot(0, QCoreApplication::instance(), [done] { done(false); });
        return;
    }
    // Jobs live on the application's thread, whichever thread asks; they delete themselves
    // when done and so outlive the login window that asked. An empty password removes the
    // entry rather than keeping an empty secret.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [service = service_, key = entry_key(user),
         data = QByteArray(password.data(), static_cast<qsizetype>(password.size())), done = std::move(done)] {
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
            if (done)
                QObject::connect(
                    job, &QKeychain::Job::finished, QCoreApplication::instance(),
                    [done, removing = data.isEmpty()](QKeychain::Job* j) {
                        done(j->error() == QKeychain::NoError || (removing && j->error() == QKeychain::EntryNotFound));
                    });
            job->start();
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
