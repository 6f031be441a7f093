// The settings file "quorvelconfig.ini" (beside the executable in portable mode, else in the
// user's configuration folder: files/program_directory.h): a private-profile (INI) file
// of GBK bytes with CR LF line ends. Every use reads the file afresh; nothing is kept between
// uses. Nothing here throws: a file that cannot be read reads as empty, and a write says
// whether it happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/durable_file.h"
#include "settings/settings_keys.h"
#include "text/shown_text.h"

namespace quorvel {

// The file as one read found it, for reading several keys from one load.
class SettingsSnapshot {
public:
    SettingsSnapshot() = default;
    SettingsSnapshot(ReadState state, std::string text);

    // ok, missing (no file), or failed (unreadable; reads as a file without keys).
    ReadState state() const { return state_; }
    const std::string& text() const { return text_; }

    // At most 10239 bytes; the empty text when the file, section or key is missing.
    std::string read_value(std::string_view section, std::string_view key) const;
    // Nothing when the section or key is missing.
    std::optional<std::string> find_value(std::string_view section, std::string_view key) const;
    // Several keys of one section in one pass, in the order of `keys`.
    std::vector<std::optional<std::string>> find_values(std::string_view section,
                                                        std::span<const std::string> keys) const;

private:
    ReadState state_ = ReadState::missing;
    std::string text_;
};

// What the look for an oversized file found and did.
enum class OversizedOutcome {
    fine,       // no file, or one of a sensible size
    set_aside,  // renamed to set_aside_as; a fresh default took its place
    kept,       // oversized, but it could not be set aside (read-only, no rename); still readable
};
struct OversizedCheck {
    OversizedOutcome outcome = OversizedOutcome::fine;
    std::string set_aside_as;  // set_aside: the old file's new path
    FileResult result;         // kept: why
};

class SettingsFile {
public:
    // No file the client writes comes near this; a larger one is set aside.
    static constexpr std::uintmax_t kOversizedBytes = 1024 * 1024;
    // A file larger than this is not read at all (reads as empty, writes fail), so that no
    // file can take the client's memory.
    static constexpr std::size_t kReadLimit = 64 * 1024 * 1024;

    // The file where the client keeps it (file_home()); its path is formed afresh at every
    // access, and the user's configuration folder is made when it is missing.
    SettingsFile();
    // A file at an explicit path (tests, tools).
    explicit SettingsFile(std::string path);

    // Empty when no folder for it is known; every access then does nothing.
    std::string path() const;
    // The file lies beside the executable of a portable copy (not named by the person).
    bool in_program_folder() const;

    // One read of the whole file.
    SettingsSnapshot load() const;
    // load().read_value(section, key).
    std::string read_value(std::string_view section, std::string_view key) const;
    // Creates file, section or key as needed; replaces the file through a temporary file
    // and a rename. A file the person made read-only is not replaced. On failure the file is
    // left as it was.
    FileResult write_value(std::string_view section, std::string_view key, std::string_view value) const;
    // Writes the default content when nothing exists at the path.
    FileResult create_default_file() const;
    // Adds each key of "验证设置" that the file lacks, with its default value, in one
    // replacement; keys already there are never touched. Creates the file when there is none.
    FileResult add_missing_defaults() const;
    // A file over kOversizedBytes is renamed to "<path>.oversized-YYYYMMDD-HHMMSS" (local
    // time) and a fresh default file takes its place; the files set aside so before are
    // removed, the newest is kept. A read-only file is left alone.
    OversizedCheck set_aside_if_oversized() const;

    // The 178 bytes create_default_file writes.
    static std::string default_content();

private:
    std::optional<std::string> explicit_path_;
};

// What the person is told once after a check: the empty text when there is nothing to tell.
ShownText oversized_notice(const OversizedCheck& check);
// What the person is told when a write to the file at `path` was refused because the file is
// not a settings file; the empty text otherwise.
ShownText refusal_notice(const FileResult& result, const std::string& path);

}  // namespace quorvel
