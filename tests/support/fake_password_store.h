// A password store in memory: keeps what it is given, or drops everything like a desktop
// without a credential store; its answers can be held back to come late.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "account/password_store.h"

namespace quorvel::test {

class FakePasswordStore : public PasswordStore {
public:
    explicit FakePasswordStore(bool available = true) : available_(available) {}

    void load(const std::string& user, std::function<void(std::string)> done) override {
        asked.push_back(user);
        auto answer = [this, user, done] {
            const auto it = kept.find(user);
            done(available_ && it != kept.end() ? it->second : std::string());
        };
        if (defer) {
            deferred.push_back(answer);
            return;
        }
        answer();
    }
    void save(const std::string& user, const std::string& password, KeptHandler told = {}) override {
        ++saves;
        if (available_) kept[user] = password;
        if (told) told(available_);
    }

    std::map<std::string, std::string> kept;
    int saves = 0;
    std::vector<std::string> asked;  // the keys load() was asked for, in order
    // While set, load() answers only when the test calls the deferred answers.
    bool defer = false;
    std::vector<std::function<void()>> deferred;

private:
    bool available_;
};

}  // namespace quorvel::test
