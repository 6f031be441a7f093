// The history of rented numbers at its size limits: a database of 100 000 records (spread over
// 90 days, 40 projects) is written first, then
//   - a row change on the code poll's path (the list's cell written and handed to the
//     recorder): the caller's cost, and the recorder thread's cost per change written;
//   - the history window from construction to its table's first paint;
//   - the statistics per project and the codes per hour over every record.
//
//   bench_history_bench [--records N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/history_recorder.h"
#include "client/history_store.h"
#include "client/number_rows.h"
#include "text/charset.h"
#include "ui/client_font.h"
#include "ui/history_window.h"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;

constexpr std::int64_t kDayMs = 86400000;
constexpr int kListRows = 200;

std::string g_database;
int g_records = 100000;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Records as a day of renting leaves them: most got a code, some none, a few blacklisted.
bool fill(const std::string& path, int count) {
    HistoryStore store;
    if (store.open(path, "bench").outcome != HistoryOpenOutcome::opened) return false;
    std::mt19937 random(5);
    const std::int64_t newest = now_ms();
    const std::string sms = "您的验证码123456,5分钟内有效,请勿泄露【项目】"_gbk;
    for (int i = 0; i < count; ++i) {
        HistoryRecord r;
        r.account = i % 10 == 0 ? "other" : "demo";
        r.rented_at_ms = newest - static_cast<std::int64_t>(random() % (89 * kDayMs));
        const int project = static_cast<int>(random() % 40);
        r.project_id = std::to_string(1000 + project);
        r.project_name = "项目"_gbk + std::to_string(project);
        r.region = "广东"_gbk;
        r.operator_name = "移动"_gbk;
        r.number = std::to_string(13000000000LL + i);
        const unsigned roll = random() % 100;
        r.state = roll < 70 ? HistoryState::received : roll < 95 ? HistoryState::no_code : HistoryState::blacklisted;
        if (r.state == HistoryState::received) {
            r.sms_text = sms;
            r.code = "123456";
            r.state_cell = "获取成功"_gbk;
            r.code_ms = 2000 + static_cast<std::int64_t>(random() % 180000);
        }
        r.in_list = false;
        if (store.insert(r) <= 0) return false;
    }
    return true;
}

// A row change on the code poll's path: the worker writes the answer into the list through
// the port, which hands it to the recorder. Measured on the calling thread.
void BM_RowChangeOnThePollPath(benchmark::State& state) {
    NumberList list;
    RecordingListPort port(list);
    HistoryRecorder::Options options;
    options.path = g_database;
    HistoryRecorder recorder(std::move(options));
    std::vector<RowId> ids;
    for (int i = 0; i < kListRows; ++i) {
        const NewNumberRow row{std::to_string(15000000000LL + i), "1001", "广东"_gbk, "移动"_gbk};
        ids.push_back(list.append(row));
        recorder.rented(ids.back(),
                        RentalFacts{"demo", "1001", "项目1"_gbk, row.region, row.operator_name, row.number});
    }
    recorder.flush(60s);
    port.set_recorder(&recorder);
    const std::string waiting = "没有收到短信,请稍后再试"_gbk;
    std::size_t i = 0;
    for (auto _ : state) {
        port.write_result(ids[i % ids.size()], waiting, "等待中"_gbk);
        ++i;
    }
    // Outside the measured loop: what was handed over is written before the recorder ends.
    recorder.flush(600s);
    port.set_recorder(nullptr);
}
BENCHMARK(BM_RowChangeOnThePollPath)->Iterations(20000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// The same changes until the recorder's thread has written them all: its cost per change.
void BM_RowChangeWritten(benchmark::State& state) {
    HistoryRecorder::Options options;
    options.path = g_database;
    HistoryRecorder recorder(std::move(options));
    for (int i = 0; i < kListRows; ++i)
        recorder.rented(static_cast<RowId>(i + 1), RentalFacts{"demo", "1001", "项目1"_gbk, "广东"_gbk, "移动"_gbk,
                                                               std::to_string(15100000000LL + i)});
    recorder.flush(60s);
    const std::string waiting = "没有收到短信,请稍后再试"_gbk;
    const std::int64_t batch = state.range(0);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i)
            recorder.updated(static_cast<RowId>(i % kListRows + 1), waiting, "等待中"_gbk);
        recorder.flush(600s);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["per_change_us"] = benchmark::Counter(static_cast<double>(state.iterations() * batch),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RowChangeWritten)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Watches for the first paint of a widget.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// From the press of "历史" (the window's construction) to the first paint of its table, with
// every record of the kept days in the table.
void BM_OpenHistoryWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* window = new HistoryWindow(g_database, 90);
        FirstPaint watch;
        window->history_table->viewport()->installEventFilter(&watch);
        window->show();
        while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["rows"] = window->history_table->model()->rowCount();
        window->history_table->viewport()->removeEventFilter(&watch);
        delete window;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenHistoryWindowToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

HistoryFilter kept_days() {
    HistoryFilter f;
    f.from_ms = now_ms() - 90 * kDayMs;
    return f;
}

void BM_StatisticsPerProject(benchmark::State& state) {
    HistoryStore store;
    store.open_existing(g_database);
    const HistoryFilter filter = kept_days();
    std::size_t projects = 0;
    for (auto _ : state) projects = store.statistics(filter).size();
    state.counters["projects"] = static_cast<double>(projects);
    state.counters["records"] = static_cast<double>(store.count(filter));
}
BENCHMARK(BM_StatisticsPerProject)->Unit(benchmark::kMillisecond);

void BM_CodesPerHour(benchmark::State& state) {
    HistoryStore store;
    store.open_existing(g_database);
    const HistoryFilter filter = kept_days();
    std::size_t hours = 0;
    for (auto _ : state) hours = store.codes_per_hour(filter, 8 * 3600000).size();
    state.counters["hours"] = static_cast<double>(hours);
}
BENCHMARK(BM_CodesPerHour)->Unit(benchmark::kMillisecond);

// The statistics tab as the person sees it: table, bars and line for every record.
void BM_StatisticsTab(benchmark::State& state) {
    HistoryWindow window(g_database, 90);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.show_statistics();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_StatisticsTab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0) g_records = std::atoi(argv[i + 1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    set_client_font();

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("history_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g_database = (dir / "quorvelhistory.db").string();
    QElapsedTimer clock;
    clock.start();
    if (!fill(g_database, g_records)) {
        std::fprintf(stderr, "could not fill the history\n");
        return 1;
    }
    std::printf("filled %d records in %.1f s (%.1f us per insert, each its own transaction); file %.1f MB\n", g_records,
                static_cast<double>(clock.elapsed()) / 1000.0,
                static_cast<double>(clock.nsecsElapsed()) / 1000.0 / g_records,
                static_cast<double>(std::filesystem::file_size(g_database)) / 1e6);
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
