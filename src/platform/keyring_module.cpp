// quorvel-keyring.so: KeychainStore for quorvel-cli, each call waited for in an event loop of
// its own. The Qt application is made at the first call and ended by quorvel_keyring_close.
#include "platform/keyring_module.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/keychain_store.h"

namespace {

std::unique_ptr<QCoreApplication>& application() {
    static std::unique_ptr<QCoreApplication> app;
    return app;
}

// The store of the desktop client (the same service name), with a Qt application to answer on,
// made before any event loop.
quorvel::KeychainStore store(int timeout_ms) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorvel-cli";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
        application() = std::make_unique<QCoreApplication>(argc, argv);
    }
    return quorvel::KeychainStore(QStringLiteral("Quorvel"), timeout_ms);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) char* quorvel_keyring_load(const char* key, int timeout_ms) {
    quorvel::KeychainStore keychain = store(timeout_ms);
    std::optional<std::string> answer;
    QEventLoop loop;
    keychain.load(key, [&](std::string password) {
        answer = std::move(password);
        loop.quit();
    });
    if (!answer) loop.exec();
    if (!answer || answer->empty()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(answer->size() + 1));
    if (copy) std::memcpy(copy, answer->c_str(), answer->size() + 1);
    return copy;
}

extern "C" __attribute__((visibility("default"))) int quorvel_keyring_save(const char* key, const char* password,
                                                                           int timeout_ms) {
    quorvel::KeychainStore keychain = store(timeout_ms);
    std::optional<bool> kept;
    QEventLoop loop;
    keychain.save(key, password, [&](bool ok) {
        kept = ok;
        loop.quit();
    });
    if (!kept) loop.exec();
    return kept.value_or(false) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void quorvel_keyring_close() { application().reset(); }
