// Writers of the settings file on different threads (a login finishing on a worker, a save on
// the window thread) take this lock, so that one read-modify-replace never undoes another.
#pragma once

#include <mutex>

namespace quorvel {

inline std::mutex& settings_write_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace quorvel
