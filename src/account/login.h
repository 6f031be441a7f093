// The login without its window: judging the service's answer, storing the session and
// remembering who logged in.
#pragma once

#include <string>

#include "settings/settings_file.h"

namespace quorvel {

class PasswordStore;
class SessionState;

// The service answers a successful login with the 32-byte session token and anything
// else (usually a message) otherwise; the content of a 32-byte answer is not examined.
bool is_login_token(const std::string& answer);

struct RememberedLogin {
    std::string user_name;
    // A password that an older client kept (scrambled) in the settings file. It only fills
    // the box until the next successful login, which moves it to the credential store.
    std::string file_password;
};

class Login {
public:
    // `store` may be null: then no password is remembered.
    Login(SessionState& session, SettingsFile file, PasswordStore* store);

    RememberedLogin remembered() const;

    // Applies the answer to a login sent with `user_name` and `password` (GBK). On success
    // the session holds the token and user name, the file holds the scrambled user name and
    // an empty "密码", and the password goes to the credential store. Returns the judgement.
    bool apply_answer(const std::string& answer, const std::string& user_name, const std::string& password);

private:
    SessionState& session_;
    SettingsFile file_;
    PasswordStore* store_;
};

}  // namespace quorvel
