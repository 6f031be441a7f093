// The proxy that every exchange of the client goes through: none (the environment is ignored),
// the system's (the usual environment variables), or one given by hand (HTTP, HTTPS or SOCKS5,
// host and port, an optional user name and password). The windows put the settings in force;
// each exchange reads them once, when it starts. Safe to set and read from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

struct ProxyConfig {
    enum class Mode { none, system, manual };
    enum class Kind { http, https, socks5 };  // https: TLS to the proxy itself; socks5: names resolved by it

    Mode mode = Mode::none;
    Kind kind = Kind::http;
    std::string host;  // GBK, as typed
    std::int32_t port = 0;
    std::string user;  // GBK; empty: no credentials
    std::string password;

    bool operator==(const ProxyConfig&) const = default;
};

// The proxy in force for exchanges that start from now on.
void set_proxy_config(ProxyConfig config);
ProxyConfig proxy_config();

// How one request goes out.
struct ProxyRoute {
    std::string url;           // for libcurl, e.g. "socks5h://127.0.0.1:1080"; empty: direct
    std::string user;          // UTF-8, given to libcurl apart from the address
    std::string password;      // UTF-8
    bool credentials = false;  // the proxy is offered a user name and password
    bool http_proxy = false;   // an HTTP or HTTPS proxy: a plain http request is handed to it whole
    std::string name;          // "host:port" as the person is told it (GBK); empty when direct
    bool usable = true;        // false: the proxy chosen cannot be used (no host or port, a bad host)
    bool direct() const { return usable && url.empty(); }
};

// Reads one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The route of a request to `address` (an absolute http or https address) under `config`.
// The system's proxy is taken as libcurl itself would take it: "http_proxy" for http,
// "https_proxy" or "HTTPS_PROXY" for https, else "all_proxy" or "ALL_PROXY"; a variable set to
// nothing means no proxy; a host that "no_proxy" (or "NO_PROXY") names goes direct.
ProxyRoute proxy_route(const ProxyConfig& config, std::string_view address, const EnvLookup& env = {});

// Whether a no_proxy list (names and addresses, optionally with "/bits", separated by commas or
// blanks; "*" alone for every host) exempts `host` (without port; IPv6 with or without brackets).
// A name matches itself and the names under it; an address matches only addresses.
bool no_proxy_matches(std::string_view list, std::string_view host);

}  // namespace quorvel
