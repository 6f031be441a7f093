// The project catalogue through MainWindow against quorvel-sim, for a catalogue of any size.
// Prints, for the load at creation, two refreshes, a search and a refresh: the time from the
// answer's arrival on the worker to the project selector filled, the longest stall of the
// window thread's event loop during the load, the most CPU time the window thread spent
// between two ticks of the stall monitor ("working": the thread's own share of a stall, the
// rest is a busy machine), and the process's resident memory (the load's own peak, also against
// the resident memory before it, and after the load); then the catalogue's size in memory
// against its texts.
// Then the same stall figures when the person opens the project list and types into it, and
// micro benchmarks of the parse and of the whole load done on the window thread.
//
//   bench_catalogue_window_bench [--projects N] [benchmark flags]
//
// N also comes from QUORVEL_BENCH_PROJECTS; default 10000. bench/catalogue_sizes.sh runs it
// for 100 000 and 1 000 000 projects.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue.h"
#include "http/endpoints.h"
#include "support/sim_process.h"
#include "ui/client_font.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/worker_pool.h"

namespace {

using namespace quorvel;

constexpr int kDefaultProjects = 10000;
constexpr int kMonitorPeriodMs = 5;
// After a load or an opened list, the event loop runs this long more, so that the work the
// load leaves behind (layout, painting, releases) counts too.
constexpr int kSettleMs = 500;

SessionState* g_session = nullptr;
MainWindow* g_window = nullptr;
std::string g_answer;

long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}
double mib(long kib) { return static_cast<double>(kib) / 1024; }

// The peak resident memory starts again from what is resident now (Linux: clear_refs 5), so
// that each load's peak is its own.
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The catalogue's own texts: names, ids and prices, as the service sent them.
std::size_t raw_bytes(const ProjectTable& projects) {
    std::size_t bytes = 0;
    for (std::size_t row = 0; row < projects.size(); ++row)
        bytes += projects.name(row).size() + projects.id(row).size() + projects.price(row).size();
    return bytes;
}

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
                    longest_cpu_ms_ = cpu - last_cpu_;
                }
                busiest_ms_ = std::max(busiest_ms_, cpu - last_cpu_);
            }
            last_ = now;
            last_cpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = -1;
        longest_ms_ = longest_cpu_ms_ = busiest_ms_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest_ms() const { return longest_ms_; }
    // CPU time the window thread spent inside the longest gap: far below the gap means the
    // thread waited for a processor (a busy machine) rather than worked.
    double longest_cpu_ms() const { return longest_cpu_ms_; }
    // The most CPU time the window thread spent between two ticks.
    double busiest_ms() const { return busiest_ms_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    double longest_ms_ = 0;
    double longest_cpu_ms_ = 0;
    double busiest_ms_ = 0;
    double last_cpu_ = 0;
};

void run_event_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the window reports the catalogue load started by `start`; the
// project count, or -1 after 120 s.
int wait_for_load(MainWindow& window, const std::function<void()>& start) {
    QEventLoop wait;
    int loaded = -1;
    const auto connection = QObject::connect(&window, &MainWindow::catalogue_applied, &wait, [&](int n) {
        loaded = n;
        wait.quit();
    });
    QTimer::singleShot(120000, &wait, &QEventLoop::quit);
    if (start) QTimer::singleShot(50, &wait, start);  // once the stall monitor ticks
    wait.exec();
    QObject::disconnect(connection);
    return loaded;
}

void print_load(const char* what, int projects, const MainWindow& window, const StallMonitor& monitor,
                long before_kib) {
    const double fill_ms = static_cast<double>(window.last_catalogue_fill_time().count()) / 1e6;
    const long peak = status_kib("VmHWM");
    std::printf(
        "%-22s %8d projects | arrival to selector filled %8.1f ms | longest stall %7.1f ms (working %7.1f ms) | "
        "peak %7.1f MiB (%.2fx the resident before) | resident after %7.1f MiB\n",
        what, projects, fill_ms, monitor.longest_ms(), monitor.busiest_ms(), mib(peak),
        static_cast<double>(peak) / static_cast<double>(before_kib), mib(status_kib("VmRSS")));
    std::fflush(stdout);
}

// Parse into the project table only, with the shared matcher.
void BM_ParseAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(catalogue::apply_answer(*g_session, g_answer));
    state.counters["projects"] = static_cast<double>(g_session->projects.size());
}

// The whole load on the window thread at once: parse, convert the names and refill the selector.
void BM_ApplyToWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(g_window->apply_catalogue_answer(g_answer));
    state.counters["items"] = g_window->findChild<QComboBox*>(QStringLiteral("组合框1"))->count();
}

// The same plus the events the refill leaves behind (repaint, layout).
void BM_ApplyToWindowAndSettle(benchmark::State& state) {
    for (auto _ : state) {
        g_window->apply_catalogue_answer(g_answer);
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyToWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyToWindowAndSettle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    int projects = kDefaultProjects;
    if (const char* env = std::getenv("QUORVEL_BENCH_PROJECTS")) projects = std::atoi(env);
    std::vector<char*> args;  // argv without --projects N, for Qt and the benchmark library
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--projects") == 0 && i + 1 < argc) {
            projects = std::atoi(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    int arg_count = static_cast<int>(args.size());
    args.push_back(nullptr);
    if (projects < 1) {
        std::fprintf(stderr, "--projects wants a count of at least 1\n");
        return 2;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(arg_count, args.data());
    set_client_font();
    message_box::set_test_mode(true);  // "刷新成功" and "搜索成功" are recorded, not shown

    test::SimProcess sim({"--projects", std::to_string(projects), "--quiet"});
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
    // The stand-in renders its catalogue on the first request; that wait is not the client's.
    const std::size_t answer_bytes = endpoints::load_catalogue(endpoints::catalogue_body({"demo", token})).text.size();
    std::printf("%d projects, answer of %.1f MiB; resident before the window %.1f MiB\n", projects,
                static_cast<double>(answer_bytes) / (1024 * 1024), mib(status_kib("VmRSS")));

    StallMonitor monitor;
    monitor.start();
    run_event_loop_for(2000);
    monitor.stop();
    std::printf("idle event loop, 2 s: longest stall %.1f ms (working %.1f ms)\n", monitor.longest_ms(),
                monitor.busiest_ms());

    const auto dir = std::filesystem::temp_directory_path() / ("catalogue_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SessionState session;
    WorkerPool workers;
    session.set_login(token, "demo");

    // Load at creation, two refreshes, a search for the send-SMS projects (one in ten), a refresh.
    std::unique_ptr<MainWindow> window;
    auto load = [&](const char* what, const std::function<void()>& start) {
        const long before = status_kib("VmRSS");
        reset_peak();
        monitor.start();
        if (!window) {
            // The window starts its load when it is made; the answer comes through the event loop.
            window = std::make_unique<MainWindow>(session, workers, SettingsFile((dir / "quorvelconfig.ini").string()));
            window->show();
        }
        const int n = wait_for_load(*window, start);
        run_event_loop_for(kSettleMs);
        monitor.stop();
        print_load(what, n, *window, monitor, before);
        message_box::take_shown();
        return n;
    };
    if (load("load at creation", nullptr) != projects) {
        std::fprintf(stderr, "the catalogue at creation was not shown whole\n");
        return 1;
    }
    auto* box = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("按钮4"));
    auto* search = window->findChild<QPushButton*>(QStringLiteral("按钮1"));
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("发短信"));
    load("refresh", [refresh] { refresh->click(); });
    load("second refresh", [refresh] { refresh->click(); });
    load("search (1 in 10)", [search] { search->click(); });
    load("refresh after search", [refresh] { refresh->click(); });
    const std::size_t raw = raw_bytes(session.projects);
    std::printf("the catalogue in memory: %.1f MiB for %.1f MiB of names, ids and prices (%.2fx)\n",
                static_cast<double>(session.projects.bytes()) / (1024 * 1024), static_cast<double>(raw) / (1024 * 1024),
                static_cast<double>(session.projects.bytes()) / static_cast<double>(raw));

    // The person opens the project list, twice.
    for (int round = 1; round <= 2; ++round) {
        monitor.start();
        QElapsedTimer call;
        double call_ms = 0;
        // Opened once the monitor ticks, so that the call's own time counts as a stall.
        QTimer::singleShot(50, box, [&] {
            call.start();
            box->showPopup();
            call_ms = static_cast<double>(call.nsecsElapsed()) / 1e6;
        });
        run_event_loop_for(kSettleMs);
        box->hidePopup();
        run_event_loop_for(100);
        monitor.stop();
        std::printf(
            "opening the list (%d)   %8d items    | showPopup %8.1f ms | longest stall %7.1f ms (working %7.1f ms)\n",
            round, box->count(), call_ms, monitor.longest_ms(), monitor.busiest_ms());
        std::fflush(stdout);
    }

    // The person types into the closed list: the list moves to the next item that starts with
    // the text; a letter that no item starts with has every item looked at.
    for (const QString& key : {QStringLiteral("x"), QStringLiteral("项")}) {
        monitor.start();
        double call_ms = 0;
        QTimer::singleShot(50, box, [&] {
            QElapsedTimer call;
            call.start();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
            QApplication::sendEvent(box, &release);
            call_ms = static_cast<double>(call.nsecsElapsed()) / 1e6;
        });
        run_event_loop_for(kSettleMs);
        monitor.stop();
        std::printf(
            "typing \"%s\" into the list %8d items    | key press %8.1f ms | longest stall %7.1f ms (working %7.1f ms)\n",
            qPrintable(key), box->count(), call_ms, monitor.longest_ms(), monitor.busiest_ms());
        std::fflush(stdout);
    }

    // The stand-in's answer as the client receives it, for the micro benchmarks.
    g_answer = endpoints::load_catalogue(endpoints::catalogue_body({"demo", token})).text;
    g_session = &session;
    g_window = window.get();
    benchmark::Initialize(&arg_count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window.reset();
    std::filesystem::remove_all(dir);
    workers.stop();
    return 0;
}
