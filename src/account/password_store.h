// Where the client remembers a password: the desktop's credential store, never the settings
// file. Both calls return at once; a store that is missing or fails simply remembers nothing.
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
    // Keeps `password` for `user`; failures are not reported. May be called from any thread.
    virtual void save(const std::string& user, const std::string& password) = 0;
};

}  // namespace quorvel
