#include "settings/settings_file.h"

#include <cerrno>
#include <ctime>
#include <functional>
#include <new>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/program_directory.h"
#include "settings/profile_text.h"
#include "text/charset.h"

namespace quorvel {
namespace {

constexpr const char* kFileName = "quorvelconfig.ini";

FileResult no_memory() { return {FileError::no_memory, ENOMEM}; }
FileResult no_path() { return {FileError::create_failed, ENOENT}; }

// The new text of a file, or nothing to leave it as it is.
using Edit = std::function<std::optional<std::string>(const std::string& text)>;

// Every write: the file the path leads to is read, `edit` gives its new text, and the file is
// replaced through a temporary file when the text changed. No file at all counts as empty. A
// file the person named that holds lines of another kind is not the client's to rewrite.
FileResult rewrite(const std::string& file, const Edit& edit, bool named) {
    try {
        if (file.empty()) return no_path();
        const KeptPath kept = kept_path(file);
        if (kept.error != FileError::none) return {kept.error, 0};
        const std::string& target = kept.path;
        const FileRead loaded = read_file(target, SettingsFile::kReadLimit);
        // Anything but a readable file or no file at all (a directory, no permission): leave it.
        if (loaded.state == ReadState::failed) return {loaded.error, 0};
        if (named && !profile_text::is_profile_text(loaded.text)) return {FileError::foreign_format, 0};
        const std::optional<std::string> updated = edit(loaded.text);
        if (!updated) return {};
        const bool exists = loaded.state == ReadState::ok;
        // The person keeps a read-only file as it is, even where a save would change nothing.
        if (exists && is_read_only(target)) return {FileError::read_only, 0};
        if (exists && *updated == loaded.text) return {};
        return replace_file(target, *updated);
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
}

// "20261216-193000" for the moment of the call, in local time.
std::string time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

constexpr const char* kOversizedMark = ".oversized-";

// "20261216-193000", optionally followed by "-" and a number: a name set_aside_if_oversized gives.
bool is_set_aside_stamp(std::string_view s) {
    const auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (s.size() < 15 || s[8] != '-' || !digits(s.substr(0, 8)) || !digits(s.substr(9, 6))) return false;
    return s.size() == 15 || (s[15] == '-' && digits(s.substr(16)));
}

// Removes the files set aside from `target` before `newest`: the client made them, and they
// would otherwise pile up, megabytes each, at every login that finds the file grown again.
void remove_older_set_asides(const std::string& target, const std::string& newest) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, std::max<std::size_t>(slash, 1));
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + kOversizedMark;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !is_set_aside_stamp(name.substr(prefix.size()))) continue;
        const std::string file = (dir == "/" ? dir : dir + "/") + std::string(name);
        struct stat st {};
        if (file == newest || ::lstat(file.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(file.c_str());
    }
    ::closedir(listing);
}

}  // namespace

// ---- SettingsSnapshot -------------------------------------------------------------------

SettingsSnapshot::SettingsSnapshot(ReadState state, std::string text) : state_(state), text_(std::move(text)) {}

std::string SettingsSnapshot::read_value(std::string_view section, std::string_view key) const {
    try {
        return profile_text::read_value(text_, section, key);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::optional<std::string> SettingsSnapshot::find_value(std::string_view section, std::string_view key) const {
    try {
        return profile_text::find_value(text_, section, key);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::vector<std::optional<std::string>> SettingsSnapshot::find_values(std::string_view section,
                                                                      std::span<const std::string> keys) const {
    try {
        return profile_text::find_values(text_, section, keys);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---- SettingsFile -----------------------------------------------------------------------

SettingsFile::SettingsFile() = default;

SettingsFile::SettingsFile(std::string path) : explicit_path_(std::move(path)) {}

std::string SettingsFile::path() const {
    if (explicit_path_) return *explicit_path_;
    const FileHome home = file_home();
    if (home.directory.empty()) return {};
    // The user's configuration folder comes into being at the first use; where it cannot be
    // made, the writes say so.
    if (!home.portable) make_private_directories(home.directory);
    return home.directory + (home.directory.back() == '/' ? "" : "/") + kFileName;
}

bool SettingsFile::in_program_folder() const { return !explicit_path_ && file_home().portable; }

SettingsSnapshot SettingsFile::load() const {
    try {
        const std::string file = path();
        if (file.empty()) return SettingsSnapshot(ReadState::missing, {});
        FileRead read = read_file(file, kReadLimit);
        return SettingsSnapshot(read.state, std::move(read.text));
    } catch (const std::bad_alloc&) {
        return SettingsSnapshot(ReadState::failed, {});
    }
}

std::string SettingsFile::read_value(std::string_view section, std::string_view key) const {
    return load().read_value(section, key);
}

FileResult SettingsFile::write_value(std::string_view section, std::string_view key, std::string_view value) const {
    return rewrite(
        path(), [&](const std::string& text) { return profile_text::set_value(text, section, key, value); },
        explicit_path_.has_value());
}

FileResult SettingsFile::create_default_file() const {
    try {
        const std::string file = path();
        if (file.empty()) return no_path();
        return create_file(file, default_content());
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
}

FileResult SettingsFile::add_missing_defaults() const {
    return rewrite(
        path(),
        [](const std::string& text) -> std::optional<std::string> {
            using namespace settings_keys;
            const auto keys = verification_keys();
            const auto present = profile_text::find_values(text, verification_section(), keys);
            std::optional<std::string> updated;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (present[i]) continue;
                updated = profile_text::set_value(updated.value_or(text), verification_section(), keys[i],
                                                  verification_default(static_cast<VerificationKey>(i)));
            }
            return updated;
        },
        explicit_path_.has_value());
}

OversizedCheck SettingsFile::set_aside_if_oversized() const {
    OversizedCheck check;
    try {
        const std::string file = path();
        if (file.empty()) return check;
        const KeptPath kept = kept_path(file);
        const std::string& target = kept.path;
        struct stat st {};
        if (kept.error != FileError::none || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || static_cast<std::uintmax_t>(st.st_size) <= kOversizedBytes)
            return check;

        check.outcome = OversizedOutcome::kept;
        if (is_read_only(target)) {
            check.result = {FileError::read_only, 0};
            return check;
        }
        // A large file of another kind that the person named is theirs: it is not moved away.
        if (explicit_path_) {
            const FileRead read = read_file(target, kReadLimit);
            if (read.state != ReadState::ok || !profile_text::is_profile_text(read.text)) {
                check.result = {FileError::foreign_format, 0};
                return check;
            }
        }
        const std::string base = target + kOversizedMark + time_stamp();
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
            check.result = rename_new(target, aside);
            if (check.result) {
                check.outcome = OversizedOutcome::set_aside;
                check.set_aside_as = aside;
                break;
            }
            if (check.result.error != FileError::exists) break;
        }
        // Where the default cannot be written, the file reads as missing until MainWindow
        // writes it; the old file is safe either way.
        if (check.outcome == OversizedOutcome::set_aside) {
            create_file(target, default_content());
            remove_older_set_asides(target, check.set_aside_as);
        }
    } catch (const std::bad_alloc&) {
        check.result = no_memory();
    }
    return check;
}

std::string SettingsFile::default_content() {
    const auto& table = settings_keys::verification_table();
    std::string content = "[" + settings_keys::verification_section() + "]";
    for (const auto& setting : table) content += "\r\n" + setting.key + "=" + setting.default_value;
    return content;
}

ShownText refusal_notice(const FileResult& result, const std::string& path) {
    if (result.error != FileError::foreign_format) return {};
    return ui_text("core", "设置文件 %1 含有不是设置的内容，没有写入；请用 --settings 指定另一个文件。")
        .arg(utf8_to_gbk_bytes(path));
}

ShownText oversized_notice(const OversizedCheck& check) {
    if (check.outcome != OversizedOutcome::set_aside) return {};
    const std::size_t slash = check.set_aside_as.rfind('/');
    // File names are UTF-8 bytes; the notice is GBK.
    const std::string name =
        utf8_to_gbk_bytes(slash == std::string::npos ? check.set_aside_as : check.set_aside_as.substr(slash + 1));
    return ui_text("core", "设置文件过大，已另存为 %1 ，并换上默认设置。").arg(name);
}

}  // namespace quorvel
