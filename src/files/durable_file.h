// The one way the client opens a file it keeps for the person (settings, cookies, the history,
// files set aside): whole-file reads and replacements that never leave a file half written (a
// replacement is written to a new temporary file beside the old one, flushed to the disk and
// renamed over it), and that are never turned against the person: no link is followed where
// someone else could have put it, no other user's file is read or replaced, nothing but a
// regular file is opened, sizes are bounded before reading, and the files are the user's alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace quorvel {

enum class FileError {
    none,
    not_regular,  // something else than a regular file is at the path (a directory, a FIFO)
    unreadable,   // open or read failed (no permission, I/O error)
    too_large,    // larger than the reader's limit
    no_memory,    // the content did not fit in memory
    read_only,    // the file has no write permission: the person keeps it as it is
    exists,       // something is at the path already (create_file)
    create_failed,
    write_failed,  // no space, a file-size limit, an I/O error
    rename_failed,
    link,            // a symbolic link someone else could have put there (its folder is not the person's alone)
    foreign,         // another user's file
    foreign_format,  // a file of another kind, not the client's to rewrite
};

// How a write or a rename ended: ok, or why not (with errno where the system said).
struct FileResult {
    FileError error = FileError::none;
    int system_error = 0;

    bool ok() const { return error == FileError::none; }
    explicit operator bool() const { return ok(); }
};

enum class ReadState { ok, missing, failed };

struct FileRead {
    ReadState state = ReadState::failed;
    FileError error = FileError::none;  // why, when failed
    std::string text;
    mode_t mode = 0;  // permission bits, when ok
};

// Where the file kept at `path` is: the path itself, or, for a symbolic link that only the
// person could have made (its folder is theirs and nobody else may write in it), the file it
// leads to. Any other link fails with `link`. A dangling link of the person's is the path.
struct KeptPath {
    std::string path;
    FileError error = FileError::none;
};
KeptPath kept_path(const std::string& path);

// The whole content of the person's regular file at `path` (by kept_path); missing when
// nothing is there. A file larger than `limit` bytes is not read (failed, too_large); a FIFO or
// a device is refused without blocking (not_regular), another user's file too (foreign). A
// file others may read or write is made the user's alone on the open descriptor.
FileRead read_file(const std::string& path, std::size_t limit);

// A file the person made read-only: no write bit at all, or none the process may use.
bool is_read_only(const std::string& path);

enum class Links {
    own,    // a link the person made leads to the file it names (kept_path)
    never,  // a link at the path is replaced by the file, never followed
};

// Replaces the person's file at `path` with `content` durably. An existing file keeps its
// permission bits less every right of other users; a new one is 0600; `mode`, when given,
// replaces either. A read-only file, another user's file and anything but a regular file are
// not replaced. On failure the old file stays whole and no temporary file is left behind.
FileResult replace_file(const std::string& path, const std::string& content, std::optional<mode_t> mode = {},
                        Links links = Links::own);

// Writes `content` as a new file (0600) at `path` only while nothing is there: a file that
// appears meanwhile is never replaced.
FileResult create_file(const std::string& path, const std::string& content);

// Opens the person's file at `path` with `flags` (open(2)'s; O_CREAT makes it 0600) for a
// caller that reads or writes it piece by piece: never through a symbolic link, only a regular
// file of this user's (a FIFO is refused at once), with no rights for anyone else. -1
// otherwise, errno saying why (ELOOP for a link, EPERM for anything else refused).
int open_kept_file(const std::string& path, int flags);

// Makes the person's file at `path` theirs alone (on its descriptor, never through a link).
// none when it is so now or nothing is there; link, foreign or not_regular when what is there
// must not be used.
FileError keep_private(const std::string& path);

// The folder where a file's permission bits did not hold (a file system without them, such as
// FAT), the first time that happened in this process; empty at every later call.
std::string take_modes_ignored();

// Renames `from` to `to` unless something is at `to` already.
FileResult rename_new(const std::string& from, const std::string& to);

}  // namespace quorvel
