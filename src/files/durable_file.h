// Whole-file reads and replacements that never leave a file half written: a replacement is
// written to a temporary file beside the old one, flushed to the disk and renamed over it, so
// a reader, a crash or a full disk sees the old content or the new, never a part.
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

// The whole content of the regular file at `path`; missing when nothing is there. A file
// larger than `limit` bytes is not read (failed, too_large). A FIFO never blocks the reader.
FileRead read_file(const std::string& path, std::size_t limit);

// Where a write to `path` goes: the file a symbolic link points to, or the path itself.
std::string write_target(const std::string& path);

// A file the person made read-only: no write bit at all, or none the process may use.
bool is_read_only(const std::string& path);

// Replaces the file at `path` (not following a link; pass write_target) with `content`
// durably. An existing file keeps its permission bits; a new one gets 0666 less the umask;
// `mode`, when given, replaces either. A read-only file is not replaced. On failure the old
// file stays whole and no temporary file is left behind.
FileResult replace_file(const std::string& path, const std::string& content, std::optional<mode_t> mode = {});

// Writes `content` as a new file at `path` only while nothing is there: a file that appears
// meanwhile is never replaced.
FileResult create_file(const std::string& path, const std::string& content);

// Renames `from` to `to` unless something is at `to` already.
FileResult rename_new(const std::string& from, const std::string& to);

}  // namespace quorvel
