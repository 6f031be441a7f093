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
    RememberedLogin r;
    r.user_name = CredentialScrambler::unscramble(file_.read_value(section, settings_keys::user_name_key()));
    r.file_password = CredentialScrambler::unscramble(file_.read_value(section, settings_keys::password_key()));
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

void Login::remember(const std::string& user_name, const std::string& password) const {
    const std::string& section = settings_keys::account_section();
    {
        std::lock_guard lock(settings_write_mutex());
        file_.write_value(section, settings_keys::user_name_key(), CredentialScrambler::scramble(user_name));
        // The scrambling is reversible by anyone who has the client, so the file never keeps a
        // password; an older client's value is blanked here.
        file_.write_value(section, settings_keys::password_key(), "");
    }
    if (store_) store_->save(user_name, password);
}

}  // namespace quorvel
