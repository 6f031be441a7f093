// What quorvel-http.so offers the desktop client: the exchanges on libcurl (and with it TLS),
// kept out of the client's start so that the first window does not wait for them. The module
// is built from the same sources as the core's exchanges and uses the client's own core for
// everything else (texts, the proxy in force, files), so there is one of each.
// quorvel-cli, the tests and the fuzzers link the exchanges directly.
#pragma once

#include <string>
#include <string_view>

#include "http/origin.h"
#include "http/web_request.h"

namespace quorvel {

// The module's functions, with the signatures of the core's own; `version` says the module was
// built with these headers.
struct HttpModuleApi {
    int version;
    std::string (*web_request)(const std::string& url, WebRequestOptions& options, HttpResult* result);
    bool (*redirect_allowed)(std::string_view from, std::string_view to, Redirects scope);
    Origin (*origin_of)(std::string_view address);
    ProxyAddress (*proxy_address_of)(const std::string& value);
    void (*set_cookie_file)(const std::string& path);
};

inline constexpr int kHttpModuleVersion = 1;
inline constexpr const char* kHttpModuleName = "quorvel-http.so";
inline constexpr const char* kHttpModuleEntry = "quorvel_http_api";
using HttpModuleEntry = const HttpModuleApi* (*)();

// For the desktop client, which reaches the exchanges through the module: why the module
// cannot be found (a text for the person's message; empty when it is there). Looks, loads
// nothing.
std::string http_module_missing();
// Loads the module now (a worker calls it once the first window is up); every exchange loads
// it at the latest. Empty when it is loaded, else why not.
std::string load_http_module();

}  // namespace quorvel
