/*
 * Turns the saved proxy settings into a ProxyConfig and puts it in force. A password kept for this
 * run is used at once; otherwise the proxy starts without one, and a password loaded later from
 * the store is added if no newer settings have been applied meanwhile.
 */
#include "client/proxy_setup.h"

#include <cstdint>
#include <map>

#include "account/password_store.h"

namespace quorvel::proxy_setup {

namespace {

// Counts the settings put in force, so that a late password belongs only to the newest.
std::uint64_t applied = 0;

// Window thread only.
std::map<std::string, std::string>& run_passwords() {
    static std::map<std::string, std::string> kept;
    return kept;
}

}  // namespace

ProxyConfig config_of(const ExtendedSettings& s, std::string password) {
    ProxyConfig config;
    switch (s.proxy_mode) {
    case ProxyMode::none: config.mode = ProxyConfig::Mode::none; break;
    case ProxyMode::system: config.mode = ProxyConfig::Mode::system; break;
    case ProxyMode::manual: config.mode = ProxyConfig::Mode::manual; break;
    }
    switch (s.proxy_type) {
    case ProxyType::http: config.kind = ProxyConfig::Kind::http; break;
    case ProxyType::https: config.kind = ProxyConfig::Kind::https; break;
    case ProxyType::socks5: config.kind = ProxyConfig::Kind::socks5; break;
    }
    config.host = s.proxy_host;
    config.port = s.proxy_port;
    config.user = s.proxy_user;
    // Without a user name the password is dropped.
    if (!config.user.empty()) config.password = std::move(password);
    return config;
}

void apply_from_file(const SettingsFile& file, PasswordStore* store) {
    const ExtendedSettings s = load_extended_settings(file);
    const std::string key = proxy_password_key(s);
    if (auto password = kept_for_run(key)) return apply(s, std::move(*password));
    apply(s, {});
    if (!store || s.proxy_mode != ProxyMode::manual || s.proxy_user.empty()) return;
    // The ticket is taken after apply has raised the counter. If that made it 4 and another apply
    // makes it 5 before the password arrives, 4 no longer matches and the password is ignored. The
    // settings are captured by value because the callback may run after this function returns.
    store->load(key, [s, ticket = applied](std::string password) {
        if (ticket != applied || password.empty()) return;
        set_proxy_config(config_of(s, std::move(password)));
    });
}

void apply(const ExtendedSettings& settings, std::string password) {
    ++applied;
    set_proxy_config(config_of(settings, std::move(password)));
}

void keep_for_run(const std::string& key, std::string password) { run_passwords()[key] = std::move(password); }

// Nothing means no entry for the key; a kept empty password is still returned and stops
// apply_from_file from asking the store.
std::optional<std::string> kept_for_run(const std::string& key) {
    const auto it = run_passwords().find(key);
    if (it == run_passwords().end()) return std::nullopt;
    return it->second;
}

void forget_run_passwords() { run_passwords().clear(); }

}  // namespace quorvel::proxy_setup
