#include "cli/recording.h"
#include "cli/language.h"

#include "cli/interrupt.h"
#include "client/code_poll.h"
#include "client/history_spool.h"
#include "client/history_store.h"
#include "settings/extended_settings.h"
#include "text/charset.h"

namespace quorvel::cli {
namespace {

// Why the history could not be written, from the recorder's word for it.
std::string history_cause_text(const std::string& word) {
    if (word == history_cause_word(HistoryCause::busy)) return say(ui_text("cli", "历史记录正被其他程序占用"));
    if (word == history_cause_word(HistoryCause::full)) return say(ui_text("cli", "磁盘已满"));
    if (word == history_cause_word(HistoryCause::read_only)) return say(ui_text("cli", "文件或文件夹是只读的"));
    return say(ui_text("cli", "写入失败"));
}

}  // namespace

std::unique_ptr<HistoryRecorder> open_recorder(Session& session) {
    HistoryRecorder::Options options;
    options.path = session.history_path();
    options.keep_days = load_extended_settings(session.settings()).history_days;
    options.code_of = [file = session.settings()](const std::string& text, const std::string& state,
                                                  const std::string& number) {
        return history_code(text, state, number, click_settings_of(file));
    };
    // A script may wait out another program's hold on the history; Ctrl-C keeps the rest aside.
    options.give_up = [] { return interrupted(); };
    options.give_up_at_end = false;
    Output& out = session.out();
    const std::string spool = history_spool_path(options.path);
    options.on_notice = [&out, spool](HistoryNotice notice, const std::string& detail) {
        switch (notice) {
        case HistoryNotice::set_aside:
            out.error(say(ui_text("cli", "历史记录文件已损坏或无法打开，已改名为 %1，并新建了历史记录"), {detail}));
            break;
        case HistoryNotice::read_only:
            out.error(say(ui_text("cli", "历史记录文件是只读的：这次租到的号码不会记入历史")));
            break;
        case HistoryNotice::unavailable:
            out.error(say(ui_text("cli", "历史记录文件无法打开：这次租到的号码不会记入历史")));
            break;
        case HistoryNotice::unwritable:
            out.error(
                say(ui_text("cli", "历史记录无法写入（%1）：有些号码没有记入历史"), {history_cause_text(detail)}));
            break;
        case HistoryNotice::spooled:
            out.error(say(ui_text("cli", "历史记录暂时无法写入（%1）：号码已存入 %2，下次打开历史记录时补记"),
                          {history_cause_text(detail), spool}));
            break;
        case HistoryNotice::foreign:
            out.error(say(ui_text("cli", "历史记录文件是链接或属于其他用户，没有打开：这次租到的号码不会记入历史")));
            break;
        }
    };
    if (options.path.empty()) out.error(say(ui_text("cli", "没有放历史记录的地方：这次租到的号码不会记入历史")));
    auto recorder = std::make_unique<HistoryRecorder>(std::move(options));
    // Opened (and told about) before anything is looked up or rented, unless another program
    // holds the history: the rental goes on meanwhile and its records wait their turn.
    recorder->flush(std::chrono::seconds(3));
    return recorder;
}

std::optional<std::vector<std::string>> number_operands(Session& session) {
    std::vector<std::string> numbers;
    for (const std::string& operand : session.invocation().operands) {
        numbers.push_back(utf8_to_gbk_bytes(operand));
        if (!is_eligible(numbers.back(), {})) {
            session.out().error(say(ui_text("cli", "不是租到的号码: '%1'（11 位数字，第一位是 1）"), {operand}));
            return std::nullopt;
        }
    }
    return numbers;
}

std::optional<std::vector<KnownNumber>> known_numbers(Session& session, const std::string& account,
                                                      const std::vector<std::string>& operands) {
    const Invocation& inv = session.invocation();
    HistoryStore store;
    const bool history = store.open_existing(session.history_path());
    std::vector<KnownNumber> numbers;
    for (const std::string& number : operands) {
        KnownNumber known;
        known.number = number;
        if (history) {
            HistoryFilter filter;
            filter.number_part = known.number;
            // Newest first: the latest rental of the number by this account.
            for (const HistoryRecord& r : store.records(filter, 0, 100)) {
                if (r.number != known.number || r.account != account) continue;
                known.project_id = r.project_id;
                known.record = r.id;
                known.rented_at_ms = r.rented_at_ms;
                break;
            }
        }
        if (inv.has("project")) {
            const std::string project = utf8_to_gbk_bytes(inv.value("project"));
            // Another project's record is not this rental's.
            if (known.project_id != project) {
                known.record.reset();
                known.rented_at_ms.reset();
            }
            known.project_id = project;
        }
        if (known.project_id.empty()) {
            session.out().error(
                say(ui_text("cli", "号码 %1 不在历史记录中：请用 --project 给出它的项目"), {gbk_to_utf8(number)}));
            return std::nullopt;
        }
        numbers.push_back(std::move(known));
    }
    return numbers;
}

std::variant<NumberWork, ExitStatus> start_number_work(Session& session, bool record) {
    const auto operands = number_operands(session);
    if (!operands) return ExitStatus::usage;
    auto signed_in = session.sign_in();
    if (const auto* status = std::get_if<ExitStatus>(&signed_in)) return *status;
    NumberWork work;
    work.credentials = std::get<Credentials>(signed_in);
    // Opened before the lookup, which reads the same path through a store of its own. The flush in
    // open_recorder gives the recorder up to 30 seconds to deal with the file first.
    if (record) work.recorder = open_recorder(session);
    auto numbers = known_numbers(session, work.credentials.user_name, *operands);
    if (!numbers) return ExitStatus::usage;
    work.numbers = std::move(*numbers);
    return work;
}

RowId follow_record(HistoryRecorder* recorder, const KnownNumber& number) {
    // The recorder is null when the command asked for none, and the record is empty when nothing
    // was found or --project named another project. Leaving here also spends no row id.
    if (!recorder || !number.record) return 0;
    const RowId id = next_row_id();
    recorder->follow(id, *number.record);
    return id;
}

}  // namespace quorvel::cli
