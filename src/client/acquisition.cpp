/*
 * Drives the rental of a given count of numbers, one request at a time. start leads to
 * next_request, on_answer judges what came back, and on_timer either repeats the request, moves on
 * to the next number or ends the run. The caller must feed back each answer and timer expiry, or
 * the run stays where it is. Runs end through finish, which returns to idle and emits the finished
 * step. There is no lock, so inputs must not arrive from two threads at once.
 */
#include "client/acquisition.h"

#include "text/charset.h"
#include "text/text.h"

namespace quorvel {
namespace {

AcquisitionStep make_step(AcquisitionStep::Kind kind) {
    AcquisitionStep step;
    step.kind = kind;
    return step;
}

AcquisitionStep wait_step(int ms) {
    AcquisitionStep step = make_step(AcquisitionStep::Kind::wait);
    step.wait_ms = ms;
    return step;
}

AcquisitionStep message_step(const ShownText& text) {
    AcquisitionStep step = make_step(AcquisitionStep::Kind::message);
    step.text = text;
    return step;
}

}  // namespace

// Length and first byte mark a number. An empty answer or the service's retry text asks for
// another request, and anything else is a message for the person that ends the run.
NumberAnswer classify_number_answer(const std::string& answer) {
    static const std::string retry = "请重试"_gbk;
    if (answer.size() == 11 && answer.front() == '1') return NumberAnswer::number;
    if (answer.empty() || answer == retry) return NumberAnswer::retry;
    return NumberAnswer::message;
}

ShownText Acquisition::gave_up_message() {
    // The count told is the limit applied.
    return ui_text("core", "服务繁忙，已连续请求%1次仍未取到号码，请稍后再试").arg(kMaxTries);
}

Acquisition::Acquisition(std::function<AcquisitionView()> view, std::function<Credentials()> credentials)
    : view_(std::move(view)), credentials_(std::move(credentials)) {}

std::vector<AcquisitionStep> Acquisition::start(const std::string& count_text) {
    if (running()) return {};
    std::vector<AcquisitionStep> steps;
    // last_request_id_ is deliberately absent from this reset. Ids keep rising across runs, so a
    // repeated answer from an earlier run cannot match a new request.
    count_ = text_to_int(count_text);
    obtained_ = 0;
    tries_ = 0;
    success_ = false;
    stop_requested_ = false;
    poll_started_during_run_ = false;
    finished_rows_removed_ = false;
    // A zero, negative or non-numeric count still yields a finished step, so the window can enable
    // its button again.
    if (count_ <= 0) {
        finish(steps);
        return steps;
    }
    next_request(steps);
    return steps;
}

void Acquisition::next_request(std::vector<AcquisitionStep>& steps) {
    if (stop_requested_) return finish(steps);
    // Read anew for each request, so a selection changed during the run applies from the next
    // request on.
    const AcquisitionView view = view_();
    if (!view.project_selected) {
        // The request loop is left without a request. Before any number the run ends; later
        // the number counts as done and the run paces on, leaving the rows as they are.
        if (!success_) return finish(steps);
        // With a count of 3 and the project deselected after the first number, obtained_ goes to 2
        // and then 3, with a pause each time and no request, and then the run finishes.
        return pause_after_number(steps);
    }
    static const std::string all_regions = "全国"_gbk;
    static const std::string all_operators = "全部号"_gbk;
    // The selectors may change while the request is in flight; the row must record what was chosen
    // when it was made.
    request_view_ = view;
    ++tries_;
    state_ = State::awaiting_answer;
    AcquisitionStep step = make_step(AcquisitionStep::Kind::request);
    // With the filter off, the catch-all region and operator texts are sent in place of the
    // selectors' own.
    step.body = endpoints::number_body(credentials_(), view.filter_on ? view.region : all_regions,
                                       view.filter_on ? view.operator_name : all_operators, view.project_id,
                                       view.send_sms_project);
    step.request_id = ++last_request_id_;
    steps.push_back(std::move(step));
}

void Acquisition::pause_after_number(std::vector<AcquisitionStep>& steps) {
    ++obtained_;
    state_ = State::pausing_after_number;
    steps.push_back(wait_step(kPauseAfterNumberMs));
}

void Acquisition::finish(std::vector<AcquisitionStep>& steps) {
    state_ = State::idle;
    steps.push_back(make_step(AcquisitionStep::Kind::finished));
}

std::vector<AcquisitionStep> Acquisition::on_answer(std::uint64_t request_id, const std::string& answer) {
    // The first answer moves the state on, so a second delivery with the same id is dropped as
    // well.
    if (state_ != State::awaiting_answer || request_id != last_request_id_) return {};
    std::vector<AcquisitionStep> steps;
    switch (classify_number_answer(answer)) {
    case NumberAnswer::number: {
        // Only a run that gets a number makes room; one that fails leaves the list as it was.
        if (!finished_rows_removed_) {
            finished_rows_removed_ = true;
            steps.push_back(make_step(AcquisitionStep::Kind::remove_finished));
        }
        AcquisitionStep row = make_step(AcquisitionStep::Kind::append_row);
        // The selectors' texts are recorded also when the filter was off.
        row.row = NewNumberRow{answer, request_view_.project_id, request_view_.region, request_view_.operator_name};
        steps.push_back(std::move(row));
        success_ = true;
        if (stop_requested_) {
            finish(steps);
        } else {
            pause_after_number(steps);
        }
        break;
    }
    case NumberAnswer::message:
        steps.push_back(message_step(answer));
        success_ = false;
        finish(steps);
        break;
    case NumberAnswer::retry:
        if (stop_requested_) {
            // tries_ was raised when the request was made, so the 30th retry answer meets 30 >= 30
            // and gives up; a 31st request is never sent.
            finish(steps);
        } else if (tries_ >= kMaxTries) {
            steps.push_back(message_step(gave_up_message()));
            success_ = false;
            finish(steps);
        } else {
            state_ = State::pausing_before_retry;
            steps.push_back(wait_step(kRetryPauseMs));
        }
        break;
    }
    return steps;
}

std::vector<AcquisitionStep> Acquisition::on_timer() {
    std::vector<AcquisitionStep> steps;
    if (state_ == State::pausing_before_retry) {
        next_request(steps);
    } else if (state_ == State::pausing_after_number) {
        // The count is compared only after the pause. A run for one number therefore appends its
        // row, waits 1000 ms and then finishes.
        if (obtained_ >= count_) {
            finish(steps);
        } else {
            // The limit applies to each number separately. The retry branch above leaves the
            // counter as it is.
            tries_ = 0;
            next_request(steps);
        }
    }
    return steps;
}

ShownText Acquisition::progress_text() const {
    // The first request shows nothing, and the second shows 2 of 30.
    if (!running() || tries_ <= 1) return {};
    return ui_text("core", "服务繁忙,正在第%1次请求号码(最多%2次)").arg(tries_).arg(kMaxTries);
}

ShownText Acquisition::button_caption() const {
    return running() ? ui_text("core", "停止获取") : ui_text("core", "获取号码");
}

std::vector<AcquisitionStep> Acquisition::stop() {
    std::vector<AcquisitionStep> steps;
    if (!running()) return steps;
    stop_requested_ = true;
    // With a request in flight no step is returned here; on_answer sees the flag and emits the
    // finished step later. The caller must therefore still deliver that answer.
    if (state_ != State::awaiting_answer) finish(steps);
    return steps;
}

void Acquisition::code_poll_started() {
    if (running()) poll_started_during_run_ = true;
}

std::vector<AcquisitionStep> Acquisition::code_poll_ended() {
    if (!running() || !poll_started_during_run_) return {};
    // Goes through stop(), so a number already on its way still gets its row.
    return stop();
}

}  // namespace quorvel
