// login, logout, balance.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "account/login.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/language.h"
#include "client/account_poll.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

// A line typed on the terminal after `prompt` (on stderr), without echo for a password.
std::optional<std::string> ask(const std::string& prompt, bool hidden) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool quiet = hidden && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (!got) return std::nullopt;
    return utf8_to_gbk_bytes(line);
}

}  // namespace

ExitStatus run_login(Session& session) {
    Output& out = session.out();
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    const bool scripted = session.invocation().password_stdin || std::getenv("QUORVEL_PASSWORD");
    std::string user = session.account();
    if (user.empty() && terminal && !scripted) user = ask(say(ui_text("cli", "用户名: ")), false).value_or("");
    if (user.empty()) {
        out.error(say(ui_text("cli", "login 需要 --user NAME")));
        return ExitStatus::usage;
    }
    bool refused = false;
    std::optional<std::string> password = session.given_password(refused);
    if (refused) return ExitStatus::usage;
    if (!password && !terminal) {
        out.error(say(ui_text("cli", "没有终端可以询问密码：请用 --password-stdin 给出")));
        return ExitStatus::usage;
    }
    if (!password) password = ask(say(ui_text("cli", "密码: ")), true);
    if (!password) {
        out.error(say(ui_text("cli", "没有给出密码")));
        return ExitStatus::usage;
    }

    session.apply_proxy();
    const ServiceAnswer answer = endpoints::login(user, *password, &interrupt_flag());
    if (answer.outcome == Outcome::stopped) return ExitStatus::interrupted;
    if (!answer.reached()) return session.unreachable(answer);
    if (!is_login_token(answer.text)) {
        out.error(answer.text.empty() ? say(ui_text("cli", "登录失败")) : service_line(answer.text));
        return ExitStatus::login;
    }
    // The settings as the desktop's login leaves them: the scrambled name, the defaults in
    // force. The password goes to the store below, where this process can wait for it.
    const RememberResult kept_settings = Login(session.state(), session.settings(), nullptr).remember(user, *password);
    if (const std::string notice = kept_settings.notice.gbk(); !notice.empty()) out.note(gbk_to_utf8(notice));
    const bool kept = session.store_password(user, *password);

    const std::string name = gbk_to_utf8(user);
    out.result(say(ui_text("cli", "已登录 %1"), {name}),
               JsonObject().text("type", "login").text("account", name).boolean("password_kept", kept));
    if (!kept) {
        out.error(say(ui_text("cli", "密码库无法使用，密码没有保存：之后的命令请加 --password-stdin")));
        return ExitStatus::refused;
    }
    return ExitStatus::ok;
}

ExitStatus run_logout(Session& session) {
    Output& out = session.out();
    const std::string user = session.account();
    if (user.empty()) {
        out.error(say(ui_text("cli", "未登录")));
        return ExitStatus::login;
    }
    if (!session.store_password(user, {})) {
        out.error(say(ui_text("cli", "密码库无法使用，密码没有删除")));
        return ExitStatus::refused;
    }
    const std::string name = gbk_to_utf8(user);
    out.result(say(ui_text("cli", "已退出 %1"), {name}), JsonObject().text("type", "logout").text("account", name));
    return ExitStatus::ok;
}

ExitStatus run_balance(Session& session) {
    auto signed_in = session.sign_in();
    if (const auto* status = std::get_if<ExitStatus>(&signed_in)) return *status;
    const Credentials& credentials = std::get<Credentials>(signed_in);
    const ServiceAnswer balance = endpoints::balance(credentials, &interrupt_flag());
    if (!balance.reached()) return interrupted() ? ExitStatus::interrupted : session.unreachable(balance);
    if (endpoints::login_expired(balance.text)) return session.login_expired(balance);
    const ServiceAnswer points = endpoints::points(credentials, &interrupt_flag());
    if (!points.reached()) return interrupted() ? ExitStatus::interrupted : session.unreachable(points);
    if (endpoints::login_expired(points.text)) return session.login_expired(points);

    const std::int32_t max_numbers = max_numbers_for_points(points.text);
    const std::string name = gbk_to_utf8(credentials.user_name);
    const std::string b = gbk_to_utf8(balance.text);
    const std::string p = gbk_to_utf8(points.text);
    Output& out = session.out();
    if (out.json()) {
        out.result({}, JsonObject()
                           .text("type", "balance")
                           .text("account", name)
                           .text("balance", b)
                           .text("points", p)
                           .integer("max_numbers", max_numbers));
    } else {
        out.raw(aligned({{say(ui_text("cli", "账号")), name},
                         {say(ui_text("cli", "码币")), b},
                         {say(ui_text("cli", "积分")), p},
                         {say(ui_text("cli", "最大获取号码数量")), std::to_string(max_numbers)}}));
    }
    return ExitStatus::ok;
}

}  // namespace quorvel::cli
