#include "files/durable_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

FileResult failure(FileError error, int system_error = 0) { return {error, system_error}; }

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is durable only once the directory that records it is on the disk.
void sync_directory_of(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct Temporary {
    std::string name;  // empty when it could not be written
    FileResult result;
};

std::mutex modes_mutex;
std::string modes_ignored_folder;
bool modes_ignored_noted = false;

void note_modes_ignored(const std::string& path) {
    std::lock_guard lock(modes_mutex);
    if (modes_ignored_noted) return;
    modes_ignored_noted = true;
    modes_ignored_folder = directory_of(path);
}

// A file system without permission bits (FAT) takes fchmod without a word, or refuses it; the
// person is told once, and the file is written all the same.
void check_mode_held(int fd, mode_t wanted, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & 0777) == (wanted & 0777)) return;
    note_modes_ignored(path);
}

void set_mode(int fd, mode_t wanted, const std::string& path) {
    if (::fchmod(fd, wanted) == 0) {
        check_mode_held(fd, wanted, path);
    } else if (errno == EPERM || errno == ENOTSUP || errno == EROFS) {
        note_modes_ignored(path);
    }
}

// Writes the content, flushed to the disk, into a new file (made exclusively, so nothing
// planted under its name is used) beside `path`, with the permission bits `mode`.
Temporary write_temporary(const std::string& path, std::string_view content, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {{}, failure(FileError::create_failed, errno)};
        }
        int error = 0;
        set_mode(fd, mode, path);
        bool ok = write_all(fd, content) && ::fsync(fd) == 0;
        if (!ok) error = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ::unlink(name.c_str());
            return {{}, failure(FileError::write_failed, error)};
        }
        return {std::move(name), {}};
    }
    return {{}, failure(FileError::create_failed, EEXIST)};
}

// Nobody but the person (or root) can add or replace a name in the folder.
bool folder_is_own(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool read_only_stat(const std::string& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // Root may write any file; for anyone else the permission bits decide.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
}

}  // namespace

FileRead read_file(const std::string& path, std::size_t limit) {
    FileRead result;
    const KeptPath kept = kept_path(path);
    if (kept.error != FileError::none) {
        result.error = kept.error;
        return result;
    }
    // O_NONBLOCK: a FIFO at the path must not hang the reader. O_NOFOLLOW: a link put there
    // after kept_path looked is not followed either.
    const int fd = ::open(kept.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.state = ReadState::missing;
        } else {
            result.error = errno == ELOOP ? FileError::link : FileError::unreadable;
        }
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.error = FileError::not_regular;
        return result;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        result.error = FileError::foreign;
        return result;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        ::close(fd);
        result.error = FileError::too_large;
        return result;
    }
    // A file made before the client kept its files private, or by hand, becomes private now.
    if ((st.st_mode & 077) != 0) {
        set_mode(fd, st.st_mode & 07700, kept.path);
        ::fstat(fd, &st);
    }
    result.mode = st.st_mode & 07777;
    try {
        // Read straight into the text; a file that grows meanwhile is followed up to the limit.
        std::size_t length = 0;
        result.text.resize(static_cast<std::size_t>(st.st_size) + 1);
        for (;;) {
            if (length == result.text.size()) {
                if (length > limit) {
                    result.error = FileError::too_large;
                    break;
                }
                result.text.resize(std::min(2 * length + 4096, limit + 1));
            }
            const ssize_t n = ::read(fd, result.text.data() + length, result.text.size() - length);
            if (n > 0) {
                length += static_cast<std::size_t>(n);
            } else if (n == 0) {
                result.text.resize(length);
                if (length > limit) {
                    result.error = FileError::too_large;
                } else {
                    result.state = ReadState::ok;
                }
                break;
            } else if (errno != EINTR) {
                result.error = FileError::unreadable;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result.error = FileError::no_memory;
    }
    ::close(fd);
    if (result.state != ReadState::ok) {
        result.text.clear();
        result.text.shrink_to_fit();
    }
    return result;
}

KeptPath kept_path(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path};
    if (!folder_is_own(directory_of(path))) return {path, FileError::link};
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {path};
    std::string target(resolved);
    std::free(resolved);
    return {std::move(target)};
}

bool is_read_only(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && read_only_stat(path, st);
}

FileResult replace_file(const std::string& given_path, const std::string& content, std::optional<mode_t> given_mode,
                        Links links) {
    std::string path = given_path;
    if (links == Links::own) {
        KeptPath kept = kept_path(given_path);
        if (kept.error != FileError::none) return failure(kept.error);
        path = std::move(kept.path);
    }
    struct stat st {};
    mode_t mode = given_mode.value_or(0600);
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            if (st.st_uid != ::geteuid()) return failure(FileError::foreign);
            if (read_only_stat(path, st)) return failure(FileError::read_only);
            if (!given_mode) mode = st.st_mode & 07700;
        } else if (!S_ISLNK(st.st_mode)) {
            // A directory, a FIFO, a device: never replaced by a file.
            return failure(FileError::not_regular);
        }
    } else if (errno != ENOENT) {
        return failure(FileError::unreadable, errno);
    }
    Temporary temporary = write_temporary(path, content, mode);
    if (temporary.name.empty()) return temporary.result;
    if (::rename(temporary.name.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.name.c_str());
        return failure(FileError::rename_failed, error);
    }
    sync_directory_of(path);
    return {};
}

FileResult create_file(const std::string& path, const std::string& content) {
    struct stat st {};
    // Anything at the path counts; when that cannot be told, nothing is written.
    if (::lstat(path.c_str(), &st) == 0) return failure(FileError::exists);
    if (errno != ENOENT) return failure(FileError::unreadable, errno);

    Temporary temporary = write_temporary(path, content, 0600);
    if (temporary.name.empty()) return temporary.result;
    // A hard link never replaces a file that appeared meanwhile. Where the file system has no
    // hard links, fall back to a rename after checking again.
    FileResult result;
    if (::link(temporary.name.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            result = failure(FileError::exists);
        } else if (::lstat(path.c_str(), &st) == 0) {
            result = failure(FileError::exists);
        } else if (errno != ENOENT || ::rename(temporary.name.c_str(), path.c_str()) != 0) {
            result = failure(FileError::rename_failed, errno);
        }
    }
    ::unlink(temporary.name.c_str());
    if (result) sync_directory_of(path);
    return result;
}

FileResult rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_directory_of(to);
        return {};
    }
    if (errno == EEXIST) return failure(FileError::exists);
    if (errno != EINVAL && errno != ENOSYS) return failure(FileError::rename_failed, errno);
    // The file system cannot rename without replacing: a hard link and an unlink do the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno == EEXIST ? failure(FileError::exists) : failure(FileError::rename_failed, errno);
    }
    ::unlink(from.c_str());
    sync_directory_of(to);
    return {};
}

int open_kept_file(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    if ((st.st_mode & 077) != 0) set_mode(fd, st.st_mode & 07700, path);
    return fd;
}

FileError keep_private(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return FileError::none;
        return errno == ELOOP ? FileError::link : FileError::unreadable;
    }
    struct stat st {};
    FileError error = FileError::none;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = FileError::not_regular;
    } else if (st.st_uid != ::geteuid()) {
        error = FileError::foreign;
    } else if ((st.st_mode & 077) != 0) {
        set_mode(fd, st.st_mode & 07700, path);
    }
    ::close(fd);
    return error;
}

std::string take_modes_ignored() {
    std::lock_guard lock(modes_mutex);
    return std::exchange(modes_ignored_folder, std::string());
}

}  // namespace quorvel
