// The client's readings of service answers: whole acquisition runs fed with number answers,
// the code answer and what a row click makes of it, the blacklist answer and the catalogue
// answer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/acquisition.h"
#include "client/catalogue.h"
#include "client/code_poll.h"
#include "client/list_actions.h"
#include "fuzz_check.h"
#include "session/session_state.h"
#include "text/charset.h"
#include "text/text.h"

using namespace quorvel;

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void code_answer(FuzzedDataProvider& in, const std::string& answer) {
    const CodeResult result = classify_answer(answer);
    if (result.state == state_failed() || result.state == state_released()) {
        FUZZ_CHECK(result.code == answer);
        FUZZ_CHECK(!contains_text(answer, "success", true));
    } else {
        FUZZ_CHECK(result.state == state_received() || result.state == state_sent());
        FUZZ_CHECK(contains_text(answer, "success", true));
        FUZZ_CHECK(ends_with(answer, result.code));
    }

    ClickSettings settings;
    settings.extract = in.ConsumeBool();
    settings.code_before = in.ConsumeBool();
    settings.copy_number = in.ConsumeBool();
    settings.copy_code = in.ConsumeBool();
    settings.digits = in.ConsumeIntegralInRange<std::int32_t>(-3, 20);
    settings.keyword = in.ConsumeRandomLengthString(8);
    const std::string number = in.ConsumeRandomLengthString(12);
    // The code box shows the code as it is, or a piece of it of the asked bytes, and only a
    // row with a code or a send is cut. A piece runs on past the asked bytes only through
    // ASCII letters and digits: a cut never ends inside a run of them.
    const std::string extracted = extract_code(result.code, result.state, settings);
    if (!settings.extract || result.state == state_failed() || result.state == state_released()) {
        FUZZ_CHECK(extracted == result.code);
    } else if (extracted != result.code) {
        FUZZ_CHECK(result.code.find(extracted) != std::string::npos);
        const std::size_t asked = static_cast<std::size_t>(std::max(settings.digits, 0));
        if (extracted.size() > asked) {
            const std::string beyond =
                settings.code_before ? extracted.substr(0, extracted.size() - asked) : extracted.substr(asked);
            for (char c : beyond)
                FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
    }
    // The code box shows the keyword's cut when it is used, the text as it is for a row
    // without a code; a received code without a usable keyword cut is looked for by the other
    // rules, and where they find nothing the box shows the text and nothing is copied as a code.
    const RowClick click = click_row(number, result.code, result.state, settings);
    FUZZ_CHECK(click.number_box == number);
    if (click.rule == CodeRule::keyword) {
        FUZZ_CHECK(click.code_box == extracted);
    } else if (click.rule == CodeRule::none) {
        FUZZ_CHECK(click.code_box == result.code);
    } else {
        FUZZ_CHECK(result.state == state_received());
        FUZZ_CHECK(extracted.empty() || extracted == result.code);
        FUZZ_CHECK(!click.code_box.empty() && click.code_box != number);
        // Never the rented number nor a run of four or more of its characters, blanks and "-" aside.
        std::string bare;
        for (char c : click.code_box)
            if (c != ' ' && c != '\t' && c != '-') bare += c;
        if (bare.size() >= 4) FUZZ_CHECK(number.find(bare) == std::string::npos);
        if (number.size() >= 4) FUZZ_CHECK(bare.find(number) == std::string::npos);
    }
    // The clipboard gets the number, the code box or both joined by "|", nothing unasked, and
    // never the answer of a row that has no code.
    FUZZ_CHECK(click.clipboard.size() <= 2);
    if (!settings.copy_number && !settings.copy_code) FUZZ_CHECK(click.clipboard.empty());
    for (const std::string& copied : click.clipboard) {
        if (result.state == state_failed() || result.state == state_released())
            FUZZ_CHECK(copied == number);
        else
            FUZZ_CHECK(copied == number || copied == click.code_box || copied == number + "|" + click.code_box);
    }

    // A row with a code or a send is never asked again and keeps no automatic poll going; a
    // failed one is, when its number is one.
    const bool number_like = number.size() == 11 && number.front() == '1';
    FUZZ_CHECK(is_eligible(number, result.state) == (result.state == state_failed() && number_like));
    FUZZ_CHECK(is_pending(result.state) == (result.state == state_failed()));
}

// What one answer of "/tq.html" makes the run do: a number becomes a row, an empty answer or
// "请重试" is asked again (after the 30th ask of one number the run gives up and says so), and
// anything else is shown as it is and ends the run.
void check_answer_steps(const std::vector<AcquisitionStep>& steps, const std::string& answer, int tries_for_number,
                        bool stopped) {
    static const std::string retry = "请重试"_gbk;
    static const std::string gave_up = "服务繁忙，已连续请求30次仍未取到号码，请稍后再试"_gbk;
    const bool number = answer.size() == 11 && answer.front() == '1';
    const bool ask_again = answer.empty() || answer == retry;
    int rows = 0, messages = 0;
    bool finished = false;
    std::string message;
    for (const AcquisitionStep& step : steps) {
        if (step.kind == AcquisitionStep::Kind::append_row) {
            ++rows;
            FUZZ_CHECK(step.row.number == answer);
        } else if (step.kind == AcquisitionStep::Kind::message) {
            ++messages;
            message = step.text;
        } else if (step.kind == AcquisitionStep::Kind::finished) {
            finished = true;
        }
    }
    FUZZ_CHECK(rows == (number ? 1 : 0));
    if (number) {
        FUZZ_CHECK(messages == 0);
    } else if (ask_again) {
        const bool gives_up = !stopped && tries_for_number == 30;
        FUZZ_CHECK(messages == (gives_up ? 1 : 0));
        if (gives_up) FUZZ_CHECK(message == gave_up && finished);
    } else {
        FUZZ_CHECK(messages == 1 && message == answer && finished);
    }
}

// A run of 获取号码 driven by answers and timer expiries until it finishes.
void acquisition_run(FuzzedDataProvider& in) {
    const bool project_selected = in.ConsumeBool();
    Acquisition run(
        [project_selected] {
            AcquisitionView view;
            view.project_selected = project_selected;
            view.project_id = "1001";
            return view;
        },
        [] {
            return Credentials{"user", "token"};
        });
    const std::string count_text = in.ConsumeRandomLengthString(6);
    const std::int32_t count = text_to_int(count_text);

    std::vector<AcquisitionStep> steps = run.start(count_text);
    std::int32_t rows = 0;
    int requests_for_number = 0;
    bool stopped = false;
    bool removed = false;  // the earlier rows that are over went: once, right before the first row
    for (int round = 0; round < 200 && run.running(); ++round) {
        FUZZ_CHECK(!steps.empty());
        std::uint64_t request = 0;
        bool wait = false;
        for (const AcquisitionStep& step : steps) {
            switch (step.kind) {
            case AcquisitionStep::Kind::request:
                request = step.request_id;
                FUZZ_CHECK(++requests_for_number <= 30);
                break;
            case AcquisitionStep::Kind::remove_finished:
                FUZZ_CHECK(!removed && rows == 0);
                removed = true;
                break;
            case AcquisitionStep::Kind::append_row:
                FUZZ_CHECK(removed);
                FUZZ_CHECK(step.row.number.size() == 11 && step.row.number.front() == '1');
                FUZZ_CHECK(++rows <= count);
                requests_for_number = 0;
                break;
            case AcquisitionStep::Kind::wait: wait = true; break;
            case AcquisitionStep::Kind::finished: FUZZ_CHECK(!run.running()); break;
            default: break;
            }
        }
        if (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange<int>(0, 15) == 0) {
            steps = run.stop();
            stopped = true;
            if (!steps.empty() || !run.running()) continue;
        }
        if (request != 0) {
            // A stray answer to an old request changes nothing.
            FUZZ_CHECK(run.on_answer(request + 1, "13800000000").empty());
            const std::string answer = in.ConsumeRandomLengthString(16);
            steps = run.on_answer(request, answer);
            check_answer_steps(steps, answer, requests_for_number, stopped);
        } else if (wait) {
            steps = run.on_timer();
        } else {
            FUZZ_CHECK(!"a running acquisition asked for nothing");
        }
    }
    FUZZ_CHECK(rows <= (count > 0 ? count : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint8_t which = in.ConsumeIntegral<std::uint8_t>() % 4;
    if (which == 0) {
        const std::string answer = in.ConsumeRandomLengthString(256);
        code_answer(in, answer);
    } else if (which == 1) {
        acquisition_run(in);
    } else if (which == 2) {
        // A blacklist answer removes its row exactly when it holds "拉黑成功" or "不存在": only
        // then, and always when one of them follows a head of plain ASCII (a character boundary).
        static const std::string done = "拉黑成功"_gbk, missing = "不存在"_gbk;
        const bool with_done = in.ConsumeBool();
        std::string head = in.ConsumeRandomLengthString(32);
        for (char& c : head) c = static_cast<char>(c & 0x7F);
        const std::string answer = in.ConsumeRemainingBytesAsString();
        if (blacklist_removes_row(answer))
            FUZZ_CHECK(answer.find(done) != std::string::npos || answer.find(missing) != std::string::npos);
        FUZZ_CHECK(blacklist_removes_row(head + (with_done ? done : missing) + answer));
    } else {
        static SessionState session;
        const std::string answer = in.ConsumeRemainingBytesAsString();
        const std::int32_t n = catalogue::apply_answer(session, answer);
        FUZZ_CHECK(n >= 0);
        if (n > 0) {
            FUZZ_CHECK(session.projects.size() == static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < session.projects.size(); ++i) {
                FUZZ_CHECK(session.projects.row_number(i) == static_cast<std::int32_t>(i) + 1);
                FUZZ_CHECK(answer.find(session.projects.name(i)) != std::string::npos);
                FUZZ_CHECK(answer.find(session.projects.id(i)) != std::string::npos);
                FUZZ_CHECK(answer.find(session.projects.price(i)) != std::string::npos);
            }
        }
    }
    return 0;
}
