// Verification codes: the rules for asking, classifying and showing them, and CodePoller, the
// worker that asks the service row by row on its own thread. Texts are GBK.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/code_finder.h"
#include "client/number_rows.h"
#include "http/endpoints.h"
#include "settings/settings_file.h"

namespace quorvel {

// Reads a key of the section "验证设置"; a missing key is the empty text.
using SettingReader = std::function<std::string(const std::string& key)>;
// Every call sees the file as it is at that moment; the file is read again only when it changed.
SettingReader verification_reader(SettingsFile file = SettingsFile());

// Row states written by the worker (GBK).
const std::string& state_failed();     // 获取失败
const std::string& state_received();   // 获取成功
const std::string& state_sent();       // 发送成功
const std::string& state_timed_out();  // 未收到验证码: the automatic mode's time ran out before its code
const std::string& state_released();   // 已释放: the service no longer knows the number

struct CodeResult {
    std::string code;   // 验证码 cell
    std::string state;  // 状态 cell
};

// "success发送成功" -> sent; "success" -> received; both in any letter case, with the code
// cut after the last lower-case "success". The service's word that the number is gone
// ("手机号不存在或已释放") -> released, the answer as code. Anything else -> failed, the
// whole answer as code.
CodeResult classify_answer(std::string_view answer);

// Asked: an 11-byte number beginning with "1" whose state holds no "成功" and that the
// service has not released.
bool is_eligible(std::string_view number, std::string_view state);
// Keeps the automatic mode alive: state "" or beginning with "获取失败", or a row whose earlier
// poll ran out of time (a new poll asks it again).
bool is_pending(std::string_view state);
bool any_pending(const std::vector<RowView>& rows);
// Still waiting for its code: state "" or beginning with "获取失败".
bool is_waiting(std::string_view state);
// A row a new rental run takes away: it no longer waits for its code, and a code it got
// (获取成功) was looked at (clicked, reached with the keys, or copied). A number paid for and
// its code are never lost from view unseen; "清除已结束的号码" takes away every row that no
// longer waits, at the person's word.
bool row_is_over(std::string_view state, bool code_seen);
// The automatic mode's limit counts `minutes`: reached once the whole seconds elapsed reach
// 60 x minutes (at once for 0 or less).
bool time_limit_reached(std::int64_t elapsed_ms, std::int32_t minutes);
// What the status bar says when the automatic mode closed `rows` as without a code: their
// time (`minutes`) ran out, or the mode made its last cycle. GBK.
ShownText poll_end_notice(bool time_ran_out, std::int32_t minutes, std::size_t rows);

// What a click on a row uses, read at each click.
struct ClickSettings {
    bool extract = false;      // 自动提取验证码
    std::string keyword;       // 关键字
    bool code_before = false;  // 单选择框1: take the bytes before the keyword
    std::int32_t digits = 0;   // 几位
    bool copy_number = false;  // 自动复制手机号
    bool copy_code = false;    // 自动复制验证码
    std::string code_pattern;  // 验证码规则 (扩展设置): the person's own rule for a code without the keyword
};
ClickSettings read_click_settings(const SettingReader& read);
// The click's rules as a settings file holds them, the person's own code pattern included.
ClickSettings click_settings_of(const SettingsFile& file);

// The code cut out by keyword when the state holds "成功", extraction is on and the code
// holds the keyword (ignoring letter case); otherwise the code as it is. Counts bytes; a cut
// that would end inside a run of ASCII letters and digits takes the whole run.
std::string extract_code(const std::string& code, const std::string& state, const ClickSettings& settings);

// The code a click shows and the rule that found it. The keyword cut as above when it applies.
// Where it does not (extraction off, no keyword, the keyword not in the text, or nothing
// where it points), a row that has its code (获取成功) shows the code found without the
// keyword (the person's pattern, else the code finder; never the rented number), and no
// code (empty, CodeRule::none) when that finds nothing. Other rows show their text as it is
// (the service's answer, or 发送成功).
FoundCode shown_code(const std::string& number, const std::string& code, const std::string& state,
                     const ClickSettings& settings);
// A row whose SMS arrived (获取成功) and holds no code the rules find.
bool received_without_code(const std::string& number, const std::string& code, const std::string& state,
                           const ClickSettings& settings);
// What "复制验证码" takes from a row: the code a click shows, for a row whose state holds
// "成功"; nothing for a row without its code (its cell holds the service's answer, no code),
// nor for a message in which no code was found.
std::string copied_code(const std::string& number, const std::string& code, const std::string& state,
                        const ClickSettings& settings);

// Texts to put on the clipboard, in order (each replaces the one before). `code` is the code
// shown; empty: none, and only the number is copied.
std::vector<std::string> clipboard_texts(const std::string& number, const std::string& code, const std::string& state,
                                         const ClickSettings& settings);

// Everything a click on a row changes.
struct RowClick {
    std::string number_box;              // 编辑框3
    std::string code_box;                // 编辑框4: the code, or the text as read when it has none
    std::string code;                    // the code; empty: none
    CodeRule rule = CodeRule::none;      // what found the code
    std::vector<std::string> clipboard;  // copies in order
};
RowClick click_row(const std::string& number, const std::string& code, const std::string& state,
                   const ClickSettings& settings);

// One exchange with the service for a row; `stop` aborts it (the outcome then says so).
using CodeQuery = std::function<ServiceAnswer(const std::string& number, const std::string& project_id,
                                              const std::atomic<bool>* stop)>;
// endpoints::query_code with the credentials of the moment.
CodeQuery service_code_query(std::function<Credentials()> credentials);

// Caption of 按钮3 (GBK).
const std::string& poll_idle_caption();     // 获取验证码
const std::string& poll_running_caption();  // 获取检测中

class CodePoller {
public:
    // Cycles after the youngest row joined the automatic mode.
    static constexpr int kMaxCycles = 1000;

    // Who started a run. A press gives every row still without its code a fresh time (also
    // one whose earlier time ran out); a run started by itself goes on with each row's own
    // time and leaves the rows whose time ran out closed.
    enum class Start { pressed, by_itself };

    struct Options {
        SettingReader read_setting;  // required
        CodeQuery query;             // required
        // Monotonic milliseconds; the steady clock when empty.
        std::function<std::int64_t()> now_ms;
        std::chrono::milliseconds row_pause{300};
        // Both run on the worker thread: first and last thing of every run, in run order (a
        // run's `ended` comes before the next run's `started`). The window posts them to its
        // own thread (captions, 按钮2); they must not wait for the window thread.
        std::function<void()> on_started;
        std::function<void()> on_ended;
        // On the worker thread, right after a row's state became 获取成功 from anything else:
        // once for each code. Like the two above, it must not wait for the window thread.
        std::function<void(RowId)> on_code_arrived;
        // On the worker thread, for the status bar (GBK): why a row's exchange failed, empty
        // again once the service answers; when rows' time ran out, how many it closed without
        // a code; empty at the start of a run.
        std::function<void(const ShownText&)> on_notice;
        // On the worker thread: the service said the login is no longer valid. The row keeps
        // what it showed, and the next exchanges go with the login of their moment.
        std::function<void()> on_login_expired;
    };

    CodePoller(NumberListPort& list, Options options);
    // Stops the running worker and joins it.
    ~CodePoller();
    CodePoller(const CodePoller&) = delete;
    CodePoller& operator=(const CodePoller&) = delete;

    // The button: stops the active run, or starts one when none is active. Returns true when
    // it started one. Never blocks. A run started while a stopped one is still winding down
    // first joins that one on its own thread, so two workers never ask side by side and the
    // caller (the window thread) never waits.
    bool toggle(Start start = Start::pressed);
    // Asks the active run to end (within its current sleep or request); returns at once.
    void stop();
    // A run was started and has neither been stopped nor ended.
    bool active() const;
    // Waits until the latest run has ended; false on time-out.
    bool wait_until_ended(std::chrono::milliseconds timeout) const;

private:
    struct Run;
    void work(Run& run);
    void automatic_mode(Run& run);
    void single_pass(Run& run);
    // Asks the row when it is eligible and `asked` by the run.
    void poll_row(Run& run, RowId id, const std::function<bool(const RowView&)>& asked);
    // Closes a row as without a code, its note saying why and when.
    void close_row(const RowView& row, const ShownText& why);
    void notice(const ShownText& text);

    NumberListPort& list_;
    Options options_;
    mutable std::mutex mutex_;
    std::shared_ptr<Run> run_;
    std::thread thread_;
    // When each row joined the automatic mode (now_ms): its time counts from there. Read and
    // written only by the worker (runs never overlap); a press starts it afresh.
    std::unordered_map<RowId, std::int64_t> joined_;
    bool failure_told_ = false;  // the status bar shows why an exchange failed (worker only)
};

}  // namespace quorvel
