#include "http/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "http/origin.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

namespace {

std::mutex config_mutex;
ProxyConfig& current_config() {
    static ProxyConfig config;
    return config;
}

const char* real_env(const char* name) { return std::getenv(name); }

// The first of `names` that is set, or null.
const char* first_set(const EnvLookup& env, std::initializer_list<const char*> names) {
    // A variable set to nothing still counts as set and ends the search; system_route relies on
    // telling "" from null.
    for (const char* name : names)
        if (const char* value = env(name)) return value;
    return nullptr;
}

ProxyRoute system_route(std::string_view address, const EnvLookup& env) {
    ProxyRoute route;
    const Origin target = origin_of(address);
    const char* value =
        target.scheme == "https" ? first_set(env, {"https_proxy", "HTTPS_PROXY"}) : first_set(env, {"http_proxy"});
    if (!value) value = first_set(env, {"all_proxy", "ALL_PROXY"});
    // An empty "https_proxy" ends here as direct even when "all_proxy" holds an address, because
    // the fallback above runs only on null.
    if (!value || !*value) return route;
    if (const char* exempt = first_set(env, {"no_proxy", "NO_PROXY"}); exempt && no_proxy_matches(exempt, target.host))
        return route;
    route.url = value;
    const ProxyAddress proxy = proxy_address_of(route.url);
    route.name = proxy.name;
    route.credentials = proxy.user;  // libcurl takes them from the address
    const std::string lower = ascii_lower(route.url);
    route.http_proxy =
        lower.find("://") == std::string::npos || lower.starts_with("http://") || lower.starts_with("https://");
    return route;
}

// A host typed by hand goes into the proxy's address as it is: letters, digits, ".", "-", "_",
// the colons and brackets of an IPv6 address, and the bytes of a name in another script.
bool plain_host(std::string_view host) {
    // Characters such as "@", "/" or "?" would move the boundaries of the assembled address: "a@b"
    // would be read as user "a" on host "b".
    for (unsigned char c : host) {
        const bool ok = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

ProxyRoute manual_route(const ProxyConfig& config) {
    ProxyRoute route;
    route.usable = false;  // never direct: the person asked for a proxy
    const std::string host = trim(config.host);
    if (host.empty() || config.port < 1 || config.port > 65535) return route;
    // Named before the character check, so that a refused host can still be shown to the person.
    route.name = host + ":" + std::to_string(config.port);
    if (!plain_host(host)) return route;
    std::string url_host = gbk_to_utf8(host);
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
    // 1080 becomes "[::1]:1080".
    if (url_host.find(':') != std::string::npos && url_host.front() != '[') url_host = "[" + url_host + "]";
    const char* scheme = config.kind == ProxyConfig::Kind::https    ? "https://"
                         : config.kind == ProxyConfig::Kind::socks5 ? "socks5h://"
                                                                    : "http://";
    route.url = scheme + url_host + ":" + std::to_string(config.port);
    route.usable = true;
    route.http_proxy = config.kind != ProxyConfig::Kind::socks5;
    // The user name decides alone: a password without one is dropped.
    if (!config.user.empty()) {
        route.credentials = true;
        route.user = gbk_to_utf8(config.user);
        route.password = gbk_to_utf8(config.password);
    }
    return route;
}

bool address_bytes(std::string_view text, int family, std::array<unsigned char, 16>& out) {
    const std::string s(text);
    return inet_pton(family, s.c_str(), out.data()) == 1;
}

// Whether `host` lies in the network `entry` ("address" or "address/bits").
bool address_matches(std::string_view entry, std::string_view host, int family) {
    const int width = family == AF_INET ? 32 : 128;
    int bits = width;
    if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        // At most three digits keeps the number well within an int for atoi; "/", "/-1" and
        // "/1000" are no match rather than an error.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        bits = std::atoi(std::string(digits).c_str());
        if (bits > width) return false;
        entry = entry.substr(0, slash);
    }
    std::array<unsigned char, 16> a{}, b{};
    if (!address_bytes(entry, family, a) || !address_bytes(host, family, b)) return false;
    for (int i = 0; i < bits; ++i) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
        if ((a[i / 8] & mask) != (b[i / 8] & mask)) return false;
    }
    return true;
}

std::string_view strip_brackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

void set_proxy_config(ProxyConfig config) {
    std::lock_guard lock(config_mutex);
    current_config() = std::move(config);
}

ProxyConfig proxy_config() {
    std::lock_guard lock(config_mutex);
    return current_config();
}

// An empty `env` stands for the real environment; only the system mode looks at it.
ProxyRoute proxy_route(const ProxyConfig& config, std::string_view address, const EnvLookup& env) {
    switch (config.mode) {
    case ProxyConfig::Mode::none: return {};
    case ProxyConfig::Mode::system: return system_route(address, env ? env : EnvLookup(real_env));
    case ProxyConfig::Mode::manual: return manual_route(config);
    }
    return {};
}

bool no_proxy_matches(std::string_view list, std::string_view host) {
    if (trim_space(list) == "*") return true;
    host = strip_brackets(host);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return false;
    std::array<unsigned char, 16> scratch{};
    // Zero marks a host that is a name; the family otherwise decides how the entries are read.
    const int family =
        address_bytes(host, AF_INET, scratch) ? AF_INET : (address_bytes(host, AF_INET6, scratch) ? AF_INET6 : 0);
    const std::string lower_host = ascii_lower(host);
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find_first_of(", \t", at);
        std::string_view entry = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? list.size() : end + 1;
        // A comma followed by a blank yields an empty piece between them.
        if (entry.empty()) continue;
        if (family != 0) {
            if (address_matches(strip_brackets(entry), host, family)) return true;
            continue;
        }
        while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
        if (entry.empty()) continue;
        const std::string name = ascii_lower(entry);
        if (lower_host == name) return true;
        if (lower_host.size() > name.size() && lower_host.ends_with(name) &&
            lower_host[lower_host.size() - name.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace quorvel
