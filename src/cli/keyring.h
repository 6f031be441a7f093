// The desktop's password store for quorvel-cli, through quorvel-keyring.so, loaded at the first
// question: a command that never asks the store (a password on stdin, no proxy password)
// starts without Qt.
#pragma once

#include <string>

namespace quorvel::cli {

class Keyring {
public:
    explicit Keyring(int timeout_ms) : timeout_ms_(timeout_ms) {}
    ~Keyring();
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    // The password kept for `key` (GBK), empty when none or without a store.
    std::string load(const std::string& key);
    // Keeps (or, for the empty text, removes) the password; false when the store did not.
    bool save(const std::string& key, const std::string& password);
    // Why there is no store: the module could not be loaded. Empty while there is one.
    const std::string& unavailable() const { return error_; }

private:
    bool open();

    int timeout_ms_;
    bool tried_ = false;
    void* module_ = nullptr;
    std::string error_;
};

}  // namespace quorvel::cli
