// Holds a history database's write lock from a connection of its own, on a thread, until
// released: another program in the middle of a long write, as SQLite's lock shows it.
#pragma once

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "client/history_store.h"

namespace quorvel::test {

class DatabaseHold {
public:
    explicit DatabaseHold(const std::string& path) {
        std::promise<bool> taken;
        std::future<bool> answer = taken.get_future();
        thread_ = std::thread([this, path, taken = std::move(taken)]() mutable {
            HistoryStore store;
            bool told = false;
            if (store.open_existing(path)) {
                store.in_transaction([&] {
                    told = true;
                    taken.set_value(true);
                    std::unique_lock lock(mutex_);
                    released_changed_.wait(lock, [this] { return released_; });
                    return false;  // nothing written
                });
            }
            if (!told) taken.set_value(false);
        });
        held_ = answer.get();
    }
    ~DatabaseHold() {
        release();
        thread_.join();
    }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    bool held() const { return held_; }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
    bool held_ = false;
    std::thread thread_;
};

}  // namespace quorvel::test
