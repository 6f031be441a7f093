#include "client/code_poll.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "settings/extended_settings.h"
#include "settings/settings_reader.h"
#include "settings/verification_settings.h"
#include "text/charset.h"
#include "text/gbk_chars.h"
#include "text/text.h"

namespace quorvel {
namespace {

const std::string& success_word() {
    static const std::string text = "成功"_gbk;
    return text;
}

bool is_true(const std::string& value) { return value == settings_keys::true_text(); }

bool is_letter_or_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where each character of `text` starts (double-byte characters as the searches step over them).
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += search_char_size(text, at)) starts.push_back(at);
    return starts;
}

// A cut at `at` splits a run of ASCII letters and digits: the characters on both sides are such.
bool splits_run(std::string_view text, const std::vector<std::size_t>& starts, std::size_t at) {
    const auto it = std::lower_bound(starts.begin(), starts.end(), at);
    if (it == starts.begin() || it == starts.end() || *it != at) return false;
    return is_letter_or_digit(text[*(it - 1)]) && is_letter_or_digit(text[at]);
}

// The last `count` bytes; a cut inside a run of letters and digits ("验证码" then "8206|49")
// takes the whole run: a piece of a code pasted with confidence is worse than the code.
std::string take_last(const std::string& text, std::int32_t count) {
    if (count <= 0) return {};
    const auto n = static_cast<std::size_t>(count);
    if (n >= text.size()) return text;
    const std::vector<std::size_t> starts = char_starts(text);
    std::size_t from = text.size() - n;
    while (splits_run(text, starts, from)) --from;
    return text.substr(from);
}

// The first `count` bytes, with the whole run as above.
std::string take_first(const std::string& text, std::int32_t count) {
    if (count <= 0) return {};
    std::size_t end = static_cast<std::size_t>(count);
    if (end >= text.size()) return text;
    if (splits_run(text, char_starts(text), end))
        while (end < text.size() && is_letter_or_digit(text[end])) ++end;
    return text.substr(0, end);
}

// The time of day now, local: when a row's time ran out.
std::string clock_text() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%H:%M:%S", &local));
}

}  // namespace

SettingReader verification_reader(SettingsFile file) {
    return [reader = SettingsReader(std::move(file))](const std::string& key) {
        return reader.read_value(settings_keys::verification_section(), key);
    };
}

const std::string& state_failed() {
    static const std::string text = ui_text("core", "获取失败");
    return text;
}

const std::string& state_received() {
    static const std::string text = ui_text("core", "获取成功");
    return text;
}

const std::string& state_sent() {
    static const std::string text = ui_text("core", "发送成功");
    return text;
}

const std::string& state_timed_out() {
    static const std::string text = ui_text("core", "未收到验证码");
    return text;
}

const std::string& state_released() {
    static const std::string text = ui_text("core", "已释放");
    return text;
}

CodeResult classify_answer(std::string_view answer) {
    static const std::string sent_marker = "success发送成功"_gbk;
    static const std::string unknown = "手机号不存在"_gbk, released = "已释放"_gbk;
    if (contains_text(answer, sent_marker, true)) return {text_after_last(answer, "success"), state_sent()};
    if (contains_text(answer, "success", true)) return {text_after_last(answer, "success"), state_received()};
    // Asking again would only bring the same answer, pass after pass.
    if (contains_text(answer, unknown, true) || contains_text(answer, released, true))
        return {std::string(answer), state_released()};
    return {std::string(answer), state_failed()};
}

bool is_eligible(std::string_view number, std::string_view state) {
    return number.size() == 11 && number.front() == '1' && !contains_text(state, success_word(), true) &&
           state != state_released();
}

bool is_waiting(std::string_view state) { return state.empty() || state.starts_with(state_failed()); }

bool is_pending(std::string_view state) { return is_waiting(state) || state == state_timed_out(); }

bool row_is_over(std::string_view state, bool code_seen) {
    return !is_waiting(state) && (state != state_received() || code_seen);
}

bool any_pending(const std::vector<RowView>& rows) {
    for (const auto& row : rows)
        if (is_pending(row.state)) return true;
    return false;
}

bool time_limit_reached(std::int64_t elapsed_ms, std::int32_t minutes) {
    const std::int64_t elapsed_seconds = elapsed_ms / 1000;
    return elapsed_seconds >= 60 * static_cast<std::int64_t>(minutes);
}

ShownText poll_end_notice(bool time_ran_out, std::int32_t minutes, std::size_t rows) {
    const auto count = static_cast<std::int64_t>(rows);
    if (time_ran_out) return ui_text("core", "持续验证码时间(%1分钟)已到,%2个号码未收到验证码").arg(minutes).arg(count);
    return ui_text("core", "已查询%1轮,%2个号码未收到验证码").arg(CodePoller::kMaxCycles).arg(count);
}

ClickSettings read_click_settings(const SettingReader& read) {
    ClickSettings s;
    using namespace settings_keys;
    s.extract = is_true(read(verification_key(kAutoExtract)));
    s.keyword = read(verification_key(kKeyword));
    s.code_before = is_true(read(verification_key(kCodeBeforeKeyword)));
    s.digits = text_to_int(read(verification_key(kCodeLength)));
    s.copy_number = is_true(read(verification_key(kAutoCopyNumber)));
    s.copy_code = is_true(read(verification_key(kAutoCopyCode)));
    return s;
}

ClickSettings click_settings_of(const SettingsFile& file) {
    ClickSettings settings = read_click_settings(verification_reader(file));
    settings.code_pattern = load_extended_settings(file).code_pattern;
    return settings;
}

std::string extract_code(const std::string& code, const std::string& state, const ClickSettings& settings) {
    if (!settings.extract || !contains_text(state, success_word(), true) ||
        !contains_text(code, settings.keyword, true))
        return code;
    if (settings.code_before) return take_last(text_before(code, settings.keyword, 1, true), settings.digits);
    return take_first(text_after_last(code, settings.keyword, true), settings.digits);
}

FoundCode shown_code(const std::string& number, const std::string& code, const std::string& state,
                     const ClickSettings& settings) {
    FoundCode shown;
    if (!contains_text(state, success_word(), true)) {
        shown.code = code;
        return shown;
    }
    if (settings.extract && !settings.keyword.empty() && contains_text(code, settings.keyword, true)) {
        std::string cut = extract_code(code, state, settings);
        // Nothing where the keyword says the code is ("123456是您的验证码", cut after the
        // word) is no code either: the other rules look.
        if (!cut.empty() || state != state_received()) {
            shown.code = std::move(cut);
            shown.rule = CodeRule::keyword;
            return shown;
        }
        return find_code_without_keyword(code, number, settings.code_pattern);
    }
    // A sent SMS's answer holds no code to look for.
    if (state != state_received()) {
        shown.code = code;
        return shown;
    }
    // Nothing found is no code: never the message in its place.
    return find_code_without_keyword(code, number, settings.code_pattern);
}

bool received_without_code(const std::string& number, const std::string& code, const std::string& state,
                           const ClickSettings& settings) {
    return state == state_received() && shown_code(number, code, state, settings).code.empty();
}

std::string copied_code(const std::string& number, const std::string& code, const std::string& state,
                        const ClickSettings& settings) {
    if (!contains_text(state, success_word(), true)) return {};
    return shown_code(number, code, state, settings).code;
}

std::vector<std::string> clipboard_texts(const std::string& number, const std::string& code, const std::string& state,
                                         const ClickSettings& settings) {
    // A message in which no code was found has none to copy.
    const bool received = contains_text(state, success_word(), true) && !code.empty();
    if (settings.copy_number && settings.copy_code) return {received ? number + "|" + code : number};
    std::vector<std::string> texts;
    if (settings.copy_number) texts.push_back(number);
    if (settings.copy_code && received) texts.push_back(code);
    return texts;
}

RowClick click_row(const std::string& number, const std::string& code, const std::string& state,
                   const ClickSettings& settings) {
    RowClick click;
    click.number_box = number;
    FoundCode shown = shown_code(number, code, state, settings);
    click.clipboard = clipboard_texts(number, shown.code, state, settings);
    click.code = shown.code;
    // No code found: the box shows the message itself.
    click.code_box = shown.rule == CodeRule::none && shown.code.empty() ? code : std::move(shown.code);
    click.rule = shown.rule;
    return click;
}

CodeQuery service_code_query(std::function<Credentials()> credentials) {
    return [credentials = std::move(credentials)](const std::string& number, const std::string& project_id,
                                                  const std::atomic<bool>* stop) {
        return endpoints::query_code(credentials(), number, project_id, stop);
    };
}

const std::string& poll_idle_caption() {
    static const std::string text = ui_text("core", "获取验证码");
    return text;
}

const std::string& poll_running_caption() {
    static const std::string text = ui_text("core", "获取检测中");
    return text;
}

// ---- the worker ----------------------------------------------------------------------------

// One press of the button. Each run has its own stop flag, so stopping an old run and
// starting a new one never un-stop each other.
struct CodePoller::Run {
    explicit Run(Start how) : start(how) {}
    const Start start;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::atomic<bool> finished{false};  // asks no more: the poller counts as idle
    bool ended = false;                 // under mutex: the end callback has returned too

    void request_stop() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
    }

    // False when the run was stopped before or during the pause.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [this] { return stop.load(); });
    }

    void mark_ended() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    }
};

CodePoller::CodePoller(NumberListPort& list, Options options) : list_(list), options_(std::move(options)) {
    if (!options_.now_ms)
        options_.now_ms = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

CodePoller::~CodePoller() {
    stop();
    if (thread_.joinable()) thread_.join();
}

bool CodePoller::toggle(Start start) {
    std::lock_guard lock(mutex_);
    if (run_ && !run_->stop && !run_->finished) {
        run_->request_stop();
        return false;
    }
    auto run = std::make_shared<Run>(start);
    // The new thread waits for the previous one (stopped, so it ends within its current
    // sleep or request) before it asks anything; the window thread never waits here.
    std::thread previous = std::move(thread_);
    thread_ = std::thread([this, run, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        work(*run);
    });
    run_ = std::move(run);
    return true;
}

void CodePoller::stop() {
    std::lock_guard lock(mutex_);
    if (run_) run_->request_stop();
}

bool CodePoller::active() const {
    std::lock_guard lock(mutex_);
    return run_ && !run_->stop && !run_->finished;
}

bool CodePoller::wait_until_ended(std::chrono::milliseconds timeout) const {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        run = run_;
    }
    if (!run) return true;
    std::unique_lock lock(run->mutex);
    return run->changed.wait_for(lock, timeout, [&] { return run->ended; });
}

void CodePoller::work(Run& run) {
    if (options_.on_started) options_.on_started();
    notice({});
    failure_told_ = false;
    if (is_true(options_.read_setting(settings_keys::verification_key(settings_keys::kAutoPoll))))
        automatic_mode(run);
    else
        single_pass(run);
    // Idle before the callback, so that the window, handling it, sees the poller idle.
    run.finished = true;
    if (options_.on_ended) options_.on_ended();
    run.mark_ended();
}

void CodePoller::automatic_mode(Run& run) {
    // A file written by hand (or by an older client) may hold any interval; beyond the
    // window's bound the poll would never ask again.
    const std::int64_t interval_s = std::min<std::int64_t>(
        text_to_int(options_.read_setting(settings_keys::verification_key(settings_keys::kPollInterval))),
        kMaxPollIntervalSeconds);
    const std::int32_t minutes =
        text_to_int(options_.read_setting(settings_keys::verification_key(settings_keys::kPollDuration)));

    // A press gives every row a fresh time, also the rows whose earlier time ran out.
    std::unordered_set<RowId> revived;
    if (run.start == Start::pressed) {
        joined_.clear();
        for (const RowView& row : list_.snapshot())
            if (row.state == state_timed_out()) revived.insert(row.id);
    }
    const auto asked = [&](const RowView& row) {
        return is_waiting(row.state) || (row.state == state_timed_out() && revived.contains(row.id));
    };

    // Each row's time counts from when it joined: a number rented while the mode runs gets its
    // whole time. The mode ends when no row is left within its time, or at the stop flag.
    bool someone_joined = false;
    enum class End { none, done, stopped };
    const auto check = [&] {
        const std::int64_t now = options_.now_ms();
        const std::vector<RowView> rows = list_.snapshot();
        std::size_t closed = 0;
        bool waiting = false;
        for (const RowView& row : rows) {
            if (!asked(row)) continue;
            const auto [at, added] = joined_.try_emplace(row.id, now);
            someone_joined = someone_joined || added;
            if (!time_limit_reached(now - at->second, minutes)) {
                waiting = true;
                continue;
            }
            close_row(row, ui_text("core", "持续验证码时间(%1分钟)已于%2到").arg(minutes).arg(clock_text()));
            revived.erase(row.id);
            ++closed;
        }
        if (closed > 0) notice(poll_end_notice(true, minutes, closed));
        if (!waiting) return End::done;
        return run.stop.load() ? End::stopped : End::none;
    };

    for (int cycles = 0;;) {
        const End end = check();
        if (std::exchange(someone_joined, false)) cycles = 0;
        if (end != End::none) return;
        if (cycles >= kMaxCycles) break;
        ++cycles;
        if (interval_s > 0 && !run.pause(std::chrono::seconds(interval_s))) return;
        // The rows of this moment: rows added meanwhile are asked from this pass on.
        std::vector<RowId> ids;
        for (const auto& row : list_.snapshot()) ids.push_back(row.id);
        for (RowId id : ids) {
            if (check() != End::none) break;
            poll_row(run, id, asked);
            if (!run.pause(options_.row_pause)) break;
        }
    }
    // The last cycle is over and rows still wait.
    std::size_t closed = 0;
    for (const RowView& row : list_.snapshot()) {
        if (!asked(row)) continue;
        close_row(row, ui_text("core", "已查询%1轮,仍未收到验证码").arg(kMaxCycles));
        ++closed;
    }
    notice(poll_end_notice(false, minutes, closed));
}

void CodePoller::close_row(const RowView& row, const ShownText& why) {
    list_.write_result(row.id, row.code, state_timed_out());
    list_.write_note(row.id, why);
}

void CodePoller::notice(const ShownText& text) {
    if (options_.on_notice) options_.on_notice(text);
}

void CodePoller::single_pass(Run& run) {
    // Rows added while the pass runs (a rental run still going) are asked too, each once.
    std::unordered_set<RowId> asked;
    for (;;) {
        std::vector<RowId> ids;
        for (const auto& row : list_.snapshot())
            if (!asked.contains(row.id)) ids.push_back(row.id);
        if (ids.empty()) return;
        for (RowId id : ids) {
            if (run.stop) return;
            asked.insert(id);
            poll_row(run, id, [](const RowView&) { return true; });
        }
    }
}

void CodePoller::poll_row(Run& run, RowId id, const std::function<bool(const RowView&)>& asked) {
    // A row removed meanwhile is skipped, as is one that is not to be asked.
    const auto row = list_.row(id);
    if (!row || !asked(*row) || !is_eligible(row->number, row->state)) return;
    const ServiceAnswer answer = options_.query(row->number, row->project_id, &run.stop);
    // An exchange the stop cut short is not the service's word: the row keeps what it showed.
    // Any answer that did arrive is written, so no code is lost.
    if (answer.outcome == Outcome::stopped) return;
    if (!answer.reached()) {
        // No word of the service (unreachable, a proxy that failed, an error page): told in
        // the status bar and the row's tooltip, plainly. The row keeps its code or the
        // service's last message and is asked again.
        const ShownText why = endpoints::failure_text(answer);
        notice(why);
        failure_told_ = true;
        list_.write_note(id, why);
        list_.write_result(id, row->code, state_failed());
        return;
    }
    // The failure told is over; what else the status bar says (rows whose time ran out) stays.
    if (std::exchange(failure_told_, false)) notice({});
    list_.write_note(id, {});
    // Nothing about the number: the row stays as it was until the login is renewed.
    if (endpoints::login_expired(answer.text)) {
        if (options_.on_login_expired) options_.on_login_expired();
        return;
    }
    const CodeResult result = classify_answer(answer.text);
    list_.write_result(id, result.code, result.state);
    // An eligible row never held 获取成功, so this is its code's arrival; a row removed
    // meanwhile has none.
    if (result.state == state_received() && options_.on_code_arrived) {
        const auto written = list_.row(id);
        if (written && written->state == state_received()) options_.on_code_arrived(id);
    }
}

}  // namespace quorvel
