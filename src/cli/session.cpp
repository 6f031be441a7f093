#include "cli/session.h"

#include <filesystem>
#include <iostream>

#include "account/login.h"
#include "cli/interrupt.h"
#include "cli/language.h"
#include "client/history_place.h"
#include "client/proxy_setup.h"
#include "http/cookie_store.h"
#include "settings/extended_settings.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

SettingsFile settings_of(const Invocation& invocation) {
    if (!invocation.settings_path) return SettingsFile();
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(*invocation.settings_path, error);
    return SettingsFile(error ? *invocation.settings_path : path.lexically_normal().string());
}

// A store that is locked may ask the person to unlock it on the desktop: give them time.
constexpr int kStoreAnswerMs = 30000;

}  // namespace

Session::Session(const Invocation& invocation, Output& out)
    : invocation_(invocation), out_(out), settings_(settings_of(invocation)), keyring_(kStoreAnswerMs) {
    // The cookies the desktop client and earlier runs kept, before the first exchange.
    use_cookie_file_beside(settings_.path());
}

std::string Session::account() {
    if (invocation_.user) return utf8_to_gbk_bytes(*invocation_.user);
    return Login(state_, settings_, nullptr).remembered().user_name;
}

std::string Session::history_path() const { return history_database_path(settings_); }

std::string Session::stored_password(const std::string& key) {
    std::string password = keyring_.load(key);
    tell_no_store();
    return password;
}

bool Session::store_password(const std::string& user, const std::string& password) {
    const bool kept = keyring_.save(user, password);
    tell_no_store();
    return kept;
}

void Session::tell_no_store() {
    if (told_no_store_ || keyring_.unavailable().empty()) return;
    told_no_store_ = true;
    out_.error(say(ui_text("cli", "密码库模块无法载入：%1"), {keyring_.unavailable()}));
}

std::optional<std::string> Session::password_from_stdin() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return utf8_to_gbk_bytes(line);
}

void Session::apply_proxy() {
    if (proxy_applied_) return;
    proxy_applied_ = true;
    const ExtendedSettings s = load_extended_settings(settings_);
    std::string password;
    if (s.proxy_mode == ProxyMode::manual && !s.proxy_user.empty()) password = stored_password(proxy_password_key(s));
    proxy_setup::apply(s, std::move(password));
}

ExitStatus Session::unreachable(const ServiceAnswer& answer) {
    out_.error(gbk_to_utf8(endpoints::failure_text(answer).gbk()));
    return ExitStatus::service;
}

std::variant<Credentials, ExitStatus> Session::sign_in() {
    const std::string user = account();
    if (user.empty()) {
        out_.error(say(ui_text("cli", "未登录：请先运行 quorvel-cli login")));
        return ExitStatus::login;
    }
    std::string password;
    if (invocation_.password_stdin) {
        password = password_from_stdin().value_or(std::string());
    } else {
        password = stored_password(user);
        if (password.empty()) {
            out_.error(
                say(ui_text("cli",
                            "密码库中没有账号 %1 的密码：请先运行 quorvel-cli login，或用 --password-stdin 给出密码"),
                    {gbk_to_utf8(user)}));
            return ExitStatus::login;
        }
    }
    apply_proxy();
    const ServiceAnswer answer = endpoints::login(user, password, &interrupt_flag());
    if (!answer.reached()) {
        if (answer.outcome == Outcome::stopped) return ExitStatus::interrupted;
        return unreachable(answer);
    }
    if (!is_login_token(answer.text)) {
        out_.error(answer.text.empty() ? say(ui_text("cli", "登录失败")) : service_line(answer.text));
        return ExitStatus::login;
    }
    state_.set_login(answer.text, user);
    return Credentials{user, answer.text};
}

}  // namespace quorvel::cli
