// The password store on the desktop's credential store (Secret Service, KWallet, ...), through
// QtKeychain. Never falls back to a plain file: without a store nothing is remembered.
#pragma once

#include <QString>

#include "account/password_store.h"

namespace quorvel {

class KeychainStore : public PasswordStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("Quorvel"), int timeout_ms = 5000);

    // Answers on the window thread; a store that does not answer within the time-out counts
    // as empty, so the password box is never filled long after the window opened.
    void load(const std::string& user, std::function<void(std::string)> done) override;
    // A store that does not answer within the time-out has not kept it.
    void save(const std::string& user, const std::string& password, KeptHandler kept = {}) override;

private:
    QString service_;
    int timeout_ms_;
};

}  // namespace quorvel
