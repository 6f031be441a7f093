#include "account/login.h"

#include "account/credential_scrambler.h"
#include "account/password_store.h"
#include "session/session_state.h"
#include "settings/settings_write_lock.h"

namespace quorvel {

bool is_login_token(const std::string& answer) { return answer.size() == 32; }

Login::Login(SessionState& session, SettingsFile file, PasswordStore* store)
    : session_(session), file_(std::move(file)), store_(store) {}

RememberedLogin Login::remembered() const {
    const std::string& section = settings_keys::account_section();
    const SettingsSnapshot settings = file_.load();
    RememberedLogin r;
    r.user_name = CredentialScrambler::unscramble(settings.read_value(section, settings_keys::user_name_key()));
    r.file_password = CredentialScrambler::unscramble(settings.read_value(section, settings_keys::password_key()));
    return r;
}

bool Login::apply_answer(const std::string& answer, const std::string& user_name, const std::string& password) {
    if (!is_login_token(answer)) return false;
    start_session(answer, user_name);
    remember(user_name, password);
    return true;
}

void Login::start_session(const std::string& token, const std::string& user_name) {
    session_.set_login(token, user_name);
}

OversizedCheck Login::remember(const std::string& user_name, const std::string& password) const {
    const std::string& section = settings_keys::account_section();
    OversizedCheck check;
    {
        SettingsWriteLock lock(file_);
        // A file far larger than any the client writes is set aside before it is rewritten.
        check = file_.set_aside_if_oversized();
        file_.write_value(section, settings_keys::user_name_key(), CredentialScrambler::scramble(user_name));
        // The scrambling is reversible by anyone who has the client, so the file never keeps a
        // password; an older client's value is blanked here.
        file_.write_value(section, settings_keys::password_key(), "");
        // The verification defaults are in force from the first login on: the keys the file
        // lacks are added, those it has stay as they are.
        file_.add_missing_defaults();
    }
    if (store_) store_->save(user_name, password);
    return check;
}

}  // namespace quorvel
