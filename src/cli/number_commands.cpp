// rent, wait, code, blacklist, send.
#include <memory>

#include "cli/code_watch.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/language.h"
#include "cli/recording.h"
#include "client/acquisition.h"
#include "client/list_actions.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel::cli {
namespace {

// The largest --count taken: a typing slip must not rent a fortune's worth of numbers.
constexpr std::int32_t kMaxCount = 1000;

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The status of a rental run that brought no number.
struct RunEnd {
    int rented = 0;
    bool service_failed = false;  // the service could not be reached, or kept asking to try again
    bool login_expired = false;
};

// --code-only: one number's code alone, for a shell to read whole; nothing when none came.
std::optional<bool> code_only(Session& session) {
    const Invocation& inv = session.invocation();
    if (!inv.has("code-only")) return false;
    if (inv.json) {
        session.out().error(say(ui_text("cli", "--code-only 不能与 --json 一起用")));
        return std::nullopt;
    }
    if (inv.operands.size() != 1) {
        session.out().error(say(ui_text("cli", "--code-only 只带一个 NUMBER")));
        return std::nullopt;
    }
    return true;
}

}  // namespace

ExitStatus run_rent(Session& session) {
    const Invocation& inv = session.invocation();
    Output& out = session.out();
    const std::optional<Area> area = area_of(session);
    if (!area) return ExitStatus::usage;
    const std::string count_text = inv.value("count", "1");
    const std::int32_t count = text_to_int(count_text);
    if (count < 1 || count > kMaxCount || std::to_string(count) != count_text) {
        out.error(
            say(ui_text("cli", "--count 需要 1 到 %1 的整数，不是 '%2'"), {std::to_string(kMaxCount), count_text}));
        return ExitStatus::usage;
    }
    const bool wait = inv.has("wait");
    if (inv.has("timeout") && !wait) {
        out.error(say(ui_text("cli", "--timeout 只与 --wait 一起用")));
        return ExitStatus::usage;
    }
    const std::optional<std::chrono::seconds> timeout = wait ? wait_timeout(session) : std::chrono::seconds(0);
    if (!timeout) return ExitStatus::usage;

    auto signed_in = session.sign_in();
    if (const auto* status = std::get_if<ExitStatus>(&signed_in)) return *status;
    const Credentials credentials = std::get<Credentials>(signed_in);
    auto found = find_project(session, credentials, utf8_to_gbk_bytes(inv.value("project")));
    if (const auto* status = std::get_if<ExitStatus>(&found)) return *status;
    const ProjectInfo project = std::get<ProjectInfo>(found);

    const std::unique_ptr<HistoryRecorder> recorder = open_recorder(session);
    std::unique_ptr<CodeWatch> watch;
    if (wait) {
        watch = std::make_unique<CodeWatch>(session, credentials, recorder.get(), *timeout);
        watch->expect(count);
    }

    const AcquisitionView view{true, project.id, project.send_sms, area->chosen, area->region, area->operator_name};
    Acquisition acquisition([&view] { return view; }, [&credentials] { return credentials; });
    RunEnd end;
    const auto rented = [&](const NewNumberRow& row) {
        ++end.rented;
        const auto record = [&](RowId id) {
            RentalFacts facts{credentials.user_name, row.project_id, project.name, row.region,
                              row.operator_name,     row.number};
            recorder->rented(id, std::move(facts));
        };
        if (watch)
            watch->add(row, wall_ms(), record);
        else
            record(next_row_id());
        const std::string number = gbk_to_utf8(row.number);
        out.result(number, JsonObject()
                               .text("type", "number")
                               .text("number", number)
                               .gbk("project", row.project_id)
                               .gbk("project_name", project.name)
                               .gbk("region", row.region)
                               .gbk("operator", row.operator_name));
    };

    std::vector<AcquisitionStep> steps = acquisition.start(std::to_string(count));
    for (bool running = true; running;) {
        std::vector<AcquisitionStep> next;
        for (const AcquisitionStep& step : steps) {
            switch (step.kind) {
            case AcquisitionStep::Kind::remove_finished: break;  // the list of this run starts empty
            case AcquisitionStep::Kind::request: {
                // Never cut short by Ctrl-C: a number the service hands out gets its row.
                const ServiceAnswer answer = endpoints::request_number(step.body);
                end.service_failed = !answer.reached();
                if (const ShownText progress = acquisition.progress_text(); !progress.empty())
                    out.progress(say(progress));
                next = acquisition.on_answer(step.request_id, endpoints::text_or_proxy_failure(answer));
                if (interrupted()) {
                    for (AcquisitionStep& s : acquisition.stop()) next.push_back(std::move(s));
                }
                break;
            }
            case AcquisitionStep::Kind::append_row: rented(step.row); break;
            case AcquisitionStep::Kind::message:
                if (step.text == Acquisition::gave_up_message()) end.service_failed = true;
                if (endpoints::login_expired(step.text.gbk())) end.login_expired = true;
                out.error(step.text.context() ? say(step.text) : service_line(step.text));
                break;
            case AcquisitionStep::Kind::wait: {
                // The pause between two numbers; the codes of those rented meanwhile go on.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.wait_ms);
                bool stopped = false;
                while (!stopped && std::chrono::steady_clock::now() < until) {
                    if (watch) watch->tick();
                    stopped = !sleep_unless_interrupted(std::chrono::milliseconds(50));
                }
                next = stopped ? acquisition.stop() : acquisition.on_timer();
                break;
            }
            case AcquisitionStep::Kind::finished: running = false; break;
            }
        }
        if (running && next.empty()) running = acquisition.running();
        steps = std::move(next);
    }
    if (watch) watch->rentals_over();
    out.end_progress();

    const ExitStatus rent_failure = end.login_expired    ? ExitStatus::login
                                    : end.service_failed ? ExitStatus::service
                                                         : ExitStatus::refused;
    if (end.rented == 0) return interrupted() ? ExitStatus::interrupted : rent_failure;
    const ExitStatus rental = over_numbers(end.rented, count, rent_failure);
    if (!watch) return interrupted() ? ExitStatus::interrupted : rental;
    const CodeWatch::Tally tally = watch->finish();
    return worst(tally.status(end.rented), rental);
}

ExitStatus run_wait(Session& session) {
    const std::optional<std::chrono::seconds> timeout = wait_timeout(session);
    if (!timeout) return ExitStatus::usage;
    const std::optional<bool> alone = code_only(session);
    if (!alone) return ExitStatus::usage;
    auto started = start_number_work(session, true);
    if (const auto* status = std::get_if<ExitStatus>(&started)) return *status;
    NumberWork& work = std::get<NumberWork>(started);

    CodeWatch watch(session, work.credentials, work.recorder.get(), *timeout, *alone);
    for (const KnownNumber& n : work.numbers) {
        NewNumberRow row{n.number, n.project_id, {}, {}};
        watch.add(row, n.rented_at_ms, [&](RowId id) {
            if (n.record) work.recorder->follow(id, *n.record);
        });
    }
    return watch.finish().status(static_cast<int>(work.numbers.size()));
}

ExitStatus run_code(Session& session) {
    const std::optional<bool> alone = code_only(session);
    if (!alone) return ExitStatus::usage;
    auto started = start_number_work(session, true);
    if (const auto* status = std::get_if<ExitStatus>(&started)) return *status;
    NumberWork& work = std::get<NumberWork>(started);
    const KnownNumber& n = work.numbers.front();

    const ServiceAnswer answer = endpoints::query_code(work.credentials, n.number, n.project_id, &interrupt_flag());
    if (answer.outcome == Outcome::stopped) return ExitStatus::interrupted;
    if (!answer.reached()) return session.unreachable(answer);
    if (endpoints::login_expired(answer.text)) return session.login_expired(answer);
    const CodeResult result = classify_answer(answer.text);
    if (const RowId id = follow_record(work.recorder.get(), n)) {
        work.recorder->updated(id, result.code, result.state);
        if (result.state != state_failed()) work.recorder->left(id);
    }
    const std::string number = gbk_to_utf8(n.number);
    if (result.state == state_released()) {
        session.out().json_only(JsonObject()
                                    .text("type", "released")
                                    .text("number", number)
                                    .gbk("project", n.project_id)
                                    .gbk("answer", answer.text));
        if (!session.out().json())
            session.out().error(say(ui_text("cli", "%1：号码已释放或不存在：%2"), {number, service_line(answer.text)}));
        return ExitStatus::released;
    }
    if (result.state == state_failed()) {
        session.out().json_only(JsonObject()
                                    .text("type", "no_code")
                                    .text("number", number)
                                    .gbk("project", n.project_id)
                                    .gbk("answer", answer.text));
        session.out().note(number + "：" + service_line(answer.text));
        return ExitStatus::no_code;
    }
    return print_code(session.out(), code_rules(session.settings()), n.number, n.project_id, result.code, result.state,
                      std::nullopt, *alone)
               ? ExitStatus::ok
               : ExitStatus::no_code;
}

ExitStatus run_blacklist(Session& session) {
    auto started = start_number_work(session, true);
    if (const auto* status = std::get_if<ExitStatus>(&started)) return *status;
    NumberWork& work = std::get<NumberWork>(started);
    const Credentials& credentials = work.credentials;
    HistoryRecorder* recorder = work.recorder.get();

    int done = 0;
    bool unreachable = false;
    for (const KnownNumber& n : work.numbers) {
        if (interrupted()) break;
        const ServiceAnswer answer = endpoints::blacklist_number(credentials, n.number, n.project_id);
        // Every other number would hear the same.
        if (answer.reached() && endpoints::login_expired(answer.text)) return session.login_expired(answer);
        const bool ok = answer.reached() && blacklist_removes_row(answer.text);
        unreachable = unreachable || !answer.reached();
        if (ok) {
            ++done;
            if (const RowId id = follow_record(recorder, n)) recorder->blacklisted(id);
        }
        const std::string number = gbk_to_utf8(n.number);
        const std::string shown = endpoints::shown_answer(answer);
        session.out().result(joined({number, service_line(shown)}), JsonObject()
                                                                        .text("type", "blacklist")
                                                                        .text("number", number)
                                                                        .gbk("project", n.project_id)
                                                                        .boolean("ok", ok)
                                                                        .gbk("answer", shown));
    }
    if (interrupted()) return ExitStatus::interrupted;
    return over_numbers(done, static_cast<int>(work.numbers.size()),
                        unreachable ? ExitStatus::service : ExitStatus::refused);
}

ExitStatus run_send(Session& session) {
    const std::string message = utf8_to_gbk_bytes(session.invocation().value("text"));
    if (const std::string refusal = sms_refusal(true, message); !refusal.empty()) {
        session.out().error(gbk_to_utf8(refusal));
        return ExitStatus::usage;
    }
    auto started = start_number_work(session, false);
    if (const auto* status = std::get_if<ExitStatus>(&started)) return *status;
    const NumberWork& work = std::get<NumberWork>(started);
    const KnownNumber& n = work.numbers.front();

    const ServiceAnswer answer =
        endpoints::send_sms(work.credentials, n.number, n.project_id, message, &interrupt_flag());
    if (answer.outcome == Outcome::stopped) return ExitStatus::interrupted;
    if (!answer.reached()) return session.unreachable(answer);
    if (endpoints::login_expired(answer.text)) return session.login_expired(answer);
    // The service's answer, shown as it is: the client does not judge it.
    const std::string number = gbk_to_utf8(n.number);
    session.out().result(joined({number, service_line(answer.text)}), JsonObject()
                                                                          .text("type", "send")
                                                                          .text("number", number)
                                                                          .gbk("project", n.project_id)
                                                                          .gbk("answer", answer.text));
    return ExitStatus::ok;
}

}  // namespace quorvel::cli
