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

// What a login did to the files: an oversized settings file set aside, and what the person is
// told once (that, a file that is not a settings file, a folder others can read, a file
// system that keeps no permissions), the texts joined by line breaks; empty when all is well.
struct RememberResult {
    OversizedCheck oversized;
    ShownText notice;
};

class Login {
public:
    // `store` may be null: then no password is remembered.
    Login(SessionState& session, SettingsFile file, PasswordStore* store);

    RememberedLogin remembered() const;

    // Applies the answer to a login sent with `user_name` and `password` (GBK): on success
    // start_session and then remember. Returns the judgement.
    bool apply_answer(const std::string& answer, const std::string& user_name, const std::string& password);

    // The session takes the token and user name (window thread).
    void start_session(const std::string& token, const std::string& user_name);
    // Keeps the scrambled user name and an empty "密码" in the file, adds the verification
    // settings the file lacks with their defaults, and hands the password to the credential
    // store. An oversized settings file is first set aside for a fresh default; the result
    // says so, and oversized_notice() gives the text to tell the person once. Safe on a worker
    // thread: it waits on disk, so the window thread should not.
    RememberResult remember(const std::string& user_name, const std::string& password) const;

private:
    SessionState& session_;
    SettingsFile file_;
    PasswordStore* store_;
};

}  // namespace quorvel
