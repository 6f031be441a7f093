#include "cli/code_watch.h"

#include <thread>

#include "cli/interrupt.h"
#include "cli/language.h"
#include "settings/extended_settings.h"
#include "settings/settings_keys.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel::cli {
namespace {

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The poll's own limit (minutes, counted from each start) must never end a wait before the
// watch's own time for each number does.
std::string poll_minutes(std::chrono::seconds timeout) { return std::to_string(timeout.count() / 60 + 2); }

}  // namespace

// The list as the poll sees it, with every answer recorded, and a code handed to the watch.
class CodeWatch::Port : public NumberListPort {
public:
    Port(CodeWatch& watch, NumberList& list, HistoryRecorder* recorder) : watch_(watch), recording_(list) {
        recording_.set_recorder(recorder);
    }
    std::vector<RowView> snapshot() override { return recording_.snapshot(); }
    std::optional<RowView> row(RowId id) override { return recording_.row(id); }
    void write_result(RowId id, const std::string& code, const std::string& state) override {
        // Recorded first, so that the history has the code before the row leaves its list.
        recording_.write_result(id, code, state);
        if (state == state_received() || state == state_sent()) watch_.arrived(id, code, state);
        if (state == state_released()) watch_.released(id, code);
    }

private:
    CodeWatch& watch_;
    RecordingListPort recording_;
};

ExitStatus CodeWatch::Tally::status(int asked) const {
    if (interrupted()) return ExitStatus::interrupted;
    if (login_expired) return ExitStatus::login;
    if (service_failed) return ExitStatus::service;
    if (released > 0) return ExitStatus::released;
    if (no_code > 0 || timed_out > 0 || waiting > 0 || codes < asked) return ExitStatus::no_code;
    return ExitStatus::ok;
}

CodeWatch::CodeWatch(Session& session, Credentials credentials, HistoryRecorder* recorder, std::chrono::seconds timeout,
                     bool code_only)
    : session_(session), out_(session.out()), recorder_(recorder), timeout_(timeout), code_only_(code_only) {
    const SettingReader settings = verification_reader(session.settings());
    code_rules_ = code_rules(session.settings());

    port_ = std::make_unique<Port>(*this, list_, recorder);
    CodePoller::Options options;
    // Asked for a wait: the automatic mode, whatever the settings say; their interval holds.
    options.read_setting = [settings, minutes = poll_minutes(timeout)](const std::string& key) {
        using namespace settings_keys;
        if (key == verification_key(kAutoPoll)) return true_text();
        if (key == verification_key(kPollDuration)) return minutes;
        return settings(key);
    };
    options.query = [this, query = service_code_query([credentials] { return credentials; })](
                        const std::string& number, const std::string& project_id, const std::atomic<bool>* stop) {
        ServiceAnswer answer = query(number, project_id, stop);
        answered(answer);
        return answer;
    };
    // Asking again with the same login would only hear the same: the wait ends at once.
    options.on_login_expired = [this] { login_expired_ = true; };
    poller_ = std::make_unique<CodePoller>(*port_, std::move(options));
}

CodeWatch::~CodeWatch() { poller_.reset(); }

void CodeWatch::add(const NewNumberRow& row, std::optional<std::int64_t> rented_at_ms,
                    const std::function<void(RowId)>& record) {
    std::lock_guard lock(mutex_);
    // Under the lock: an answer for the row waits here until the history knows the row.
    const RowId id = list_.append(row);
    if (record) record(id);
    if (to_rent_ > 0) --to_rent_;
    watched_[id] = {row, std::chrono::steady_clock::now() + timeout_, rented_at_ms.value_or(wall_ms())};
}

std::optional<CodeWatch::Watched> CodeWatch::take(RowId id, int Tally::*tally) {
    std::optional<Watched> watched;
    {
        std::lock_guard lock(mutex_);
        const auto it = watched_.find(id);
        if (it == watched_.end()) return std::nullopt;
        watched = std::move(it->second);
        watched_.erase(it);
        ++(tally_.*tally);
    }
    list_.remove(id);
    if (recorder_) recorder_->left(id);
    return watched;
}

void CodeWatch::arrived(RowId id, const std::string& sms, const std::string& state) {
    // Given up a moment ago: the history has the code all the same.
    const std::optional<Watched> taken = take(id, &Tally::codes);
    if (!taken) return;
    const Watched& watched = *taken;

    const bool code = print_code(out_, code_rules_, watched.row.number, watched.row.project_id, sms, state,
                                 static_cast<double>(wall_ms() - watched.rented_at_ms) / 1000.0, code_only_);
    if (!code) {
        std::lock_guard lock(mutex_);
        --tally_.codes;
        ++tally_.no_code;
    }
}

void CodeWatch::answered(const ServiceAnswer& answer) {
    if (answer.outcome == Outcome::stopped) return;
    std::lock_guard lock(mutex_);
    if (answer.reached()) {
        failed_in_a_row_ = 0;
        service_answered_ = true;
        return;
    }
    failure_ = failure_reason(answer);
    if (++failed_in_a_row_ >= kFailedPollsInARow) service_failed_ = true;
}

void CodeWatch::released(RowId id, const std::string& answer) {
    const std::optional<Watched> taken = take(id, &Tally::released);
    if (!taken) return;
    const Watched& watched = *taken;
    const std::string number = gbk_to_utf8(watched.row.number);
    out_.json_only(JsonObject()
                       .text("type", "released")
                       .text("number", number)
                       .gbk("project", watched.row.project_id)
                       .gbk("answer", answer));
    if (!out_.json())
        out_.error(say(ui_text("cli", "%1：号码已释放或不存在，不再等它的验证码：%2"), {number, service_line(answer)}));
}

void CodeWatch::tell_given_up(const Watched& watched, const char* type) {
    const std::string number = gbk_to_utf8(watched.row.number);
    const std::string kind = type;
    std::string reason = "interrupted";
    if (login_expired_) reason = "login_expired";
    if (service_failed_) reason = "service_failed";
    JsonObject object;
    object.text("type", type).text("number", number).gbk("project", watched.row.project_id);
    if (kind == "waiting") object.text("reason", reason);
    out_.json_only(object);
    if (out_.json()) return;
    if (kind == "timeout")
        out_.note(service_failed_ ? say(ui_text("cli", "%1：超时，服务一直无法使用"), {number})
                                  : say(ui_text("cli", "%1：超时，没有收到验证码"), {number}));
    else
        out_.note(say(ui_text("cli", "%1：还在等验证码，已记入历史"), {number}));
}

void CodeWatch::expect(int count) {
    std::lock_guard lock(mutex_);
    to_rent_ += count;
}

void CodeWatch::rentals_over() {
    {
        std::lock_guard lock(mutex_);
        to_rent_ = 0;
    }
    show_progress(false);
}

void CodeWatch::show_progress(bool changed) {
    const auto now = std::chrono::steady_clock::now();
    WaitCounts counts;
    {
        std::lock_guard lock(mutex_);
        counts = {tally_.codes, tally_.timed_out, watched_.size(), to_rent_};
    }
    const bool news = counts.codes != shown_codes_ || counts.waiting != shown_watched_ ||
                      counts.timed_out != shown_timed_out_ || counts.to_rent != shown_to_rent_ || changed;
    // On a terminal the line counts the seconds; elsewhere a line only when something changed.
    if (!news && !(out_.progress_in_place() && now - last_progress_ >= std::chrono::seconds(1))) return;
    if (counts.waiting == 0 && counts.to_rent == 0 && !news) return;
    shown_codes_ = counts.codes;
    shown_watched_ = counts.waiting;
    shown_timed_out_ = counts.timed_out;
    shown_to_rent_ = counts.to_rent;
    last_progress_ = now;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
    out_.progress(progress_line(counts, out_.progress_in_place() ? std::optional<std::int64_t>(waited) : std::nullopt));
}

std::string progress_line(const WaitCounts& counts, std::optional<std::int64_t> waited_seconds) {
    std::string line = say(ui_text("cli", "已收到 %1 个验证码"), {std::to_string(counts.codes)});
    if (counts.timed_out > 0) line += say(ui_text("cli", "，%1 个号码超时"), {std::to_string(counts.timed_out)});
    if (counts.waiting > 0) line += say(ui_text("cli", "，还在等 %1 个号码"), {std::to_string(counts.waiting)});
    if (counts.to_rent > 0) line += say(ui_text("cli", "，还要租 %1 个号码"), {std::to_string(counts.to_rent)});
    if (waited_seconds) line += say(ui_text("cli", "，已等 %1 秒"), {std::to_string(*waited_seconds)});
    return line;
}

void CodeWatch::tell_broken() {
    if (!broken() || told_broken_) return;
    told_broken_ = true;
    poller_->stop();
    out_.end_progress();
    std::lock_guard lock(mutex_);
    if (login_expired_)
        out_.error(say(ui_text("cli", "登录已失效：请重新运行 quorvel-cli login；还在等的号码已记入历史")));
    else if (!service_answered_)
        out_.error(say(ui_text("cli", "等待期间服务一直无法使用：%1"), {failure_}));
    else
        out_.error(say(ui_text("cli", "服务连续 %1 次无法使用：%2"), {std::to_string(failed_in_a_row_), failure_}));
}

void CodeWatch::tick() {
    if (broken()) return tell_broken();
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<RowId, Watched>> expired;
    bool left;
    {
        std::lock_guard lock(mutex_);
        // Not one poll of the whole wait reached the service: that, not a late SMS, is why.
        const bool failed_throughout = !service_answered_ && failed_in_a_row_ > 0;
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (now < it->second.deadline) {
                ++it;
                continue;
            }
            expired.emplace_back(it->first, std::move(it->second));
            it = watched_.erase(it);
            ++tally_.timed_out;
        }
        left = !watched_.empty();
        if (!expired.empty() && failed_throughout) service_failed_ = true;
    }
    for (const auto& [id, watched] : expired) {
        // Off the poll's list; the history keeps it waiting.
        list_.remove(id);
        tell_given_up(watched, "timeout");
    }
    // A run ends by itself when no number waits (between two rentals, say); the next number
    // starts another.
    if (left && !poller_->active() && !interrupted()) poller_->toggle();
    show_progress(!expired.empty());
}

CodeWatch::Tally CodeWatch::finish() {
    for (;;) {
        tick();
        if (broken()) break;
        {
            std::lock_guard lock(mutex_);
            if (watched_.empty()) break;
        }
        if (!sleep_unless_interrupted(std::chrono::milliseconds(50))) break;
    }
    tell_broken();
    poller_->stop();
    poller_->wait_until_ended(std::chrono::seconds(30));
    out_.end_progress();
    std::map<RowId, Watched> still;
    {
        std::lock_guard lock(mutex_);
        still.swap(watched_);
        tally_.waiting = static_cast<int>(still.size());
        tally_.login_expired = login_expired_;
        tally_.service_failed = tally_.service_failed || service_failed_;
    }
    for (const auto& [id, watched] : still) tell_given_up(watched, "waiting");
    std::lock_guard lock(mutex_);
    return tally_;
}

ClickSettings code_rules(const SettingsFile& settings) {
    ClickSettings rules = click_settings_of(settings);
    // A script asks for the code, not the message: it is always looked for.
    rules.extract = true;
    return rules;
}

bool print_code(Output& out, const ClickSettings& rules, const std::string& number, const std::string& project_id,
                const std::string& sms, const std::string& state, std::optional<double> seconds, bool code_only) {
    const bool sent = state == state_sent();
    const FoundCode found = shown_code(number, sms, state, rules);
    // What no rule found is no code: the message itself is never handed on as one.
    const bool no_code = !sent && (found.code.empty() || found.rule == CodeRule::none);
    const std::string code = no_code ? std::string() : gbk_to_utf8(found.code);
    const std::string shown_number = gbk_to_utf8(number);
    JsonObject object;
    object.text("type", "code").text("number", shown_number).gbk("project", project_id);
    if (no_code)
        object.null("code");
    else
        object.text("code", code);
    object.gbk("sms", sms).text("state", sent ? "sms_sent" : "received");
    if (seconds) object.decimal("seconds", *seconds, 1);
    if (out.json()) {
        out.json_only(object);
    } else if (no_code) {
        out.error(say(ui_text("cli", "%1：短信里没有验证码：%2"), {shown_number, service_line(sms)}));
    } else {
        out.result(code_only ? code : joined({shown_number, code}), object);
    }
    return !no_code;
}

std::optional<std::chrono::seconds> wait_timeout(Session& session) {
    const Invocation& inv = session.invocation();
    if (inv.has("timeout")) {
        const std::string text = inv.value("timeout");
        const std::int32_t seconds = text_to_int(text);
        if (seconds <= 0 || std::to_string(seconds) != text) {
            session.out().error(say(ui_text("cli", "--timeout 需要大于 0 的整秒数，不是 '%1'"), {text}));
            return std::nullopt;
        }
        return std::chrono::seconds(seconds);
    }
    const SettingReader settings = verification_reader(session.settings());
    std::int32_t minutes = text_to_int(settings(settings_keys::verification_key(settings_keys::kPollDuration)));
    if (minutes <= 0) minutes = text_to_int(settings_keys::verification_default(settings_keys::kPollDuration));
    return std::chrono::seconds(std::int64_t{minutes} * 60);
}

}  // namespace quorvel::cli
