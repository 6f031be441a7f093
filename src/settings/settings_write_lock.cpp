/*
 * Takes one process-wide mutex first, then an flock on the file's folder, and releases them in
 * reverse: the destructor closes the descriptor before the member threads_ is destroyed.
 */
#include "settings/settings_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {
namespace {

std::mutex& thread_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

SettingsWriteLock::SettingsWriteLock(const SettingsFile& file) : threads_(thread_mutex()) {
    const std::string path = file.path();
    if (path.empty()) return;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    // A signal can end the wait with EINTR, so the call repeats until it succeeds or fails
    // otherwise.
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SettingsWriteLock::~SettingsWriteLock() {
    // Closing the file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel
