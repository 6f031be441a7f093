// Puts the proxy chosen in the extended settings in force for every exchange of the client:
// when the client starts, and when the extended settings page saves. The password comes from
// the password store, which answers later on the window thread; the exchanges never see it.
#pragma once

#include <optional>
#include <string>

#include "http/proxy.h"
#include "settings/extended_settings.h"

namespace quorvel {

class PasswordStore;

namespace proxy_setup {

// The engine's proxy settings for `settings` with the proxy's `password` (GBK).
ProxyConfig config_of(const ExtendedSettings& settings, std::string password);

// What the file says, in force at once; again with the password once the store has answered
// (a manual proxy with a user name). Window thread only.
void apply_from_file(const SettingsFile& file, PasswordStore* store);

// `settings` with `password`, in force at once (the page has just saved them). A password the
// store brings later for an earlier start is then dropped.
void apply(const ExtendedSettings& settings, std::string password);

// The password last saved for the proxy under `key` in this run: it holds until the client ends,
// whether or not a store kept it, and wins over what a store answers.
void keep_for_run(const std::string& key, std::string password);
std::optional<std::string> kept_for_run(const std::string& key);
void forget_run_passwords();  // tests

}  // namespace proxy_setup
}  // namespace quorvel
