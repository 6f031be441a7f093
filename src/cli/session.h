// What the commands of quorvel-cli share: the parsed line, the output, the settings file (the
// desktop client's, or --settings), the password store entry of the desktop client, the proxy
// of the settings, the login, and where the history lies.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/keyring.h"
#include "cli/output.h"
#include "http/endpoints.h"
#include "session/session_state.h"
#include "settings/settings_file.h"

namespace quorvel::cli {

// Why an exchange did not reach the service, as the person is told it (UTF-8): what the
// desktop client says, with what a script needs to tell the causes apart (a refused redirect,
// a header block over the limit).
std::string failure_reason(const ServiceAnswer& answer);

class Session {
public:
    Session(const Invocation& invocation, Output& out);

    const Invocation& invocation() const { return invocation_; }
    Output& out() { return out_; }
    const SettingsFile& settings() const { return settings_; }
    SessionState& state() { return state_; }

    // The account (GBK): --user, else the name the settings file remembers; empty when none.
    std::string account();
    // The history database's path; empty when there is no place for it.
    std::string history_path() const;

    // The password store's answer, waited for: the password kept for `key`, empty when none.
    std::string stored_password(const std::string& key);
    // Keeps (or, for the empty text, removes) the password in the store and waits for it;
    // false when the store did not take it.
    bool store_password(const std::string& user, const std::string& password);
    // The longest password line taken from stdin or the environment.
    static constexpr std::size_t kMaxPasswordBytes = 4096;
    // The password a script gives (UTF-8, as GBK): the first line of stdin with
    // --password-stdin, else QUORVEL_PASSWORD; nothing when neither is asked for. An empty,
    // over-long or unreadable one is refused: the person is told and `refused` is set.
    std::optional<std::string> given_password(bool& refused);

    // The proxy of the settings file in force, its password from the store.
    void apply_proxy();
    // Logs in with the remembered account and its stored password (or --password-stdin): the
    // credentials, or the exit status once the person was told why not.
    std::variant<Credentials, ExitStatus> sign_in();
    // Tells why an exchange did not reach the service; the status for it.
    ExitStatus unreachable(const ServiceAnswer& answer);
    // Tells that the service no longer takes the login (its answer); the status for it.
    ExitStatus login_expired(const ServiceAnswer& answer);

private:
    // Says once why there is no password store, when the module could not be loaded.
    void tell_no_store();

    const Invocation& invocation_;
    Output& out_;
    SettingsFile settings_;
    Keyring keyring_;
    bool told_no_store_ = false;
    SessionState state_{0};
    bool proxy_applied_ = false;
};

}  // namespace quorvel::cli
