#include "cli/keyring.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/secret_service.h"
#include "files/program_directory.h"
#include "platform/keyring_module.h"

#ifndef QUORVEL_KEYRING_FROM_BIN
#define QUORVEL_KEYRING_FROM_BIN "../lib/quorvel"
#endif

namespace quorvel::cli {
namespace {

// The desktop client's entries: QtKeychain's service name in quorvel-keyring.so.
constexpr const char* kServiceName = "Quorvel";

}  // namespace

Keyring::~Keyring() {
    // Qt's application ends here, not among the exit handlers after main.
    if (module_)
        if (auto close = reinterpret_cast<QuorvelKeyringClose>(::dlsym(module_, kKeyringCloseName))) close();
}

bool Keyring::open() {
    if (tried_) return module_ != nullptr;
    tried_ = true;
    // Beside the executable (the build, a portable folder), else where the package puts it;
    // never a path from the environment.
    const std::string dir = program_directory();
    if (dir.empty()) {
        error_ = "the program's folder is unknown";
        return false;
    }
    for (const std::string& path :
         {dir + "/" + kKeyringModuleName, dir + "/" + QUORVEL_KEYRING_FROM_BIN + "/" + kKeyringModuleName}) {
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (::dlsym(module, kKeyringLoadName) && ::dlsym(module, kKeyringSaveName)) {
                module_ = module;
                error_.clear();  // what the first place said no longer matters
                return true;
            }
            error_ = path + ": not the password store module";
            ::dlclose(module);
        } else if (const char* why = ::dlerror(); error_.empty() || ::access(path.c_str(), F_OK) == 0) {
            error_ = why ? why : path;
        }
    }
    return false;
}

std::string Keyring::load(const std::string& key) {
    // The Secret Service straight away, without Qt; the desktop's other stores (KWallet) and
    // an entry not found there through the module, as the desktop client reads them.
    if (const std::optional<std::string> found = secret_service_password(kServiceName, key, timeout_ms_);
        found && !found->empty())
        return *found;
    if (!open()) return {};
    char* password = reinterpret_cast<QuorvelKeyringLoad>(::dlsym(module_, kKeyringLoadName))(key.c_str(), timeout_ms_);
    if (!password) return {};
    std::string kept(password);
    std::free(password);
    return kept;
}

bool Keyring::save(const std::string& key, const std::string& password) {
    if (!open()) return false;
    return reinterpret_cast<QuorvelKeyringSave>(::dlsym(module_, kKeyringSaveName))(key.c_str(), password.c_str(),
                                                                                    timeout_ms_) == 1;
}

}  // namespace quorvel::cli
