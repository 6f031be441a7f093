// The client's readings of service answers: the number answer (and a whole acquisition run
// fed with such answers), the code answer and what a row click makes of it, the blacklist
// answer and the catalogue answer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/acquisition.h"
#include "client/catalogue.h"
#include "client/code_poll.h"
#include "client/list_actions.h"
#include "fuzz_check.h"
#include "session/session_state.h"
#include "text/text.h"

using namespace quorvel;

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void code_answer(FuzzedDataProvider& in, const std::string& answer) {
    const CodeResult result = classify_answer(answer);
    if (result.state == state_failed()) {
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
    const std::string extracted = extract_code(result.code, result.state, settings);
    FUZZ_CHECK(extracted.size() <= result.code.size());
    const RowClick click = click_row(number, result.code, result.state, settings);
    FUZZ_CHECK(click.number_box == number);
    FUZZ_CHECK(click.clipboard.size() <= 2);
    (void)is_eligible(number, result.state);
    (void)is_pending(result.state);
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
    for (int round = 0; round < 200 && run.running(); ++round) {
        FUZZ_CHECK(!steps.empty());
        std::uint64_t request = 0;
        bool wait = false;
        for (const AcquisitionStep& step : steps) {
            switch (step.kind) {
            case AcquisitionStep::Kind::request:
                request = step.request_id;
                FUZZ_CHECK(++requests_for_number <= Acquisition::kMaxTries);
                break;
            case AcquisitionStep::Kind::append_row:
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
            if (!steps.empty() || !run.running()) continue;
        }
        if (request != 0) {
            // A stray answer to an old request changes nothing.
            FUZZ_CHECK(run.on_answer(request + 1, "13800000000").empty());
            steps = run.on_answer(request, in.ConsumeRandomLengthString(16));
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
        const NumberAnswer kind = classify_number_answer(in.ConsumeRandomLengthString(32));
        FUZZ_CHECK(kind == NumberAnswer::number || kind == NumberAnswer::retry || kind == NumberAnswer::message);
        acquisition_run(in);
    } else if (which == 2) {
        (void)blacklist_removes_row(in.ConsumeRemainingBytesAsString());
    } else {
        static SessionState session;
        const std::string answer = in.ConsumeRemainingBytesAsString();
        const std::int32_t n = catalogue::apply_answer(session, answer);
        FUZZ_CHECK(n >= 0 && session.catalogue_text == answer);
        if (n > 0) {
            FUZZ_CHECK(session.projects.size() == static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < session.projects.size(); ++i) {
                FUZZ_CHECK(session.projects.row_numbers[i] == static_cast<std::int32_t>(i) + 1);
                FUZZ_CHECK(answer.find(session.projects.names[i]) != std::string::npos);
            }
        }
    }
    return 0;
}
