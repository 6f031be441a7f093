#include "client/code_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "http/endpoints.h"
#include "support/sim_process.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

SettingReader reader(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& key) {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
}

// ---- answers ---------------------------------------------------------------------------------

TEST(CodeRules, AnswersAreClassifiedByTheirSuccessMarker) {
    struct Case {
        const char* name;
        std::string answer;
        std::string code;
        std::string state;
    };
    const Case cases[] = {
        {"code after marker", "success123456", "123456", "获取成功"_gbk},
        {"capital marker leaves no code", "SUCCESS123456", "", "获取成功"_gbk},
        {"text after the second marker", "success11success22", "22", "获取成功"_gbk},
        {"marker inside the text", "您的验证码success654321"_gbk, "654321", "获取成功"_gbk},
        {"sent marker inside the text", "短信success发送成功"_gbk, "发送成功"_gbk, "发送成功"_gbk},
        {"sent", "success发送成功"_gbk, "发送成功"_gbk, "发送成功"_gbk},
        {"sent, marker in capitals", "SUCCESS发送成功"_gbk, "", "发送成功"_gbk},
        {"sms text", "success您的验证码888888【XX】"_gbk, "您的验证码888888【XX】"_gbk, "获取成功"_gbk},
        {"no marker: whole answer", "尚未收到短信"_gbk, "尚未收到短信"_gbk, "获取失败"_gbk},
        {"number gone", "手机号不存在或已释放"_gbk, "手机号不存在或已释放"_gbk, "已释放"_gbk},
        {"number released", "号码已释放"_gbk, "号码已释放"_gbk, "已释放"_gbk},
        {"a code beats a word of release", "success您的验证码123456,号码已释放"_gbk, "您的验证码123456,号码已释放"_gbk,
         "获取成功"_gbk},
        {"failed request", "", "", "获取失败"_gbk},
    };
    for (const auto& c : cases) {
        const CodeResult r = classify_answer(c.answer);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.state, c.state) << c.name;
    }
}

TEST(CodeRules, EligibleRowsAndPendingStates) {
    struct Case {
        std::string number;
        std::string state;
        bool eligible;
        bool pending;
    };
    const Case cases[] = {
        {"13800000000", "", true, true},
        {"13800000000", "获取失败"_gbk, true, true},
        {"13800000000", "获取失败了"_gbk, true, true},
        {"13800000000", "获取成功"_gbk, false, false},
        {"13800000000", "发送成功"_gbk, false, false},
        {"13800000000", "失败"_gbk, true, false},
        {"13800000000", "已释放"_gbk, false, false},      // gone at the service: never asked again
        {"13800000000", "未收到验证码"_gbk, true, true},  // a new poll asks it again
        {"1380000000", "", false, true},                  // 10 bytes: never asked, still pending
        {"23800000000", "", false, true},                 // does not begin with "1"
        {"138000000000", "", false, true},                // 12 bytes
        {"", "", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_eligible(c.number, c.state), c.eligible) << c.number << " / " << gbk_to_utf8(c.state);
        EXPECT_EQ(is_pending(c.state), c.pending) << gbk_to_utf8(c.state);
    }
    EXPECT_FALSE(any_pending({}));
    EXPECT_FALSE(any_pending({{1, "13800000000", "获取成功"_gbk, "1"}, {2, "13800000001", "发送成功"_gbk, "1"}}));
    EXPECT_TRUE(any_pending({{1, "13800000000", "获取成功"_gbk, "1"}, {2, "1", "获取失败"_gbk, "1"}}));
}

// A row selected while it waited, whose code came afterwards, is not over: a rental run would
// take away a code nobody has seen.
TEST(CodeRules, ACodeSeenIsTheOneTheRowShowed) {
    NumberList list;
    const RowId id = list.append({"13800000001", "1001", "", ""});
    list.write_result(id, "ERR", state_failed());
    list.mark_seen(id);
    const auto over = [&] {
        const auto row = list.find(id);
        return row_is_over(row->cells[kStateColumn], row->code_seen);
    };
    list.write_result(id, "验证码 1234"_gbk, state_received());
    EXPECT_FALSE(over());
    list.mark_seen(id);
    EXPECT_TRUE(over());
    list.write_result(id, "验证码 1234"_gbk, state_received());  // the same answer again
    EXPECT_TRUE(over());
}

TEST(CodeRules, TimeLimitCountsMinutesInWholeSeconds) {
    EXPECT_TRUE(time_limit_reached(0, 0));  // V = 0 ends at the first check
    EXPECT_TRUE(time_limit_reached(0, -3));
    EXPECT_FALSE(time_limit_reached(59'999, 1));
    EXPECT_TRUE(time_limit_reached(60'000, 1));
    EXPECT_FALSE(time_limit_reached(899'999, 15));
    EXPECT_TRUE(time_limit_reached(900'000, 15));
}

TEST(CodeRules, SettingsComeFromTheVerificationSection) {
    const std::string path = ::testing::TempDir() + "code_poll_settings.ini";
    std::remove(path.c_str());
    SettingsFile file(path);
    file.write_value(settings_keys::verification_section(), "几位"_gbk, "6");
    file.write_value(settings_keys::account_section(), "关键字"_gbk, "elsewhere");
    const SettingReader read = verification_reader(file);
    EXPECT_EQ(read("几位"_gbk), "6");
    EXPECT_EQ(read("关键字"_gbk), "");
    file.write_value(settings_keys::verification_section(), "几位"_gbk, "4");  // read afresh each time
    EXPECT_EQ(read("几位"_gbk), "4");
    std::remove(path.c_str());
}

// ---- a click on a row ------------------------------------------------------------------------

TEST(CodeRules, ClickSettingsAreReadStrictly) {
    ClickSettings s = read_click_settings(reader({{"自动提取验证码"_gbk, "真"_gbk},
                                                  {"关键字"_gbk, "验证码"_gbk},
                                                  {"单选择框1"_gbk, "真 "_gbk},  // not exactly "真"
                                                  {"几位"_gbk, "６位"_gbk},      // full-width digit
                                                  {"自动复制手机号"_gbk, "true"},
                                                  {"自动复制验证码"_gbk, "真"_gbk}}));
    EXPECT_TRUE(s.extract);
    EXPECT_EQ(s.keyword, "验证码"_gbk);
    EXPECT_FALSE(s.code_before);
    EXPECT_EQ(s.digits, 6);
    EXPECT_FALSE(s.copy_number);
    EXPECT_TRUE(s.copy_code);

    const ClickSettings empty = read_click_settings(reader({}));
    EXPECT_FALSE(empty.extract || empty.code_before || empty.copy_number || empty.copy_code);
    EXPECT_EQ(empty.digits, 0);
}

TEST(CodeRules, CodeIsCutByKeyword) {
    const std::string sms = "您的验证码888888【XXXX】"_gbk;
    struct Case {
        const char* name;
        std::string code;
        std::string state;
        bool extract;
        std::string keyword;
        bool before;
        int digits;
        std::string expected;
    };
    const Case cases[] = {
        {"after, 6", sms, "获取成功"_gbk, true, "验证码"_gbk, false, 6, "888888"},
        {"before, 4", sms, "获取成功"_gbk, true, "验证码"_gbk, true, 4, "您的"_gbk},
        {"before, 1 byte", sms, "获取成功"_gbk, true, "验证码"_gbk, true, 1, std::string("的"_gbk).substr(1)},
        {"n 0", sms, "获取成功"_gbk, true, "验证码"_gbk, false, 0, ""},
        {"n negative", sms, "获取成功"_gbk, true, "验证码"_gbk, true, -2, ""},
        {"n larger: whole rest", sms, "获取成功"_gbk, true, "验证码"_gbk, false, 99, "888888【XXXX】"_gbk},
        {"n larger, before", sms, "获取成功"_gbk, true, "验证码"_gbk, true, 99, "您的"_gbk},
        {"keyword case ignored", "Code:1234 code:5678", "获取成功"_gbk, true, "CODE:", false, 4, "5678"},
        {"before takes the first keyword", "a#b#c", "发送成功"_gbk, true, "#", true, 9, "a"},
        {"before, keyword case ignored, whole run", "xy12Code:5678 code:9", "获取成功"_gbk, true, "CODE:", true, 2,
         "xy12"},
        {"keyword absent", sms, "获取成功"_gbk, true, "短信"_gbk, false, 6, sms},
        // A cut never ends inside a run of letters and digits: it takes the whole run.
        {"after, 4 of a 6-digit code", "您的验证码820649【抖音】"_gbk, "获取成功"_gbk, true, "验证码"_gbk, false, 4,
         "820649"},
        {"after, letters and digits", "验证码:AB12CD,有效"_gbk, "获取成功"_gbk, true, "验证码:"_gbk, false, 3,
         "AB12CD"},
        {"after, cut at the run's end", "验证码:1234 5678"_gbk, "获取成功"_gbk, true, "验证码:"_gbk, false, 4, "1234"},
        {"after, cut before the run", "验证码: 123456"_gbk, "获取成功"_gbk, true, "验证码:"_gbk, false, 1, " "},
        {"before, 4 of a run", "ab123456是验证码"_gbk, "获取成功"_gbk, true, "是验证码"_gbk, true, 4, "ab123456"},
        {"before, a trail byte that looks like a letter is no run", "\xB0\x41"s + "12验证码"_gbk, "获取成功"_gbk, true,
         "验证码"_gbk, true, 2, "12"},
        {"empty keyword", sms, "获取成功"_gbk, true, "", false, 6, sms},
        {"extraction off", sms, "获取成功"_gbk, false, "验证码"_gbk, false, 6, sms},
        {"state without 成功", sms, "获取失败"_gbk, true, "验证码"_gbk, false, 6, sms},
    };
    for (const auto& c : cases) {
        ClickSettings s;
        s.extract = c.extract;
        s.keyword = c.keyword;
        s.code_before = c.before;
        s.digits = c.digits;
        EXPECT_EQ(extract_code(c.code, c.state, s), c.expected) << c.name;
    }
}

TEST(CodeRules, ClipboardFollowsTheCopySettings) {
    const std::string number = "13800000000";
    struct Case {
        bool copy_number;
        bool copy_code;
        std::string state;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, "获取成功"_gbk, {"13800000000|1234"}},
        {true, true, "获取失败"_gbk, {"13800000000"}},
        {true, false, "获取成功"_gbk, {"13800000000"}},
        {false, true, "获取成功"_gbk, {"1234"}},
        {false, true, "获取失败"_gbk, {}},
        {false, true, "", {}},
        {false, false, "获取成功"_gbk, {}},
    };
    for (const auto& c : cases) {
        ClickSettings s;
        s.copy_number = c.copy_number;
        s.copy_code = c.copy_code;
        EXPECT_EQ(clipboard_texts(number, "1234", c.state, s), c.expected)
            << c.copy_number << c.copy_code << " " << gbk_to_utf8(c.state);
    }
}

TEST(CodeRules, ClickShowsAndCopiesTheExtractedCode) {
    ClickSettings s;
    s.extract = true;
    s.keyword = "验证码"_gbk;
    s.digits = 6;
    s.copy_number = true;
    s.copy_code = true;
    const RowClick got = click_row("13800000000", "您的验证码888888【XXXX】"_gbk, "获取成功"_gbk, s);
    EXPECT_EQ(got.number_box, "13800000000");
    EXPECT_EQ(got.code_box, "888888");
    EXPECT_EQ(got.clipboard, std::vector<std::string>{"13800000000|888888"});

    // A failed row: the number alone is copied and the service's answer is shown.
    const RowClick failed = click_row("13800000000", "尚未收到"_gbk, "获取失败"_gbk, s);
    EXPECT_EQ(failed.code_box, "尚未收到"_gbk);
    EXPECT_EQ(failed.clipboard, std::vector<std::string>{"13800000000"});
}

TEST(CodeRules, WithoutTheKeywordTheCodeIsFoundByTheOtherRules) {
    const std::string number = "13800000000";
    const std::string sms = "您的验证码是 482913，5分钟内有效【快手】"_gbk;
    struct Case {
        const char* name;
        std::string code;
        std::string state;
        bool extract;
        std::string keyword;
        std::string pattern;
        std::string shown;
        CodeRule rule;
    };
    const Case cases[] = {
        // The keyword in the text: its cut (never a piece of the code), whatever else could find one.
        {"keyword found", sms, "获取成功"_gbk, true, "验证码是 "_gbk, "", "482913", CodeRule::keyword},
        {"keyword found, pattern set", sms, "获取成功"_gbk, true, "验证码是 "_gbk, "(\\d+)", "482913",
         CodeRule::keyword},
        {"keyword found in a sent SMS's answer", "发送成功"_gbk, "发送成功"_gbk, true, "发送"_gbk, "", "成功"_gbk,
         CodeRule::keyword},
        // The keyword there with nothing where the code should be: the other rules look.
        {"keyword last, cut empty", "482913是您的验证码"_gbk, "获取成功"_gbk, true, "验证码"_gbk, "", "482913",
         CodeRule::code_word},
        {"keyword last, pattern", "482913是您的验证码"_gbk, "获取成功"_gbk, true, "验证码"_gbk, "(\\d{3})是"_gbk, "913",
         CodeRule::pattern},
        {"keyword last, nothing found", "您的验证码"_gbk, "获取成功"_gbk, true, "验证码"_gbk, "", "", CodeRule::none},
        // The keyword missing: the digits rule, or the person's pattern in its place.
        {"keyword missing", sms, "获取成功"_gbk, true, "短信"_gbk, "", "482913", CodeRule::code_word},
        {"keyword empty", sms, "获取成功"_gbk, true, "", "", "482913", CodeRule::code_word},
        {"keyword missing, pattern", sms, "获取成功"_gbk, true, "短信"_gbk, "(\\d)分钟"_gbk, "5", CodeRule::pattern},
        // Nothing found is no code, never the message in its place.
        {"keyword missing, nothing found", "您好"_gbk, "获取成功"_gbk, true, "短信"_gbk, "", "", CodeRule::none},
        {"keyword missing, pattern finds nothing", sms, "获取成功"_gbk, true, "短信"_gbk, "x(\\d+)", "",
         CodeRule::none},
        // No cut by keyword asked for: the code found all the same, as the first run's defaults have it.
        {"extraction off", sms, "获取成功"_gbk, false, "短信"_gbk, "", "482913", CodeRule::code_word},
        {"extraction off, keyword there", sms, "获取成功"_gbk, false, "验证码是 "_gbk, "", "482913",
         CodeRule::code_word},
        {"extraction off, nothing found", "您好"_gbk, "获取成功"_gbk, false, "", "", "", CodeRule::none},
        // No code to find: the text as it is.
        {"failed row", "号码 4829 不存在"_gbk, "获取失败"_gbk, true, "短信"_gbk, "", "号码 4829 不存在"_gbk,
         CodeRule::none},
        {"new row", "", "", true, "短信"_gbk, "", "", CodeRule::none},
        {"sent SMS without the keyword", "发送成功 1234"_gbk, "发送成功"_gbk, true, "短信"_gbk, "", "发送成功 1234"_gbk,
         CodeRule::none},
    };
    for (const auto& c : cases) {
        ClickSettings s;
        s.extract = c.extract;
        s.keyword = c.keyword;
        s.digits = 4;
        s.code_pattern = c.pattern;
        const FoundCode got = shown_code(number, c.code, c.state, s);
        EXPECT_EQ(got.code, c.shown) << c.name;
        EXPECT_EQ(got.rule, c.rule) << c.name;
    }

    // A pattern that does not compile finds nothing, and says so.
    ClickSettings bad;
    bad.extract = true;
    bad.keyword = "短信"_gbk;
    bad.code_pattern = "(\\d";
    const FoundCode got = shown_code(number, sms, "获取成功"_gbk, bad);
    EXPECT_EQ(got.code, "");
    EXPECT_TRUE(got.bad_pattern);
}

TEST(CodeRules, AClickShowsAndCopiesACodeFoundWithoutTheKeyword) {
    ClickSettings s;
    s.extract = true;
    s.keyword = "关键字"_gbk;  // the default: never in a message
    s.digits = 4;
    s.copy_number = true;
    s.copy_code = true;
    const RowClick got = click_row("13800000000", "【快手】482913是您的验证码"_gbk, "获取成功"_gbk, s);
    EXPECT_EQ(got.code_box, "482913");
    EXPECT_EQ(got.rule, CodeRule::code_word);
    EXPECT_EQ(got.clipboard, std::vector<std::string>{"13800000000|482913"});

    // The first run's defaults (no extraction, copy both): the number with the code, not the SMS.
    ClickSettings first_run;
    first_run.copy_number = true;
    first_run.copy_code = true;
    const std::string sms = "您的验证码390303【抖音】"_gbk;
    EXPECT_EQ(click_row("15087749700", sms, "获取成功"_gbk, first_run).clipboard,
              std::vector<std::string>{"15087749700|390303"});

    // 复制验证码 takes the same code; a row without its code has none to copy.
    EXPECT_EQ(copied_code("15087749700", sms, "获取成功"_gbk, first_run), "390303");
    EXPECT_EQ(copied_code("15087749700", "您好"_gbk, "获取成功"_gbk, first_run), "") << "nothing found: no code";
    EXPECT_TRUE(received_without_code("15087749700", "您好"_gbk, "获取成功"_gbk, first_run));
    EXPECT_FALSE(received_without_code("15087749700", sms, "获取成功"_gbk, first_run));
    EXPECT_FALSE(received_without_code("15087749700", "尚未收到"_gbk, "获取失败"_gbk, first_run));

    // A click on a message without a code shows the message and copies the number alone.
    const RowClick none = click_row("15087749700", "您的快递已到驿站"_gbk, "获取成功"_gbk, first_run);
    EXPECT_EQ(none.code_box, "您的快递已到驿站"_gbk);
    EXPECT_EQ(none.code, "");
    EXPECT_EQ(none.rule, CodeRule::none);
    EXPECT_EQ(none.clipboard, std::vector<std::string>{"15087749700"});
    ClickSettings code_only;
    code_only.copy_code = true;
    EXPECT_TRUE(click_row("15087749700", "您的快递已到驿站"_gbk, "获取成功"_gbk, code_only).clipboard.empty());
    EXPECT_EQ(copied_code("15087749700", "没有收到短信,请稍后再试"_gbk, "获取失败"_gbk, first_run), "");
    EXPECT_EQ(copied_code("15087749700", "手机号不存在或已释放"_gbk, "已释放"_gbk, first_run), "");
    EXPECT_EQ(copied_code("15087749700", "发送成功"_gbk, "发送成功"_gbk, first_run), "发送成功"_gbk);
}

// ---- the worker, with a scripted service --------------------------------------------------------

using namespace std::chrono_literals;

// Waits for a condition another thread makes true; false after `timeout`.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts how often the worker looks at each row.
class CountingList : public NumberListPort {
public:
    std::vector<RowView> snapshot() override { return list.snapshot(); }
    std::optional<RowView> row(RowId id) override {
        ++row_reads;
        return list.row(id);
    }
    void write_result(RowId id, const std::string& code, const std::string& state) override {
        list.write_result(id, code, state);
    }
    NumberList list;
    std::atomic<int> row_reads{0};
};

// An answer that came from the service.
ServiceAnswer came(std::string text) { return {std::move(text), Outcome::done}; }

CodePoller::Options automatic(CodeQuery query, std::string interval = "0", std::string minutes = "15") {
    CodePoller::Options o;
    o.read_setting = reader({{"自动获取验证码"_gbk, "真"_gbk},
                             {"获取验证码间隔时间"_gbk, std::move(interval)},
                             {"持续验证码时间"_gbk, std::move(minutes)}});
    o.query = std::move(query);
    o.row_pause = 0ms;
    return o;
}

TEST(CodePoller, AutomaticModeEndsAfterAThousandCycles) {
    CountingList rows;
    rows.list.append({"1380000000", "1", "", ""});  // 10 bytes: pending for ever, never asked
    std::atomic<int> queries{0};
    CodePoller poller(rows, automatic([&](auto&&...) {
                          ++queries;
                          return came("");
                      }));
    ASSERT_TRUE(poller.toggle());
    ASSERT_TRUE(poller.wait_until_ended(60s));
    EXPECT_EQ(rows.row_reads, 1000);
    EXPECT_EQ(queries, 0);
}

TEST(CodePoller, TimeLimitCountsMinutes) {
    struct Case {
        std::string minutes;
        std::int64_t ms_per_request;
        int expected_requests;
    };
    // The clock moves only while a request runs; the limit is 60 x V whole seconds. At the end
    // the row still waiting is closed as without a code, and the status bar is told.
    const Case cases[] = {{"0", 20'000, 0}, {"", 20'000, 0}, {"1", 20'000, 3}, {"1", 19'999, 4}, {"2", 30'000, 4}};
    for (const auto& c : cases) {
        NumberList rows;
        rows.append({"13800000000", "1", "", ""});
        const RowId done = rows.append({"13800000001", "1", "", ""});
        rows.write_result(done, "1111", "获取成功"_gbk);
        std::atomic<std::int64_t> clock{5'000'000};
        std::atomic<int> requests{0};
        auto options = automatic(
            [&](auto&&...) {
                ++requests;
                clock += c.ms_per_request;
                return came("no sms yet");
            },
            "0", c.minutes);
        options.now_ms = [&] { return clock.load(); };
        std::vector<std::string> notices;
        options.on_notice = [&](const std::string& text) { notices.push_back(text); };
        CodePoller poller(rows, options);
        poller.toggle();
        ASSERT_TRUE(poller.wait_until_ended(10s));
        EXPECT_EQ(requests, c.expected_requests) << "V=" << c.minutes << " step " << c.ms_per_request;
        const auto r = rows.rows();
        EXPECT_EQ(r[0].cells[kStateColumn], "未收到验证码"_gbk);
        EXPECT_EQ(r[0].cells[kCodeColumn], c.expected_requests ? "no sms yet" : "") << "the last answer stays";
        EXPECT_EQ(r[1].cells[kStateColumn], "获取成功"_gbk);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(),
                  "持续验证码时间("_gbk + std::to_string(text_to_int(c.minutes)) + "分钟)已到,1个号码未收到验证码"_gbk);
    }
    // A new poll asks such a row again.
    EXPECT_TRUE(is_eligible("13800000000", "未收到验证码"_gbk));
}

// Each row's time counts from when it joined the poll: a row added late gets its whole time,
// and its note says when it ran out. A poll started by itself leaves rows whose time ran out
// closed; a press gives them a new time.
TEST(CodePoller, EachRowsTimeCountsFromWhenItJoined) {
    NumberList rows;
    rows.append({"13800000001", "1", "", ""});
    std::atomic<std::int64_t> clock{1'000'000};
    std::mutex mutex;
    std::vector<std::pair<std::string, std::int64_t>> asks;  // number, elapsed ms
    auto options = automatic(
        [&](const std::string& number, auto&&...) {
            std::lock_guard lock(mutex);
            asks.emplace_back(number, clock.load() - 1'000'000);
            // The second number is rented after the first has waited 30 s.
            if (asks.size() == 3) rows.append({"13800000002", "1", "", ""});
            clock += 10'000;
            return came("没有收到短信"_gbk);
        },
        "0", "1");
    options.now_ms = [&] { return clock.load(); };
    std::vector<std::string> notices;
    options.on_notice = [&](const std::string& text) {
        if (!text.empty()) notices.push_back(text);
    };
    CodePoller poller(rows, options);
    ASSERT_TRUE(poller.toggle());
    ASSERT_TRUE(poller.wait_until_ended(10s));

    std::int64_t first_last = -1, second_first = -1, second_last = -1;
    for (const auto& [number, at] : asks) {
        if (number == "13800000001") first_last = at;
        if (number == "13800000002" && second_first < 0) second_first = at;
        if (number == "13800000002") second_last = at;
    }
    EXPECT_LT(first_last, 60'000);
    ASSERT_GE(second_first, 30'000);
    EXPECT_GE(second_last, 60'000) << "the late number is asked after the first one's time ran out";
    EXPECT_LT(second_last - second_first, 60'000);
    for (const NumberRow& row : rows.rows()) {
        EXPECT_EQ(row.cells[kStateColumn], "未收到验证码"_gbk);
        EXPECT_EQ(row.cells[kCodeColumn], "没有收到短信"_gbk) << "the last answer stays";
        EXPECT_TRUE(row.note.gbk().starts_with("持续验证码时间(1分钟)已于"_gbk)) << row.note.gbk();
    }
    EXPECT_EQ(notices, std::vector<std::string>(2, "持续验证码时间(1分钟)已到,1个号码未收到验证码"_gbk));

    const std::size_t asked_before = asks.size();
    ASSERT_TRUE(poller.toggle(CodePoller::Start::by_itself));
    ASSERT_TRUE(poller.wait_until_ended(10s));
    EXPECT_EQ(asks.size(), asked_before) << "a poll by itself leaves them closed";
    ASSERT_TRUE(poller.toggle());
    ASSERT_TRUE(poller.wait_until_ended(10s));
    EXPECT_EQ(asks.size(), asked_before + 6) << "a press gives both a whole new time: three passes of 20 s";
}

TEST(CodePoller, GoneNumbersExpiredLoginsAndErrorPagesAreToldApart) {
    NumberList rows;
    const RowId gone = rows.append({"13800000001", "1", "", ""});
    const RowId paged = rows.append({"13800000002", "1", "", ""});
    const RowId expired = rows.append({"13800000003", "1", "", ""});
    rows.write_result(paged, "没有收到短信"_gbk, "获取失败"_gbk);
    std::map<std::string, int> asked;
    std::mutex mutex;
    std::vector<std::string> notices;
    std::atomic<int> expiries{0};
    CodePoller::Options o = automatic([&](const std::string& number, auto&&...) {
        const int n = ++asked[number];
        if (number == "13800000001") return came("手机号不存在或已释放"_gbk);
        if (number == "13800000002" && n == 1) {
            ServiceAnswer page;  // a gateway's error page
            page.failure = Failure::service_error;
            page.status = 502;
            return page;
        }
        if (number == "13800000003" && n == 1) return came("登录已失效,请重新登录"_gbk);
        if (n == 2) {
            // What the row showed meanwhile.
            const NumberRow row = *rows.find(number == "13800000002" ? paged : expired);
            EXPECT_EQ(row.cells[kStateColumn], number == "13800000002" ? "获取失败"_gbk : "") << number;
            // The error is the state's note; the code cell keeps the service's last word.
            EXPECT_EQ(row.cells[kCodeColumn], number == "13800000002" ? "没有收到短信"_gbk : "");
            EXPECT_EQ(row.note.gbk(), number == "13800000002" ? "服务暂时不可用(HTTP 502)，请稍后再试"_gbk : "");
        }
        return came("success" + number.substr(7));
    });
    o.on_notice = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        if (notices.empty() || notices.back() != text) notices.push_back(text);
    };
    o.on_login_expired = [&] { ++expiries; };
    CodePoller poller(rows, o);
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(10s));
    EXPECT_EQ(asked["13800000001"], 1) << "a number the service let go is never asked again";
    EXPECT_EQ(rows.find(gone)->cells[kStateColumn], "已释放"_gbk);
    EXPECT_EQ(rows.find(gone)->cells[kCodeColumn], "手机号不存在或已释放"_gbk);
    EXPECT_EQ(rows.find(paged)->cells[kCodeColumn], "0002");
    EXPECT_TRUE(rows.find(paged)->note.empty()) << "the service answered again";
    EXPECT_EQ(rows.find(expired)->cells[kCodeColumn], "0003");
    EXPECT_EQ(expiries, 1);
    EXPECT_EQ(notices, (std::vector<std::string>{"", "服务暂时不可用(HTTP 502)，请稍后再试"_gbk, ""}));
}

TEST(CodePoller, WithoutAutomaticModeOnePassAsksEachEligibleRowOnceWithRowsAddedMeanwhile) {
    NumberList rows;
    rows.append({"13800000001", "1", "", ""});
    rows.append({"23800000002", "1", "", ""});  // not a number: skipped
    const RowId done = rows.append({"13800000003", "1", "", ""});
    rows.write_result(done, "1111", "获取成功"_gbk);  // never asked again
    rows.append({"13800000004", "2", "", ""});
    std::vector<std::string> asked;
    CodePoller::Options o;
    o.read_setting = reader({{"自动获取验证码"_gbk, "假"_gbk}});
    o.query = [&](const std::string& number, const std::string& project, const std::atomic<bool>*) {
        asked.push_back(number + "/" + project);
        // A rental run still going adds a row meanwhile: the pass takes it in.
        if (number == "13800000001") rows.append({"13800000005", "3", "", ""});
        return came(number == "13800000004" ? "success4444" : "wait");
    };
    o.row_pause = 60s;  // a single pass has no pauses
    std::atomic<int> started{0}, ended{0};
    std::atomic<bool> idle_when_ended{false};
    CodePoller* self = nullptr;
    o.on_started = [&] { ++started; };
    o.on_ended = [&] {
        ++ended;
        idle_when_ended = !self->active();  // the window enables 按钮2 from here
    };
    CodePoller poller(rows, o);
    self = &poller;
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(10s));
    EXPECT_EQ(asked, (std::vector<std::string>{"13800000001/1", "13800000004/2", "13800000005/3"}));
    const auto r = rows.rows();
    EXPECT_EQ(r[0].cells[kCodeColumn], "wait");
    EXPECT_EQ(r[0].cells[kStateColumn], "获取失败"_gbk);
    EXPECT_EQ(r[2].cells[kCodeColumn], "1111");
    EXPECT_EQ(r[3].cells[kCodeColumn], "4444");
    EXPECT_EQ(r[3].cells[kStateColumn], "获取成功"_gbk);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(idle_when_ended);
    EXPECT_FALSE(poller.active());
}

TEST(CodePoller, TellsEachCodesArrivalOnce) {
    NumberList rows;
    const RowId late = rows.append({"13800000001", "1", "", ""});
    const RowId soon = rows.append({"13800000002", "1", "", ""});
    const RowId sent = rows.append({"13800000003", "1", "", ""});
    const RowId had = rows.append({"13800000004", "1", "", ""});
    rows.write_result(had, "9999", "获取成功"_gbk);
    const RowId gone = rows.append({"13800000005", "1", "", ""});
    std::map<std::string, int> asked;
    std::mutex mutex;
    std::vector<RowId> arrivals;
    CodePoller::Options o = automatic([&](const std::string& number, auto&&...) {
        const int n = ++asked[number];
        if (number == "13800000001") return came(n < 3 ? "没有收到短信"_gbk : "success1111");
        if (number == "13800000002") return came("success2222");
        if (number == "13800000003") return came("success发送成功"_gbk);
        // The row goes while its request is in flight: its code has nowhere to arrive.
        rows.remove(gone);
        return came("success5555");
    });
    o.on_code_arrived = [&](RowId id) {
        std::lock_guard lock(mutex);
        arrivals.push_back(id);
        // Called after the row was written: the window reads the row it names.
        EXPECT_EQ(rows.find(id)->cells[kStateColumn], "获取成功"_gbk);
    };
    CodePoller poller(rows, o);
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(10s));
    EXPECT_EQ(asked["13800000001"], 3) << "three passes";
    EXPECT_EQ(arrivals, (std::vector<RowId>{soon, late}));
    EXPECT_EQ(rows.find(sent)->cells[kStateColumn], "发送成功"_gbk);
}

TEST(CodePoller, StopEndsTheIntervalPauseAndTheRequestInFlight) {
    NumberList rows;
    rows.append({"13800000000", "1", "", ""});
    std::atomic<int> queries{0}, clock_reads{0};
    {
        // A 10-minute interval: the first pass would come much later.
        auto options = automatic(
            [&](auto&&...) {
                ++queries;
                return came("");
            },
            "600");
        options.now_ms = [&] {
            ++clock_reads;
            return std::int64_t{0};
        };
        CodePoller poller(rows, options);
        EXPECT_TRUE(poller.toggle());
        EXPECT_TRUE(poller.active());
        // The clock is read for the time check right before the pause.
        ASSERT_TRUE(wait_for([&] { return clock_reads >= 1; }));
        EXPECT_FALSE(poller.toggle());  // the button again: a stop
        EXPECT_FALSE(poller.active());
        EXPECT_TRUE(poller.wait_until_ended(2s));
    }
    EXPECT_EQ(queries, 0);

    // A request cut short by the stop leaves the row as it was; an answer that did arrive is kept.
    for (const std::string& late_answer : {""s, "success5678"s}) {
        NumberList list;
        const RowId id = list.append({"13800000000", "1", "", ""});
        list.write_result(id, "earlier answer", "获取失败"_gbk);
        std::atomic<bool> in_flight{false};
        CodePoller poller(list, automatic([&](const std::string&, const std::string&, const std::atomic<bool>* stop) {
                              in_flight = true;
                              while (!stop->load()) std::this_thread::sleep_for(1ms);
                              // Cut short by the stop, or an answer that arrived all the same.
                              return ServiceAnswer{late_answer, late_answer.empty() ? Outcome::stopped : Outcome::done};
                          }));
        poller.toggle();
        while (!in_flight) std::this_thread::sleep_for(1ms);
        poller.stop();
        ASSERT_TRUE(poller.wait_until_ended(2s));
        const auto row = list.rows()[0];
        EXPECT_EQ(row.cells[kCodeColumn], late_answer.empty() ? "earlier answer" : "5678");
    }
}

TEST(CodePoller, StartRightAfterAStopNeverRunsTwoWorkers) {
    NumberList rows;
    rows.append({"13800000000", "1", "", ""});
    std::atomic<int> running{0}, most_running{0}, asking{0}, most_asking{0}, runs{0};
    auto raise = [](std::atomic<int>& now, std::atomic<int>& most) {
        const int n = ++now;
        int seen = most;
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    };
    std::atomic<bool> first_request{false};
    CodePoller::Options o = automatic([&](auto&&...) {
        // A slow exchange that does not notice the stop: the old worker lingers.
        raise(asking, most_asking);
        first_request = true;
        std::this_thread::sleep_for(200ms);
        --asking;
        return came("wait");
    });
    o.row_pause = 10ms;
    o.on_started = [&] {
        ++runs;
        raise(running, most_running);
    };
    o.on_ended = [&] { --running; };
    {
        CodePoller poller(rows, o);
        ASSERT_TRUE(poller.toggle());
        while (!first_request) std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(poller.toggle());  // stop
        EXPECT_TRUE(poller.toggle());   // start again at once
        EXPECT_FALSE(poller.toggle());  // and stop, start, once more
        EXPECT_TRUE(poller.toggle());
        EXPECT_TRUE(poller.active());
        ASSERT_TRUE(wait_for([&] { return runs == 3; })) << "the last start runs once the others have ended";
    }  // the destructor stops and joins
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(most_running, 1);
    EXPECT_EQ(most_asking, 1);
    EXPECT_EQ(running, 0);
}

// ---- the worker against the stand-in service --------------------------------------------------

class CodePollerSim : public ::testing::Test {
protected:
    void start(std::vector<std::string> args) {
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
        creds_ = Credentials{"demo", endpoints::login("demo", "demo123").text};
        ASSERT_EQ(creds_.token.size(), 32u);
    }
    std::vector<RowId> rent(int count) {
        std::vector<RowId> ids;
        for (int i = 0; i < count; ++i) {
            const std::string number =
                endpoints::request_number(endpoints::number_body(creds_, "全国"_gbk, "全部号"_gbk, "1001", false)).text;
            EXPECT_EQ(number.size(), 11u) << gbk_to_utf8(number);
            ids.push_back(rows_.append({number, "1001", "全国"_gbk, "全部号"_gbk}));
        }
        return ids;
    }
    CodePoller::Options options(bool automatic_mode, std::string interval = "0") {
        CodePoller::Options o;
        o.read_setting = reader({{"自动获取验证码"_gbk, automatic_mode ? "真"_gbk : "假"_gbk},
                                 {"获取验证码间隔时间"_gbk, std::move(interval)},
                                 {"持续验证码时间"_gbk, "1"}});
        o.query = service_code_query([this] { return creds_; });
        return o;
    }
    NumberRow row(RowId id) const { return *rows_.find(id); }

    std::unique_ptr<test::SimProcess> sim_;
    Credentials creds_;
    NumberList rows_;
};

bool holds_code(const NumberRow& row) {
    const std::string& code = row.cells[kCodeColumn];
    return row.cells[kStateColumn] == "获取成功"_gbk && code.starts_with("您的验证码"_gbk) &&
           code.find("【"_gbk) == std::string("您的验证码"_gbk).size() + 6;
}

TEST_F(CodePollerSim, AutomaticModeAsksUntilEveryCodeArrived) {
    start({"--code-delay-ms", "3000"});
    const auto ids = rent(3);
    std::atomic<int> ended{0};
    auto o = options(true, "1");
    o.on_ended = [&] { ++ended; };
    CodePoller poller(rows_, o);
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(30s));
    for (RowId id : ids) EXPECT_TRUE(holds_code(row(id))) << gbk_to_utf8(row(id).cells[kCodeColumn]);
    // The first pass came before the codes: those rows were asked again in a later pass.
    EXPECT_TRUE(sim_->wait_for_log("/tqdx.html", 5s, 6));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(poller.active());
}

TEST_F(CodePollerSim, SinglePassAsksEachRowOnce) {
    start({"--code-delay-ms", "-1"});
    const auto ids = rent(2);
    CodePoller poller(rows_, options(false));
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(10s));
    // Every ask of the pass is logged before the line this call waits for.
    const auto log = sim_->settled_log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("POST /tqdx.html"); }), 2);
    for (RowId id : ids) {
        EXPECT_EQ(row(id).cells[kStateColumn], "获取失败"_gbk);
        EXPECT_EQ(row(id).cells[kCodeColumn], "没有收到短信,请稍后再试"_gbk);
    }
}

TEST_F(CodePollerSim, StopPressEndsTheRequestInFlight) {
    start({"--log-arrivals", "--code-delay-ms", "-1"});
    const auto ids = rent(2);
    ASSERT_TRUE(sim_->configure("delay_ms=5000"));  // every answer from now on takes 5 s
    CodePoller poller(rows_, options(true));
    poller.toggle();
    ASSERT_TRUE(sim_->wait_for_arrival("/tqdx.html")) << "the first row's request is in flight";
    const auto pressed = std::chrono::steady_clock::now();
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(3s)) << "the worker waited for the slow answer";
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);
    for (RowId id : ids) EXPECT_EQ(row(id).cells[kStateColumn], "");  // no answer came, none was made up
}

TEST_F(CodePollerSim, RowRemovedDuringAPassLeavesTheOthersTheirOwnAnswers) {
    start({"--code-delay-ms", "0"});
    const auto ids = rent(3);
    std::map<std::string, std::string> answered;  // number -> answer, as the service gave it
    auto o = options(false);
    auto query = o.query;
    o.query = [&, query](const std::string& number, const std::string& project, const std::atomic<bool>* stop) {
        // While the second row is being asked, the first one is blacklisted (it moves the
        // rows behind it up by one).
        if (number == row(ids[1]).cells[kNumberColumn]) rows_.remove(ids[0]);
        ServiceAnswer answer = query(number, project, stop);
        answered[number] = answer.text;
        return answer;
    };
    CodePoller poller(rows_, o);
    poller.toggle();
    ASSERT_TRUE(poller.wait_until_ended(10s));
    ASSERT_EQ(rows_.size(), 2u);
    for (RowId id : {ids[1], ids[2]}) {
        const NumberRow r = row(id);
        EXPECT_TRUE(holds_code(r));
        EXPECT_EQ("success" + r.cells[kCodeColumn], answered.at(r.cells[kNumberColumn]));
    }
    EXPECT_EQ(answered.size(), 3u);
}

}  // namespace
}  // namespace quorvel
