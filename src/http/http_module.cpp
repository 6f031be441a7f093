// The desktop client's side of quorvel-http.so: the exchanges' functions, each handing over to
// the module, which is loaded once, by the first caller. Until then the cookie file is only
// remembered, so that naming it at start loads nothing.
#include "http/http_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "files/program_directory.h"
#include "http/cookie_store.h"

#ifndef QUORVEL_MODULES_FROM_BIN
#define QUORVEL_MODULES_FROM_BIN "../lib/quorvel"
#endif

namespace quorvel {
namespace {

// Beside the executable (the build, a portable folder), else where the package puts it; never
// a path from the environment.
std::vector<std::string> module_places() {
    const std::string dir = program_directory();
    if (dir.empty()) return {};
    return {dir + "/" + kHttpModuleName, dir + "/" + QUORVEL_MODULES_FROM_BIN + "/" + kHttpModuleName};
}

struct Module {
    std::mutex mutex;
    const HttpModuleApi* api = nullptr;  // set once, under the mutex
    bool tried = false;
    std::string error;
    std::string cookie_file;  // named before the module was loaded, or given to it
};

Module& module() {
    static Module instance;
    return instance;
}

const HttpModuleApi* open_module(std::string& error) {
    for (const std::string& path : module_places()) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (::access(path.c_str(), F_OK) == 0 || error.empty()) {
                const char* why = ::dlerror();
                error = why ? why : path;
            }
            continue;
        }
        const auto entry = reinterpret_cast<HttpModuleEntry>(::dlsym(handle, kHttpModuleEntry));
        const HttpModuleApi* api = entry ? entry() : nullptr;
        if (api && api->version == kHttpModuleVersion) return api;  // kept open for the run
        error = path + ": not this client's exchange module";
        ::dlclose(handle);
    }
    if (error.empty()) error = "the program's folder is unknown";
    return nullptr;
}

const HttpModuleApi* api() {
    Module& m = module();
    std::lock_guard lock(m.mutex);
    if (!m.tried) {
        m.tried = true;
        m.api = open_module(m.error);
        if (m.api && !m.cookie_file.empty()) m.api->set_cookie_file(m.cookie_file);
    }
    return m.api;
}

}  // namespace

std::string http_module_missing() {
    const std::vector<std::string> places = module_places();
    for (const std::string& path : places)
        if (::access(path.c_str(), R_OK) == 0) return {};
    return places.empty() ? std::string(kHttpModuleName) : places.front();
}

std::string load_http_module() {
    if (api()) return {};
    std::lock_guard lock(module().mutex);
    return module().error;
}

std::string web_request(const std::string& url, WebRequestOptions& options, HttpResult* result) {
    if (const HttpModuleApi* m = api()) return m->web_request(url, options, result);
    if (result) {
        result->outcome = Outcome::failed;
        result->failure = Failure::connect;
    }
    return {};
}

std::string web_request(const std::string& url, int method, const std::string& body, const std::atomic<bool>* stop) {
    WebRequestOptions options;
    options.method = method;
    options.body = body;
    options.stop = stop;
    return web_request(url, options, nullptr);
}

bool redirect_allowed(std::string_view from, std::string_view to, Redirects scope) {
    const HttpModuleApi* m = api();
    return m && m->redirect_allowed(from, to, scope);
}

Origin origin_of(std::string_view address) {
    const HttpModuleApi* m = api();
    return m ? m->origin_of(address) : Origin{};
}

ProxyAddress proxy_address_of(const std::string& value) {
    const HttpModuleApi* m = api();
    return m ? m->proxy_address_of(value) : ProxyAddress{};
}

void set_cookie_file(const std::string& path) {
    Module& m = module();
    std::lock_guard lock(m.mutex);
    m.cookie_file = path;
    if (m.api) m.api->set_cookie_file(path);
}

std::string cookie_file() {
    Module& m = module();
    std::lock_guard lock(m.mutex);
    return m.cookie_file;
}

void use_cookie_file_beside(const std::string& settings_path) {
    if (settings_path.empty()) return;
    set_cookie_file(settings_path.substr(0, settings_path.rfind('/') + 1) + kCookieFileName);
}

}  // namespace quorvel
