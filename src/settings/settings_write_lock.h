// Writers of the settings file take this lock, so that one read-modify-replace never undoes
// another: the threads of one process (a login finishing on a worker, a save on the window
// thread) through a mutex, and the processes of one user (the desktop client and any number
// of quorvel-cli) through an advisory lock on the folder that holds the file. The file itself
// cannot carry the lock, as every write replaces it by a rename; the folder leaves no file
// of its own behind.
#pragma once

#include <mutex>

#include "settings/settings_file.h"

namespace quorvel {

class SettingsWriteLock {
public:
    // Waits for the lock. Where the folder cannot be locked (there is none), only the threads of
    // this process are kept apart: the write that follows fails there anyway.
    explicit SettingsWriteLock(const SettingsFile& file);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock&) = delete;
    SettingsWriteLock& operator=(const SettingsWriteLock&) = delete;

    // The other processes are kept out too.
    bool across_processes() const { return fd_ >= 0; }

private:
    std::unique_lock<std::mutex> threads_;
    int fd_ = -1;
};

}  // namespace quorvel
