// One run of 获取号码 as a state machine the window drives. The machine never waits and never
// talks to the network: each input returns the steps the window carries out in order — a
// request to run on a worker (its answer is fed back), a timer to start (its expiry is fed
// back), a row to append, a message to show. Texts are GBK.
//
// Window duty around a run: disable 按钮2 and stop the code poll (按钮3 back to its idle
// caption) before start(); enable 按钮2 on `finished`; report the code poll's start and end
// (code_poll_started / code_poll_ended); call stop() when the window closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/number_rows.h"
#include "http/endpoints.h"

namespace quorvel {

// The window's controls at the moment of a request.
struct AcquisitionView {
    bool project_selected = false;  // 组合框1 has a selection
    std::string project_id;         // ids of the selected project
    bool send_sms_project = false;  // its name holds "发短信"
    bool filter_on = false;         // 选择框2 ticked
    std::string region;             // 组合框2's text
    std::string operator_name;      // 组合框3's text
};

struct AcquisitionStep {
    enum class Kind {
        remove_finished,  // before the run's first row: remove the earlier rows that are over (row_is_over)
        request,     // run endpoints::request_number(body) off the window thread, then on_answer(request_id, answer)
        append_row,  // NumberList::append(row)
        message,     // message box with `text`
        wait,        // start a single-shot timer of `wait_ms`, then on_timer()
        finished,    // the run is over: enable 按钮2
    };
    Kind kind = Kind::finished;
    std::string body;  // request
    std::uint64_t request_id = 0;
    NewNumberRow row;  // append_row
    ShownText text;    // message
    int wait_ms = 0;   // wait
};

// How one answer of "/tq.html" counts.
enum class NumberAnswer { number, retry, message };
NumberAnswer classify_number_answer(const std::string& answer);

class Acquisition {
public:
    static constexpr int kPauseAfterNumberMs = 1000;
    static constexpr int kRetryPauseMs = 1000;
    static constexpr int kMaxTries = 30;  // requests for one number before giving up

    // The message shown when one number could not be had in kMaxTries requests.
    static ShownText gave_up_message();

    Acquisition(std::function<AcquisitionView()> view, std::function<Credentials()> credentials);

    // 按钮2 clicked; `count_text` is 编辑框2's text. Ignored (no steps) while a run is on.
    std::vector<AcquisitionStep> start(const std::string& count_text);
    // The answer of the request with this id; answers of other ids are ignored.
    std::vector<AcquisitionStep> on_answer(std::uint64_t request_id, const std::string& answer);
    // The timer of the last `wait` step fired.
    std::vector<AcquisitionStep> on_timer();
    // No further request. Waiting: the run ends now. A request in flight: its answer is still
    // taken (a number the service already handed out gets its row), then the run ends.
    std::vector<AcquisitionStep> stop();

    // A code poll that starts during a run and ends (enabling 按钮2) ends the run: no further
    // request. The poll this run's own start stopped ends a moment after that start; its end
    // does not count, or every run begun while a poll was on would stop after one number.
    void code_poll_started();
    std::vector<AcquisitionStep> code_poll_ended();

    bool running() const { return state_ != State::idle; }
    // While the service keeps asking to try again: which request for the current number is
    // under way, as the status bar shows it ("" for the first). GBK.
    ShownText progress_text() const;
    // Caption of 按钮2: "停止获取" while a run goes (a press stops it), else "获取号码". GBK.
    ShownText button_caption() const;

private:
    enum class State { idle, awaiting_answer, pausing_after_number, pausing_before_retry };

    // The request loop for the current number, or the end of the run.
    void next_request(std::vector<AcquisitionStep>& steps);
    void pause_after_number(std::vector<AcquisitionStep>& steps);
    void finish(std::vector<AcquisitionStep>& steps);

    std::function<AcquisitionView()> view_;
    std::function<Credentials()> credentials_;

    State state_ = State::idle;
    std::int32_t count_ = 0;
    std::int32_t obtained_ = 0;  // numbers done in this run (k - 1)
    int tries_ = 0;              // requests for the current number
    bool success_ = false;       // the last request loop brought a number
    bool stop_requested_ = false;
    bool poll_started_during_run_ = false;
    bool finished_rows_removed_ = false;  // this run has got its first number
    std::uint64_t last_request_id_ = 0;
    AcquisitionView request_view_;  // what the request in flight was made for
};

}  // namespace quorvel
