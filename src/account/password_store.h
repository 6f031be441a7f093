// Where the client remembers a password: the desktop's credential store, never the settings
// file. Both calls return at once; a store that is missing or fails remembers nothing, and
// says so only to a caller that asks.
#pragma once

#include <functional>
#include <string>

namespace quorvel {

class PasswordStore {
public:
    virtual ~PasswordStore() = default;

    // Calls `done` exactly once, later, with the password kept for `user` (GBK bytes),
    // or the empty text when there is none or the store cannot be reached.
    virtual void load(const std::string& user, std::function<void(std::string)> done) = 0;
    // Whether the store kept a password it was given: false when there is no store, it failed or
    // did not answer in time.
    using KeptHandler = std::function<void(bool kept)>;
    // Keeps `password` for `user`. May be called from any thread; `kept`, when given, is called
    // exactly once, later, on the window thread.
    virtual void save(const std::string& user, const std::string& password, KeptHandler kept = {}) = 0;
};

}  // namespace quorvel
