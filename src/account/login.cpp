#include "account/login.h"

#include "account/credential_scrambler.h"
#include "account/password_store.h"
#include "session/session_state.h"
#include "settings/settings_write_lock.h"
#include "text/charset.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "files/durable_file.h"
#include "files/program_directory.h"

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

namespace {

// Said once per run for each folder: the person cannot act on it again and again.
bool first_time_for(const std::string& dir) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    return told.insert(dir).second;
}

void add_notice(ShownText& notice, const ShownText& more) {
    if (more.empty()) return;
    notice = notice.empty() ? more : ui_text("core", "%1\n%2").arg(notice).arg(more);
}

}  // namespace

RememberResult Login::remember(const std::string& user_name, const std::string& password) const {
    const std::string& section = settings_keys::account_section();
    RememberResult result;
    OversizedCheck& check = result.oversized;
    const std::string path = file_.path();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
    // The folder of the settings file is made private, except the program's own folder of a
    // portable copy, which holds the program for everyone.
    if (!path.empty() && !file_.in_program_folder()) {
        const FolderPrivacy privacy = make_folder_private(folder, path.substr(slash + 1));
        if (privacy == FolderPrivacy::open && first_time_for(folder))
            add_notice(result.notice, ui_text("core", "其他用户可以查看文件夹 %1 ；设置文件本身只有您能读写。")
                                          .arg(utf8_to_gbk_bytes(folder)));
    }
    FileResult written;
    {
        SettingsWriteLock lock(file_);
        // A file far larger than any the client writes is set aside before it is rewritten.
        check = file_.set_aside_if_oversized();
        written = file_.write_value(section, settings_keys::user_name_key(), CredentialScrambler::scramble(user_name));
        // The scrambling is reversible by anyone who has the client, so the file never keeps a
        // password; an older client's value is blanked here.
        file_.write_value(section, settings_keys::password_key(), "");
        // The verification defaults are in force from the first login on: the keys the file
        // lacks are added, those it has stay as they are.
        file_.add_missing_defaults();
    }
    if (store_) store_->save(user_name, password);
    add_notice(result.notice, oversized_notice(check));
    add_notice(result.notice, refusal_notice(written, path));
    if (const std::string bare = take_modes_ignored(); !bare.empty())
        add_notice(result.notice,
                   ui_text("core", "文件夹 %1 所在的文件系统不支持文件权限，其他用户可能读取其中的设置。")
                       .arg(utf8_to_gbk_bytes(bare)));
    return result;
}

}  // namespace quorvel
