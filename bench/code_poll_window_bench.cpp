// 200 rented numbers polled in automatic mode through MainWindow against quorvel-sim, the codes
// arriving at random times. Prints the worker's own cost per row beyond its 300-ms pace and the
// longest stall of the window thread's event loop during the whole poll; then a micro benchmark
// of the window-thread half of one row update.
//
//   bench_code_poll_window_bench [--rows N] [--code-delay-max-ms MS]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http/endpoints.h"
#include "support/sim_process.h"
#include "text/charset.h"
#include "ui/client_font.h"
#include "ui/main_window.h"
#include "ui/worker_pool.h"

namespace {

using namespace quorvel;

constexpr int kRowPauseMs = 300;
constexpr int kIntervalSeconds = 1;  // 获取验证码间隔时间
constexpr int kMonitorPeriodMs = 5;

MainWindow* g_window = nullptr;

// The window-thread half of one answer: the store's change rendered into the list.
void BM_RenderRowUpdate(benchmark::State& state) {
    NumberList& rows = g_window->number_rows();
    const std::vector<NumberRow> all = rows.rows();
    std::size_t i = 0;
    const std::string code = "您的验证码123456【快手】"_gbk;
    for (auto _ : state) {
        // On the window thread the change is shown at once.
        rows.write_result(all[i % all.size()].id, code, "获取成功"_gbk);
        ++i;
    }
    state.counters["rows"] = static_cast<double>(all.size());
}
BENCHMARK(BM_RenderRowUpdate)->Unit(benchmark::kMicrosecond);

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gaps between the ticks of a short timer on the window thread: the event loop's stalls.
class StallMonitor {
public:
    StallMonitor() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kMonitorPeriodMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = thread_cpu_ms();
            if (last_ >= 0) {
                const double late_ms = static_cast<double>(now - last_) / 1e6 - kMonitorPeriodMs;
                if (late_ms > longest_ms_) {
                    longest_ms_ = late_ms;
                    longest_at_ms_ = static_cast<double>(now) / 1e6;
                    longest_cpu_ms_ = cpu - last_cpu_;
                }
                busiest_ms_ = std::max(busiest_ms_, cpu - last_cpu_);
                if (late_ms > 16) ++over_frame_;
                ++ticks_;
            }
            last_ = now;
            last_cpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = -1;
        longest_ms_ = longest_at_ms_ = longest_cpu_ms_ = busiest_ms_ = 0;
        over_frame_ = ticks_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest_ms() const { return longest_ms_; }
    double longest_at_ms() const { return longest_at_ms_; }
    // CPU time the window thread spent inside the longest gap: a small figure means the
    // thread was waiting for a processor (a busy machine), not working.
    double longest_cpu_ms() const { return longest_cpu_ms_; }
    // The most CPU time the window thread spent between two ticks.
    double busiest_ms() const { return busiest_ms_; }
    long over_frame() const { return over_frame_; }
    long ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    double longest_ms_ = 0;
    double longest_at_ms_ = 0;
    double longest_cpu_ms_ = 0;
    double busiest_ms_ = 0;
    double last_cpu_ = 0;
    long over_frame_ = 0;
    long ticks_ = 0;
};

// The number asked in a request line of the stand-in's log, or empty.
std::string asked_number(const std::string& line) {
    if (line.rfind("POST /tqdx.html", 0) != 0) return {};
    const std::string key = " sjhaoma=";
    const std::size_t at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size(), 11);
}

}  // namespace

int main(int argc, char** argv) {
    int row_count = 200;
    int delay_max_ms = 150000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) row_count = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--code-delay-max-ms") == 0) delay_max_ms = std::atoi(argv[i + 1]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    set_client_font();

    test::SimProcess sim({"--code-delay-random-ms", "0:" + std::to_string(delay_max_ms)});
    if (!sim.running()) {
        std::fprintf(stderr, "quorvel-sim did not start\n");
        return 1;
    }
    set_base_addresses(sim.base_url(), sim.base_url());
    const std::string token = endpoints::login("demo", "demo123").text;
    if (token.size() != 32) {
        std::fprintf(stderr, "login refused: %s\n", token.c_str());
        return 1;
    }

    const auto dir = std::filesystem::temp_directory_path() / ("code_poll_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const SettingsFile settings((dir / "quorvelconfig.ini").string());
    settings.create_default_file();
    const std::string section = settings_keys::verification_section();
    settings.write_value(section, "自动获取验证码"_gbk, "真"_gbk);
    settings.write_value(section, "获取验证码间隔时间"_gbk, std::to_string(kIntervalSeconds));
    settings.write_value(section, "持续验证码时间"_gbk, "15");

    SessionState session;
    WorkerPool workers;
    session.set_login(token, "demo");
    auto window = std::make_unique<MainWindow>(session, workers, settings);
    g_window = window.get();
    window->show();
    {
        QEventLoop wait;
        QObject::connect(window.get(), &MainWindow::catalogue_applied, &wait, &QEventLoop::quit);
        QTimer::singleShot(30000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    std::size_t project = 0;
    while (project < session.projects.size() && session.projects.name(project) != "快手"_gbk) ++project;
    if (project == session.projects.size()) {
        std::fprintf(stderr, "no project 快手 in the catalogue\n");
        return 1;
    }
    const std::string project_id = std::string(session.projects.id(project));

    // Rented before the poll starts (the delays count from each rental).
    const Credentials credentials{"demo", token};
    std::map<std::string, int> position;
    for (int i = 0; i < row_count; ++i) {
        const std::string number =
            endpoints::request_number(endpoints::number_body(credentials, "全国"_gbk, "全部号"_gbk, project_id, false))
                .text;
        if (number.size() != 11) {
            std::fprintf(stderr, "no number: %s\n", gbk_to_utf8(number).c_str());
            return 1;
        }
        window->number_rows().append({number, project_id, "全国"_gbk, "全部号"_gbk});
        position[number] = i;
    }
    QCoreApplication::processEvents();
    const std::size_t log_before = sim.log().size();

    // The machine's own noise: the same monitor beside an idle window.
    StallMonitor monitor;
    {
        monitor.start();
        QEventLoop idle;
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        monitor.stop();
        std::printf(
            "idle window, 10 s: longest event-loop stall %.1f ms (window thread busy %.1f ms of it); "
            "%ld of %ld ticks later than 16 ms\n",
            monitor.longest_ms(), monitor.longest_cpu_ms(), monitor.over_frame(), monitor.ticks());
    }

    QEventLoop wait;
    QObject::connect(window.get(), &MainWindow::code_poll_ended, &wait, &QEventLoop::quit);
    std::printf("polling %d rows, codes arriving 0 to %d ms after rental, interval %d s, pace %d ms\n", row_count,
                delay_max_ms, kIntervalSeconds, kRowPauseMs);
    std::fflush(stdout);
    monitor.start();
    QElapsedTimer run;
    run.start();
    window->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
    wait.exec();
    const double elapsed_ms = static_cast<double>(run.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    monitor.stop();

    // Passes and rows visited, from the stand-in's request log: every pass visits every row
    // (asked or not, each followed by the pace) until the last code arrives; the pass in which
    // it arrives stops at the next row.
    std::map<std::string, int> asked;
    std::string last;
    long requests = 0;
    const std::vector<std::string> lines = sim.log();
    for (std::size_t i = log_before; i < lines.size(); ++i) {
        const std::string number = asked_number(lines[i]);
        if (number.empty()) continue;
        ++asked[number];
        ++requests;
        last = number;
    }
    int passes = 0;
    for (const auto& [number, n] : asked) passes = std::max(passes, n);
    const long visits = static_cast<long>(passes - 1) * row_count + position[last] + 1;
    const double own_ms = elapsed_ms - passes * kIntervalSeconds * 1000.0 - visits * static_cast<double>(kRowPauseMs);

    int received = 0;
    for (const NumberRow& row : window->number_rows().rows()) received += row.cells[kStateColumn] == "获取成功"_gbk;
    std::printf("rows with their code: %d of %d\n", received, row_count);
    std::printf("poll: %.1f s, %d passes, %ld row visits, %ld requests\n", elapsed_ms / 1000, passes, visits, requests);
    std::printf("worker's own cost beyond the pace: %.2f ms per row visit, %.2f ms per request\n", own_ms / visits,
                own_ms / requests);
    std::printf(
        "window thread during the poll: longest event-loop stall %.1f ms (at %.1f s, window thread busy "
        "%.1f ms of it); %ld of %ld ticks later than 16 ms; most work between two ticks %.1f ms\n",
        monitor.longest_ms(), monitor.longest_at_ms() / 1000, monitor.longest_cpu_ms(), monitor.over_frame(),
        monitor.ticks(), monitor.busiest_ms());
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window.reset();
    std::filesystem::remove_all(dir);
    workers.stop();
    return 0;
}
