#include "files/program_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

bool is_absolute(const char* path) { return path && path[0] == '/'; }

std::string home_from_password_database() {
    // Holds the strings that `entry` points into, so the path is copied out before it goes. An
    // entry too big for it counts as no home.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return is_absolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

// `dir` must not be empty, since back() is read. The root keeps its slash: "/a//" and "x" give
// "/a/x", "/" and "x" give "/x".
std::string joined(std::string dir, const char* name) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + (dir.back() == '/' ? "" : "/") + name;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $<xdg_home>/quorvel, else $HOME/<fallback>/quorvel. Relative values are ignored, as the XDG
// rules say.
std::string user_directory(const char* xdg_home, const char* home, const char* fallback) {
    if (is_absolute(xdg_home)) return joined(xdg_home, "quorvel");
    const std::string home_dir = is_absolute(home) ? std::string(home) : home_from_password_database();
    if (home_dir.empty()) return {};
    return joined(joined(home_dir, fallback), "quorvel");
}

}  // namespace

std::string program_directory() {
    std::string exe(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0) return {};
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // may hold a partial path; it is doubled and read again.
        if (static_cast<std::size_t>(n) < exe.size()) {
            exe.resize(static_cast<std::size_t>(n));
            break;
        }
        if (exe.size() >= 65536) return {};
        exe.resize(exe.size() * 2);
    }
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string user_config_directory(const char* xdg_config_home, const char* home) {
    return user_directory(xdg_config_home, home, ".config");
}

std::string user_data_directory(const char* xdg_data_home, const char* home) {
    return user_directory(xdg_data_home, home, ".local/share");
}

FileHome file_home(const std::string& program_dir, const std::string& config_dir) {
    const bool portable =
        !program_dir.empty() && ::access(program_dir.c_str(), W_OK) == 0 &&
        (is_regular_file(joined(program_dir, "quorvelconfig.ini")) || is_regular_file(joined(program_dir, "portable")));
    if (portable) return {true, program_dir};
    return {false, config_dir};
}

FileHome file_home() {
    return file_home(program_directory(), user_config_directory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

FolderPrivacy make_folder_private(const std::string& dir, const std::string& own_name) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FolderPrivacy::open;
    struct stat st {};
    FolderPrivacy privacy = FolderPrivacy::open;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0) {
        privacy = FolderPrivacy::private_;
    } else if (st.st_uid == ::geteuid()) {
        bool only_ours = true;
        const int copy = ::dup(fd);
        DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!listing && copy >= 0) ::close(copy);
        if (listing) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (!name.starts_with("quorvel") && (own_name.empty() || !name.starts_with(own_name))) {
                    only_ours = false;
                    break;
                }
            }
            ::closedir(listing);
        } else {
            only_ours = false;
        }
        if (only_ours && ::fchmod(fd, st.st_mode & 07700) == 0) privacy = FolderPrivacy::tightened;
    }
    ::close(fd);
    return privacy;
}

bool make_private_directories(const std::string& dir) {
    if (dir.empty() || dir.front() != '/') return false;
    if (is_directory(dir)) return true;
    std::size_t slash = 0;
    // For "/a/b" the passes handle "/a" and then, with `slash` at npos, the whole path. Folders
    // already there keep their permissions.
    do {
        slash = dir.find('/', slash + 1);
        const std::string part = dir.substr(0, slash);
        // EEXIST is tolerated because another process may create the folder after the check; if a
        // plain file took the name instead, the last check returns false.
        if (!is_directory(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    } while (slash != std::string::npos);
    return is_directory(dir);
}

}  // namespace quorvel
