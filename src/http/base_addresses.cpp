#include "http/base_addresses.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "files/program_directory.h"
#include "text/web_address.h"

#ifndef QUORVEL_SERVICE_BASE
#define QUORVEL_SERVICE_BASE "http://127.0.0.1:18080"
#endif
#ifndef QUORVEL_UPDATE_BASE
#define QUORVEL_UPDATE_BASE "http://127.0.0.1:18080"
#endif
#ifndef QUORVEL_SYSTEM_CONFIG_DIR
#define QUORVEL_SYSTEM_CONFIG_DIR "/etc/quorvel"
#endif

namespace quorvel {
namespace {

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// An http:// or https:// address with a host and nothing that would break a URL; "" otherwise.
// A trailing "/" is dropped because every path is appended with its own "/".
std::string checked_base(std::string_view value) {
    if (!is_web_address(value)) return {};
    // Index of the first character after "://". Trimming stops there, so slashes of the scheme
    // survive and an address without a host is recognised by its length.
    const size_t scheme = value.find("://") + 3;
    for (unsigned char c : value)
        if (c <= 0x20 || c == 0x7F) return {};
    while (value.size() > scheme && value.back() == '/') value.remove_suffix(1);
    if (value.size() == scheme) return {};
    return std::string(value);
}

struct BaseState {
    std::mutex mutex;
    BaseAddresses addresses;
};

BaseState& base_state() {
    static BaseState* state = [] {
        auto* s = new BaseState;
        BaseAddresses defaults{checked_base(QUORVEL_SERVICE_BASE), checked_base(QUORVEL_UPDATE_BASE), {}};
        if (defaults.service.empty()) defaults.service = QUORVEL_SERVICE_BASE;
        if (defaults.update.empty()) defaults.update = QUORVEL_UPDATE_BASE;
        s->addresses = defaults;
        for (const std::string& path : base_config_paths(file_home(), QUORVEL_SYSTEM_CONFIG_DIR))
            s->addresses = read_base_config_file(path, std::move(s->addresses));
        return s;
    }();
    return *state;
}

}  // namespace

BaseAddresses read_base_config(std::string_view text, BaseAddresses addresses) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a BOM left by an editor
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim_line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim_line(line.substr(0, eq));
        if (key == "ca_file") {
            const std::string_view path = trim_line(line.substr(eq + 1));
            if (!path.empty() && path.front() == '/') addresses.ca_file = std::string(path);
            continue;
        }
        std::string value = checked_base(trim_line(line.substr(eq + 1)));
        if (value.empty()) continue;
        if (key == "service")
            addresses.service = value;
        else if (key == "update")
            addresses.update = value;
    }
    return addresses;
}

BaseAddresses read_base_config_file(const std::string& path, BaseAddresses addresses) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return addresses;
    std::ostringstream text;
    text << in.rdbuf();
    return read_base_config(text.str(), std::move(addresses));
}

std::vector<std::string> base_config_paths(const FileHome& home, const std::string& system_dir) {
    std::vector<std::string> paths;
    auto add = [&paths](const std::string& dir) {
        if (!dir.empty()) paths.push_back(dir + (dir.back() == '/' ? "" : "/") + "quorvel.conf");
    };
    // The order decides who wins: the system's file is added first so that the user's lines are
    // applied over it.
    if (!home.portable) add(system_dir);
    add(home.directory);
    return paths;
}

std::string service_base() {
    BaseState& s = base_state();
    // The returned copy is made while the lock is still held.
    std::lock_guard lock(s.mutex);
    return s.addresses.service;
}

std::string update_base() {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    return s.addresses.update;
}

void set_base_addresses(std::string service, std::string update) {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    s.addresses.service = std::move(service);
    s.addresses.update = std::move(update);
}

std::string extra_ca_file() {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    return s.addresses.ca_file;
}

void set_extra_ca_file(std::string path) {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    s.addresses.ca_file = std::move(path);
}

}  // namespace quorvel
