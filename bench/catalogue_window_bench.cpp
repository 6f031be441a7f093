// The catalogue's window-thread half with 10000 projects from quorvel-sim: from the answer's
// arrival to the project selector filled. Prints the client's resident memory after the login
// and the first catalogue load.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/catalogue.h"
#include "http/endpoints.h"
#include "support/sim_process.h"
#include "ui/client_font.h"
#include "ui/main_window.h"
#include "ui/worker_pool.h"

namespace {

using namespace quorvel;

constexpr int kProjects = 10000;

SessionState* g_session = nullptr;
MainWindow* g_window = nullptr;
std::string g_answer;

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Parse into the project table only, with the shared matcher.
void BM_ParseAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(catalogue::apply_answer(*g_session, g_answer));
    state.counters["projects"] = static_cast<double>(g_session->projects.size());
}

// The whole window-thread half: parse, convert the names and refill the selector.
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    set_client_font();
    std::printf("resident before login: %ld KiB\n", resident_kib());

    test::SimProcess sim({"--projects", std::to_string(kProjects), "--quiet"});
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

    const auto dir = std::filesystem::temp_directory_path() / ("catalogue_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SessionState session;
    WorkerPool workers;
    session.set_login(token, "demo");
    auto window = std::make_unique<MainWindow>(session, workers, SettingsFile((dir / "quorvelconfig.ini").string()));
    window->show();
    QEventLoop wait;
    int loaded = -1;
    QObject::connect(window.get(), &MainWindow::catalogue_applied, &wait, [&](int n) {
        loaded = n;
        wait.quit();
    });
    QTimer::singleShot(30000, &wait, &QEventLoop::quit);
    wait.exec();
    QCoreApplication::processEvents();
    std::printf("catalogue at creation: %d projects\n", loaded);
    std::printf("resident after login with the catalogue: %ld KiB\n", resident_kib());

    g_session = &session;
    g_window = window.get();
    g_answer = endpoints::load_catalogue(endpoints::catalogue_body({session.user_name(), session.token()})).text;
    std::printf("answer: %zu bytes\n", g_answer.size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window.reset();
    std::filesystem::remove_all(dir);
    workers.stop();
    return 0;
}
