#include "client/account_poll.h"

#include "http/endpoints.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

const std::array<ShownText, 4>& initial_status_texts() {
    static const std::array<ShownText, 4> texts{ui_text("core", "账号"), ui_text("core", "码币"),
                                                ui_text("core", "积分"), ui_text("core", "最大获取号码数:")};
    return texts;
}

std::int32_t max_numbers_for_points(std::string_view points) {
    // "128" gives 12; "49" gives 4, which is raised to 5.
    const std::int32_t tenth = text_to_int(points) / 10;  // truncates toward zero
    return tenth < 5 ? 5 : tenth;
}

AccountStatus account_status(const std::string& user_name, const std::string& balance, const std::string& points) {
    AccountStatus status;
    status.max_numbers = max_numbers_for_points(points);
    // The service's figures and the name as they are, in every language.
    status.texts = {ui_text("core", "账号:%1").arg(user_name), ui_text("core", "码币:%1").arg(balance),
                    ui_text("core", "积分:%1").arg(points),
                    ui_text("core", "最大获取号码数量:%1").arg(status.max_numbers)};
    return status;
}

std::optional<AccountPollResult> account_poll(SessionState& state, const std::atomic<bool>* stop) {
    const LoginTexts login = state.login();
    const Credentials credentials{login.user_name, login.token};
    const ServiceAnswer balance = endpoints::balance(credentials, stop);
    const ServiceAnswer points = endpoints::points(credentials, stop);
    if (stop && stop->load()) return std::nullopt;
    AccountPollResult result;
    result.user_name = login.user_name;
    result.reached = balance.reached() && points.reached();
    if (!result.reached) return result;
    if (endpoints::login_expired(balance.text) || endpoints::login_expired(points.text)) {
        result.reached = false;
        result.login_expired = true;
        return result;
    }
    result.status = account_status(login.user_name, balance.text, points.text);
    state.max_numbers.store(result.status.max_numbers);
    return result;
}

AccountStatusBoard::AccountStatusBoard() : texts_(initial_status_texts()) {}

void AccountStatusBoard::apply(const AccountPollResult& result) {
    online_ = result.reached || result.login_expired;
    if (result.reached) {
        texts_ = known_ = result.status.texts;
        have_known_ = true;
        return;
    }
    if (result.login_expired) {
        texts_[0] = ui_text("core", "账号:%1(登录已失效)").arg(result.user_name);
        if (have_known_)
            for (std::size_t part : {1u, 2u}) texts_[part] = ui_text("core", "%1(旧)").arg(known_[part]);
        return;
    }
    texts_[0] = ui_text("core", "账号:%1(离线)").arg(result.user_name);
}

AccountPoller::AccountPoller(Poll poll, Done done) : poll_(std::move(poll)), done_(std::move(done)) {}

AccountPoller::~AccountPoller() {
    // The flag must be up before the join, or the join would wait for the poll to run its full
    // course. Destroying the poller from done_ would make the thread join itself.
    stop();
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

bool AccountPoller::start() {
    if (stop_.load()) return false;
    bool idle = false;
    // When two calls race, only the one that turns false into true goes on.
    if (!in_flight_.compare_exchange_strong(idle, true)) return false;
    // Assigning over a std::thread that is still joinable terminates the program, hence the join
    // even for a finished poll.
    std::lock_guard lock(thread_mutex_);
    // The previous poll has handed over its result; its thread is at its very end.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] {
        std::optional<AccountPollResult> status = poll_(&stop_);
        // A stop may come after poll_ has returned its result, so the flag is read once more.
        if (stop_.load()) status.reset();
        // Runs before in_flight_ is cleared, so two done_ calls never overlap, and a start() made
        // from inside done_ returns false.
        done_(std::move(status));
        in_flight_.store(false);
    });
    return true;
}

void AccountPoller::stop() { stop_.store(true); }

}  // namespace quorvel
