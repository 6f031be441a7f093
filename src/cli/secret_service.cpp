#include "cli/secret_service.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "text/charset.h"

namespace quorvel::cli {
namespace {

// The few types of libsecret and GLib used here, laid out as their headers declare them: the
// library is opened at run time, so its headers are no build dependency.
struct GError {
    unsigned int domain;
    int code;
    char* message;
};
struct SecretSchemaAttribute {
    const char* name;
    int type;  // SECRET_SCHEMA_ATTRIBUTE_STRING = 0
};
struct SecretSchema {
    const char* name;
    int flags;
    SecretSchemaAttribute attributes[32];
    int reserved;
    void* reserved1;
    void* reserved2;
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
};
constexpr int kDontMatchName = 1 << 1;  // SECRET_SCHEMA_DONT_MATCH_NAME

using Lookup = char* (*)(const SecretSchema*, void* cancellable, GError** error, ...);
using FreePassword = void (*)(char*);
using FreeError = void (*)(GError*);
using NewCancellable = void* (*)();
using Cancel = void (*)(void*);
using Unref = void (*)(void*);

struct Library {
    Lookup lookup = nullptr;
    FreePassword free_password = nullptr;
    FreeError free_error = nullptr;
    NewCancellable new_cancellable = nullptr;
    Cancel cancel = nullptr;
    Unref unref = nullptr;
    bool ready() const { return lookup && free_password && free_error && new_cancellable && cancel && unref; }
};

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

const Library& library() {
    static const Library loaded = [] {
        Library l;
        void* secret = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!secret) return l;
        l.lookup = symbol<Lookup>(secret, "secret_password_lookup_sync");
        l.free_password = symbol<FreePassword>(secret, "secret_password_free");
        // GLib and GIO come with libsecret.
        l.free_error = symbol<FreeError>(secret, "g_error_free");
        l.new_cancellable = symbol<NewCancellable>(secret, "g_cancellable_new");
        l.cancel = symbol<Cancel>(secret, "g_cancellable_cancel");
        l.unref = symbol<Unref>(secret, "g_object_unref");
        return l;
    }();
    return loaded;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> from_base64(const char* text) {
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    for (const char* p = text; *p && *p != '='; ++p) {
        const int v = base64_value(*p);
        if (v < 0) return std::nullopt;
        bits = bits << 6 | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> secret_service_password(const std::string& service, const std::string& user,
                                                   int timeout_ms) {
    const Library& secret = library();
    if (!secret.ready()) return std::nullopt;
    SecretSchema schema{};
    schema.name = "org.qt.keychain";
    schema.flags = kDontMatchName;
    schema.attributes[0] = {"user", 0};
    schema.attributes[1] = {"server", 0};
    schema.attributes[2] = {"type", 0};

    // A store that does not answer (or asks the person to unlock it for too long) is given up.
    void* cancellable = secret.new_cancellable();
    std::mutex mutex;
    std::condition_variable answered_changed;
    bool answered = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!answered_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return answered; }))
            secret.cancel(cancellable);
    });
    GError* error = nullptr;
    const std::string name = gbk_to_utf8(user);
    char* found = secret.lookup(&schema, cancellable, &error, "user", name.c_str(), "server", service.c_str(), "type",
                                "base64", static_cast<char*>(nullptr));
    {
        std::lock_guard lock(mutex);
        answered = true;
    }
    answered_changed.notify_all();
    watchdog.join();
    secret.unref(cancellable);

    if (error) {
        secret.free_error(error);
        if (found) secret.free_password(found);
        return std::nullopt;
    }
    if (!found) return std::string();
    std::optional<std::string> password = from_base64(found);
    // The secret leaves no copy behind in libsecret's memory.
    secret.free_password(found);
    return password;
}

}  // namespace quorvel::cli
