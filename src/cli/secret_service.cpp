#include "cli/secret_service.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "text/charset.h"

namespace quorvel::cli {
namespace {

// The few functions of GLib and GIO used here, opened at run time: their headers are no build
// dependency, and a command that never asks the store loads none of them.
struct GError {
    unsigned int domain;
    int code;
    char* message;
};
constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION

using BusGet = void* (*)(int bus_type, void* cancellable, GError** error);
using Call = void* (*)(void* connection, const char* bus_name, const char* object_path, const char* interface_name,
                       const char* method_name, void* parameters, const void* reply_type, int flags, int timeout_msec,
                       void* cancellable, GError** error);
using NewParsed = void* (*)(const char* format, ...);
using Get = void (*)(void* value, const char* format, ...);
using Child = void* (*)(void* value, std::size_t index);
using Count = std::size_t (*)(void* value);
using FixedArray = const void* (*)(void* value, std::size_t* count, std::size_t element_size);
using Unref = void (*)(void*);
using FreeStrings = void (*)(char**);

struct Gio {
    BusGet bus_get = nullptr;
    Call call = nullptr;
    NewParsed new_parsed = nullptr;
    Get get = nullptr;
    Child child = nullptr;
    Count count = nullptr;
    FixedArray fixed_array = nullptr;
    Unref variant_unref = nullptr;
    Unref object_unref = nullptr;
    Unref free = nullptr;
    FreeStrings free_strings = nullptr;
    void (*free_error)(GError*) = nullptr;
    bool ready() const {
        return bus_get && call && new_parsed && get && child && count && fixed_array && variant_unref && object_unref &&
               free && free_strings && free_error;
    }
};

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

const Gio& gio() {
    static const Gio loaded = [] {
        Gio g;
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return g;
        g.bus_get = symbol<BusGet>(library, "g_bus_get_sync");
        g.call = symbol<Call>(library, "g_dbus_connection_call_sync");
        // GLib and GObject come with GIO.
        g.new_parsed = symbol<NewParsed>(library, "g_variant_new_parsed");
        g.get = symbol<Get>(library, "g_variant_get");
        g.child = symbol<Child>(library, "g_variant_get_child_value");
        g.count = symbol<Count>(library, "g_variant_n_children");
        g.fixed_array = symbol<FixedArray>(library, "g_variant_get_fixed_array");
        g.variant_unref = symbol<Unref>(library, "g_variant_unref");
        g.object_unref = symbol<Unref>(library, "g_object_unref");
        g.free = symbol<Unref>(library, "g_free");
        g.free_strings = symbol<FreeStrings>(library, "g_strfreev");
        g.free_error = symbol<void (*)(GError*)>(library, "g_error_free");
        return g;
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

std::optional<std::string> from_base64(const char* text, std::size_t size) {
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < size && text[i] != '='; ++i) {
        const int v = base64_value(text[i]);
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

// One method call of the Secret Service, its answer or nothing; every value handed to it
// and taken from it is released by the caller's guard below.
class Calls {
public:
    Calls(const Gio& g, void* connection, int timeout_ms) : g_(g), connection_(connection), timeout_ms_(timeout_ms) {}
    ~Calls() {
        for (void* v : held_) g_.variant_unref(v);
    }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    void* call(const char* path, const char* interface, const char* method, void* parameters) {
        GError* error = nullptr;
        void* answer = g_.call(connection_, "org.freedesktop.secrets", path, interface, method, parameters, nullptr, 0,
                               timeout_ms_, nullptr, &error);
        if (error) g_.free_error(error);
        return hold(answer);
    }
    void* hold(void* value) {
        if (value) held_.push_back(value);
        return value;
    }

private:
    const Gio& g_;
    void* connection_;
    int timeout_ms_;
    std::vector<void*> held_;
};

}  // namespace

std::optional<std::string> secret_service_password(const std::string& service, const std::string& user,
                                                   int timeout_ms) {
    const Gio& g = gio();
    if (!g.ready()) return std::nullopt;
    GError* error = nullptr;
    void* connection = g.bus_get(kSessionBus, nullptr, &error);
    if (error) g.free_error(error);
    if (!connection) return std::nullopt;

    std::optional<std::string> password;
    {
        Calls calls(g, connection, timeout_ms);
        constexpr const char* kService = "/org/freedesktop/secrets";
        constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
        // A session of the "plain" kind: the secret crosses the user's own session bus as it
        // does for libsecret where the service offers no other.
        void* opened = calls.call(kService, kServiceInterface, "OpenSession", g.new_parsed("('plain', <''>)"));
        char* session = nullptr;
        if (opened) {
            void* output = nullptr;
            g.get(opened, "(vo)", &output, &session);
            calls.hold(output);
        }
        const std::string name = gbk_to_utf8(user);
        void* found = session ? calls.call(kService, kServiceInterface, "SearchItems",
                                           g.new_parsed("({'user': %s, 'server': %s, 'type': 'base64'},)", name.c_str(),
                                                        service.c_str()))
                              : nullptr;
        char** unlocked = nullptr;
        char** locked = nullptr;
        if (found) g.get(found, "(^ao^ao)", &unlocked, &locked);
        if (found && unlocked && unlocked[0]) {
            void* secrets =
                calls.call(kService, kServiceInterface, "GetSecrets", g.new_parsed("([%o], %o)", unlocked[0], session));
            void* by_item = secrets ? calls.hold(g.child(secrets, 0)) : nullptr;
            if (by_item && g.count(by_item) > 0) {
                void* entry = calls.hold(g.child(by_item, 0));
                void* secret = calls.hold(g.child(entry, 1));
                void* value = calls.hold(g.child(secret, 2));
                std::size_t size = 0;
                const auto* bytes = static_cast<const char*>(g.fixed_array(value, &size, 1));
                password = from_base64(bytes, size);
            }
        } else if (found && !(locked && locked[0])) {
            password = std::string();  // no such entry
        }
        // A locked entry is left to the module, which may ask the person to unlock it.
        if (unlocked) g.free_strings(unlocked);
        if (locked) g.free_strings(locked);
        if (session) g.free(session);
    }
    g.object_unref(connection);
    return password;
}

}  // namespace quorvel::cli
