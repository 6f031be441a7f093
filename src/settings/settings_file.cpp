#include "settings/settings_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/program_directory.h"
#include "text/charset.h"
#include "text/gbk_chars.h"

namespace quorvel {
namespace {

constexpr std::size_t kReadLimit = 10239;
constexpr const char* kFileName = "quorvelconfig.ini";

// ---- GBK-aware text helpers -------------------------------------------------------------

std::size_t char_width(std::string_view s, std::size_t i) { return profile_char_size(s, i); }

std::size_t find_char(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); i += char_width(s, i))
        if (s[i] == c) return i;
    return std::string_view::npos;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match ignoring ASCII letter case; a double-byte character must match exactly, even
// when its second byte happens to be a letter.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t width = char_width(a, i);
        if (width == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
        i += width;
    }
    return true;
}

// Blanks the file format ignores around names and values.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Names passed by a caller lose their surrounding spaces, as the platform functions did.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// ---- parsing ----------------------------------------------------------------------------

struct Line {
    std::size_t begin = 0;  // first byte of the content
    std::size_t end = 0;    // end of the content, before CR LF or LF
    std::size_t next = 0;   // first byte of the next line
    bool terminated = false;
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
            line.next = lf + 1;
            line.terminated = true;
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

struct Location {
    bool section_found = false;
    std::size_t insert_at = 0;               // where a new key line of the section goes
    bool insert_after_unterminated = false;  // the line before insert_at has no line end
    bool key_found = false;
    std::size_t value_begin = 0;  // the raw value: after '=' up to the line end
    std::size_t value_end = 0;
};

// Only the first section of that name counts, and in it only the first key of that name.
// Lines before the first section, comment lines (';') and lines without '=' hold no keys.
Location locate(std::string_view text, std::string_view section, std::string_view key) {
    Location loc;
    bool inside = false;
    for (const Line& line : split_lines(text)) {
        const std::string_view content = text.substr(line.begin, line.end - line.begin);
        const std::string_view body = trim_blanks(content);
        if (body.empty()) continue;
        if (body.front() == '[') {
            if (inside) break;
            std::string_view name = body.substr(1);
            name = trim_blanks(name.substr(0, find_char(name, ']')));
            if (same_name(name, section)) {
                inside = true;
                loc.section_found = true;
                loc.insert_at = line.next;
                loc.insert_after_unterminated = !line.terminated;
            }
            continue;
        }
        if (!inside || body.front() == ';') continue;
        const std::size_t eq = find_char(content, '=');
        if (eq == std::string_view::npos) continue;
        loc.insert_at = line.next;
        loc.insert_after_unterminated = !line.terminated;
        if (same_name(trim_blanks(content.substr(0, eq)), key)) {
            loc.key_found = true;
            loc.value_begin = line.begin + eq + 1;
            loc.value_end = line.end;
            return loc;
        }
    }
    return loc;
}

std::string clean_value(std::string_view raw) {
    std::string_view value = trim_blanks(raw);
    // A value in matching quotes loses them, which lets a value keep surrounding blanks.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // Cut at the limit without splitting a double-byte character.
    std::size_t keep = 0;
    while (keep < value.size()) {
        const std::size_t width = char_width(value, keep);
        if (keep + width > kReadLimit) break;
        keep += width;
    }
    return std::string(value.substr(0, keep));
}

// ---- files ------------------------------------------------------------------------------

enum class Load { ok, missing, failed };

struct Loaded {
    Load state = Load::failed;
    std::string text;
    mode_t mode = 0;
};

Loaded load_file(const std::string& path) {
    Loaded result;
    // O_NONBLOCK: a FIFO at the path must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.state = errno == ENOENT || errno == ENOTDIR ? Load::missing : Load::failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    result.mode = st.st_mode & 07777;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            result.state = Load::ok;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return result;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void sync_directory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A settings file kept as a symbolic link is written where the link points.
std::string write_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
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

// Writes the content, durably, into a new file beside `path`; returns its name or "".
// A new file gets the usual permissions (0666 less the umask); a replacement keeps `mode`.
std::string write_temporary(const std::string& path, std::string_view content, std::optional<mode_t> mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = (!mode || ::fchmod(fd, *mode) == 0) && write_all(fd, content) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(name.c_str());
            return {};
        }
        return name;
    }
    return {};
}

// Replaces the file in one step: readers see the old content or the new, never a part.
bool replace_file(const std::string& path, std::string_view content, std::optional<mode_t> mode) {
    const std::string temporary = write_temporary(path, content, mode);
    if (temporary.empty()) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_directory(directory_of(path));
    return true;
}

}  // namespace

// ---- SettingsFile -----------------------------------------------------------------------

SettingsFile::SettingsFile() = default;

SettingsFile::SettingsFile(std::string path) : explicit_path_(std::move(path)) {}

std::string SettingsFile::path() const {
    if (explicit_path_) return *explicit_path_;
    const std::string dir = program_directory();
    if (dir.empty()) return {};
    return dir + (dir.back() == '/' ? "" : "/") + kFileName;
}

std::string SettingsFile::read_value(std::string_view section, std::string_view key) const {
    const std::string file = path();
    if (file.empty()) return {};
    const Loaded loaded = load_file(file);
    if (loaded.state != Load::ok) return {};
    const Location loc = locate(loaded.text, trim_spaces(section), trim_spaces(key));
    if (!loc.key_found) return {};
    return clean_value(std::string_view(loaded.text).substr(loc.value_begin, loc.value_end - loc.value_begin));
}

bool SettingsFile::write_value(std::string_view section, std::string_view key, std::string_view value) const {
    const std::string file = path();
    if (file.empty()) return false;
    const std::string target = write_target(file);
    const Loaded loaded = load_file(target);
    // Anything but a readable file or no file at all (a directory, no permission): leave it.
    if (loaded.state == Load::failed) return false;

    section = trim_spaces(section);
    key = trim_spaces(key);
    const std::string_view old = loaded.text;
    const Location loc = locate(old, section, key);
    std::string updated;
    if (loc.key_found) {
        updated.append(old.substr(0, loc.value_begin)).append(value).append(old.substr(loc.value_end));
    } else if (loc.section_found) {
        updated.append(old.substr(0, loc.insert_at));
        if (loc.insert_after_unterminated) updated += "\r\n";
        updated.append(key).append("=").append(value).append("\r\n");
        updated.append(old.substr(loc.insert_at));
    } else {
        updated.append(old);
        if (!old.empty() && old.back() != '\n') updated += "\r\n";
        updated.append("[").append(section).append("]\r\n");
        updated.append(key).append("=").append(value).append("\r\n");
    }
    if (loaded.state == Load::ok && updated == old) return true;
    return replace_file(target, updated, loaded.state == Load::ok ? std::optional<mode_t>(loaded.mode) : std::nullopt);
}

void SettingsFile::create_default_file() const {
    const std::string file = path();
    if (file.empty()) return;
    struct stat st {};
    // Anything at the path counts as a file; when that cannot be told, do nothing.
    if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) return;

    const std::string temporary = write_temporary(file, default_content(), std::nullopt);
    if (temporary.empty()) return;
    // A hard link never replaces a file that appeared meanwhile. Where the file system has no
    // hard links, fall back to a rename after checking again.
    bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    if (!linked && errno != EEXIST && ::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
        linked = ::rename(temporary.c_str(), file.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (linked) sync_directory(directory_of(file));
}

std::string SettingsFile::default_content() {
    return "[验证设置]\r\n自动复制手机号=真\r\n自动复制验证码=真\r\n自动获取验证码=真\r\n"
           "获取验证码间隔时间=3\r\n持续验证码时间=15\r\n自动提取验证码=假\r\n关键字=关键字\r\n"
           "单选择框1=假\r\n单选择框2=真\r\n几位=4"_gbk;
}

// ---- names ------------------------------------------------------------------------------

namespace settings_keys {

std::string verification_section() { return "验证设置"_gbk; }
std::string account_section() { return "账号设置"_gbk; }
std::string user_name_key() { return "用户名"_gbk; }
std::string password_key() { return "密码"_gbk; }
std::string true_text() { return "真"_gbk; }
std::string false_text() { return "假"_gbk; }

std::string verification_key(VerificationKey key) {
    switch (key) {
    case kAutoCopyNumber: return "自动复制手机号"_gbk;
    case kAutoCopyCode: return "自动复制验证码"_gbk;
    case kAutoPoll: return "自动获取验证码"_gbk;
    case kPollInterval: return "获取验证码间隔时间"_gbk;
    case kPollDuration: return "持续验证码时间"_gbk;
    case kAutoExtract: return "自动提取验证码"_gbk;
    case kKeyword: return "关键字"_gbk;
    case kCodeBeforeKeyword: return "单选择框1"_gbk;
    case kCodeAfterKeyword: return "单选择框2"_gbk;
    case kCodeLength: return "几位"_gbk;
    case kVerificationKeyCount: break;
    }
    return {};
}

std::array<std::string, kVerificationKeyCount> verification_keys() {
    std::array<std::string, kVerificationKeyCount> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = verification_key(static_cast<VerificationKey>(i));
    return keys;
}

}  // namespace settings_keys

}  // namespace quorvel
