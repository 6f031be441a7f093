#include "cli/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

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

// A relative path is fixed against the working directory once, so a later change of directory does
// not move it. From /home/a, "../b/s.ini" becomes /home/b/s.ini. If that resolution fails, the
// path is used as given.
SettingsFile settings_of(const Invocation& invocation) {
    if (!invocation.settings_path) return SettingsFile();
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(*invocation.settings_path, error);
    return SettingsFile(error ? *invocation.settings_path : path.lexically_normal().string());
}

// A store that is locked may ask the person to unlock it on the desktop: give them time.
constexpr int kStoreAnswerMs = 30000;

}  // namespace

// Both arguments are kept as references and must outlive the session.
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

// An empty result can mean no entry or no store at all. The call after the load tells the person
// about the second case.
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

namespace {

// The first line of stdin, read a piece at a time so that endless input costs nothing:
// nothing when it is longer than `max_bytes` or cannot be read.
std::optional<std::string> first_line_of_stdin(std::size_t max_bytes, std::string& why) {
    std::string line;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR && !interrupted()) continue;
        if (got < 0) {
            why = say(ui_text("cli", "无法读取标准输入"));
            return std::nullopt;
        }
        if (got == 0) break;
        const std::string_view piece(buffer, static_cast<std::size_t>(got));
        const std::size_t lf = piece.find('\n');
        line.append(piece.substr(0, lf));
        if (line.size() > max_bytes + 1) break;  // the CR of a CR LF may still follow
        if (lf != std::string_view::npos) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_bytes) {
        why = say(ui_text("cli", "标准输入上的密码超过 %1 字节"), {std::to_string(max_bytes)});
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> checked_password(std::optional<std::string> password, const std::string& where,
                                            std::string& why) {
    if (!password) return std::nullopt;
    if (password->empty()) why = say(ui_text("cli", "%1的密码是空的"), {where});
    if (password->find('\0') != std::string::npos) why = say(ui_text("cli", "%1的密码含有 NUL 字节"), {where});
    if (password->size() > Session::kMaxPasswordBytes)
        why = say(ui_text("cli", "%1的密码超过 %2 字节"), {where, std::to_string(Session::kMaxPasswordBytes)});
    if (!why.empty()) return std::nullopt;
    return utf8_to_gbk_bytes(*password);
}

}  // namespace

std::optional<std::string> Session::given_password(bool& refused) {
    std::string why;
    std::optional<std::string> password;
    if (invocation_.password_stdin) {
        password =
            checked_password(first_line_of_stdin(kMaxPasswordBytes, why), say(ui_text("cli", "标准输入上")), why);
        if (why.empty() && !password) why = say(ui_text("cli", "无法读取标准输入"));
    } else if (const char* from_environment = std::getenv("QUORVEL_PASSWORD")) {
        password = checked_password(std::string(from_environment), say(ui_text("cli", "QUORVEL_PASSWORD 中")), why);
    } else {
        return std::nullopt;
    }
    refused = !why.empty();
    if (refused) out_.error(say(ui_text("cli", "%1；什么也没有发送"), {why}));
    return password;
}

void Session::apply_proxy() {
    if (proxy_applied_) return;
    // Set before the work, so a second call never asks the store again, even when the first got no
    // password.
    proxy_applied_ = true;
    const ExtendedSettings s = load_extended_settings(settings_);
    std::string password;
    // Only a manual proxy with a user name needs the store. Asking it otherwise could make the
    // person unlock it, or wait up to 30 seconds, for nothing.
    if (s.proxy_mode == ProxyMode::manual && !s.proxy_user.empty()) password = stored_password(proxy_password_key(s));
    proxy_setup::apply(s, std::move(password));
}

std::string failure_reason(const ServiceAnswer& answer) {
    std::string reason = say(endpoints::failure_text(answer));
    if (answer.reached()) return reason;
    if (answer.failure == Failure::redirect_refused)
        reason += say(ui_text("cli", "（服务器重定向到了不允许的地址，或重定向成环）"));
    if (answer.failure == Failure::header_limit) reason += say(ui_text("cli", "（服务器应答的头部超过上限）"));
    return reason;
}

ExitStatus Session::unreachable(const ServiceAnswer& answer) {
    out_.error(failure_reason(answer));
    return ExitStatus::service;
}

ExitStatus Session::login_expired(const ServiceAnswer& answer) {
    out_.error(say(ui_text("cli", "%1：请重新运行 quorvel-cli login"), {service_line(answer.text)}));
    return ExitStatus::login;
}

std::variant<Credentials, ExitStatus> Session::sign_in() {
    const std::string user = account();
    if (user.empty()) {
        out_.error(say(ui_text("cli", "未登录：请先运行 quorvel-cli login")));
        return ExitStatus::login;
    }
    bool refused = false;
    std::string password;
    if (std::optional<std::string> given = given_password(refused)) {
        password = std::move(*given);
    } else if (refused) {
        return ExitStatus::usage;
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
