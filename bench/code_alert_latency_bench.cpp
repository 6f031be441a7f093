// How long after a code is available at quorvel-sim its desktop notification is sent: rows
// polled in automatic mode (interval 3 s, 300 ms per row) through MainWindow, the notification
// service a recording one of this program's own on a private session bus. Each number is
// rented with a delay of its own, so the moment its code becomes available is known; the
// notification counts as sent when the service receives the Notify call that first lists
// the number (a code of a group is told by the group's replacement). Prints the median and
// the worst for a lone row (several runs) and for 50 rows (one run), and the worker's pace.
// Then a micro benchmark of the window-thread work of one arrival's texts.
//
//   bench_code_alert_latency_bench [--lone-runs N] [--rows N] [--delay-max-ms MS] [--micro-only]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/code_alerts.h"
#include "client/code_finder.h"
#include "http/endpoints.h"
#include "settings/settings_keys.h"
#include "support/private_bus.h"
#include "support/sim_process.h"
#include "text/charset.h"
#include "ui/client_font.h"
#include "ui/main_window.h"
#include "ui/notifier.h"
#include "ui/sound_player.h"
#include "ui/worker_pool.h"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

constexpr int kRowPauseMs = 300;
constexpr int kIntervalSeconds = 3;  // 获取验证码间隔时间

// The texts of one arrival, as the window makes them: the code found without the keyword,
// then the group's notice.
void BM_ArrivalTexts(benchmark::State& state) {
    const std::string sms = "【快手】您的动态码为 482913，5分钟内有效，请勿泄露给他人。"_gbk;
    CodeAlerts alerts;
    std::int64_t now = 0;
    for (auto _ : state) {
        const FoundCode found = find_code_without_keyword(sms, "13800000000", "");
        benchmark::DoNotOptimize(
            alerts.add({1, "快手"_gbk, "13800000000", found.code, found.code, true, sms}, now += 2000));
    }
}
BENCHMARK(BM_ArrivalTexts)->Unit(benchmark::kMicrosecond);

// A notification's title in a catalogue of a million projects, the row's project the last.
void BM_ProjectTitleInAHugeCatalogue(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    ProjectTable projects;
    for (std::size_t i = 0; i < n; ++i)
        projects.append("项目"_gbk + std::to_string(i), std::to_string(100000 + i), "1");
    const std::string last(projects.id(n - 1));
    for (auto _ : state) benchmark::DoNotOptimize(project_title(projects, last));
}
BENCHMARK(BM_ProjectTitleInAHugeCatalogue)->Arg(32)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The number asked in a request line of the stand-in's log, or empty.
std::string asked_number(const std::string& line) {
    if (line.rfind("POST /tqdx.html", 0) != 0) return {};
    const std::string key = " sjhaoma=";
    const std::size_t at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size(), 11);
}

struct Run {
    std::vector<double> latencies_ms;  // one per code told
    int missing = 0;                   // codes never told
    double elapsed_ms = 0;
    int passes = 0;
    long visits = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

class Bench {
public:
    Bench(test::SimProcess& sim, test::NotificationService& service, MainWindow& window, std::string token,
          std::string project)
        : sim_(sim), service_(service), window_(window), token_(std::move(token)), project_(std::move(project)) {}

    // Rows rented now, their codes available after the given delays; one automatic poll until
    // every code is in.
    Run poll(const std::vector<int>& delays_ms) {
        window_.number_rows().clear();
        const Credentials credentials{"demo", token_};
        std::map<std::string, Clock::time_point> available;
        std::map<std::string, int> position;
        for (std::size_t i = 0; i < delays_ms.size(); ++i) {
            const int d = delays_ms[i];
            sim_.configure("code_delay_random_ms=" + std::to_string(d) + ":" + std::to_string(d));
            // Taken before the request: the stand-in's own moment of rental is no earlier, so
            // a figure is never smaller than the truth (by at most one local round trip).
            const Clock::time_point asked = Clock::now();
            const std::string number = endpoints::request_number(endpoints::number_body(credentials, "全国"_gbk,
                                                                                        "全部号"_gbk, project_, false))
                                           .text;
            if (number.size() != 11) {
                std::fprintf(stderr, "no number: %s\n", gbk_to_utf8(number).c_str());
                std::exit(1);
            }
            available[number] = asked + std::chrono::milliseconds(d);
            position[number] = static_cast<int>(i);
            window_.number_rows().append({number, project_, "全国"_gbk, "全部号"_gbk});
        }
        QCoreApplication::processEvents();
        const std::size_t calls_before = service_.calls().size();
        const std::size_t log_before = sim_.log().size();

        QEventLoop wait;
        QObject::connect(&window_, &MainWindow::code_poll_ended, &wait, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        window_.findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
        wait.exec();
        Run run;
        run.elapsed_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::map<std::string, Clock::time_point> told;
        std::size_t read = calls_before;
        const auto read_calls = [&] {
            for (; read < service_.calls().size(); ++read) {
                const auto& call = service_.calls()[read];
                for (const QString& line : call.body.split(QLatin1Char('\n'))) {
                    const std::string number = line.left(11).toStdString();
                    if (available.count(number) && !told.count(number)) told[number] = call.at;
                }
            }
            return told.size() == available.size();
        };
        // The last notification may still be on its way: the service answers on this thread.
        QElapsedTimer settle;
        settle.start();
        while (!read_calls() && settle.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        for (const auto& [number, at] : available) {
            const auto t = told.find(number);
            if (t == told.end()) {
                ++run.missing;
                continue;
            }
            run.latencies_ms.push_back(std::chrono::duration<double, std::milli>(t->second - at).count());
        }

        // Passes and row visits from the stand-in's log, as the poll makes them: every pass
        // visits every row (asked or not, each followed by the pace) until the last code
        // arrives; the pass in which it arrives stops at the next row.
        std::map<std::string, int> asked;
        std::string last;
        const std::vector<std::string> lines = sim_.log();
        for (std::size_t i = log_before; i < lines.size(); ++i) {
            const std::string number = asked_number(lines[i]);
            if (number.empty() || !available.count(number)) continue;
            ++asked[number];
            last = number;
        }
        for (const auto& [number, n] : asked) run.passes = std::max(run.passes, n);
        run.visits = static_cast<long>(run.passes - 1) * static_cast<long>(delays_ms.size()) + position[last] + 1;
        return run;
    }

private:
    test::SimProcess& sim_;
    test::NotificationService& service_;
    MainWindow& window_;
    std::string token_;
    std::string project_;
};

void print(const char* name, const std::vector<Run>& runs, int rows) {
    std::vector<double> all;
    int missing = 0;
    double own_ms = 0;
    long visits = 0;
    for (const Run& r : runs) {
        all.insert(all.end(), r.latencies_ms.begin(), r.latencies_ms.end());
        missing += r.missing;
        own_ms += r.elapsed_ms - r.passes * kIntervalSeconds * 1000.0 - r.visits * static_cast<double>(kRowPauseMs);
        visits += r.visits;
    }
    std::printf("%s: %zu codes told (%d never), %zu run(s) of %d row(s)\n", name, all.size(), missing, runs.size(),
                rows);
    std::printf(
        "  available at quorvel-sim -> notification sent: median %.0f ms, 90th %.0f ms, worst %.0f ms, best %.0f ms\n",
        percentile(all, 0.5), percentile(all, 0.9), all.empty() ? 0 : *std::max_element(all.begin(), all.end()),
        all.empty() ? 0 : *std::min_element(all.begin(), all.end()));
    std::printf("  pace: %ld row visits, %.2f ms per visit beyond the %d ms pace (the worker's own request and work)\n",
                visits, visits ? own_ms / static_cast<double>(visits) : 0.0, kRowPauseMs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int lone_runs = 12;
    int row_count = 50;
    int delay_max_ms = 60000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lone-runs") == 0) lone_runs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rows") == 0) row_count = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--delay-max-ms") == 0) delay_max_ms = std::atoi(argv[i + 1]);
    }
    if (argc > 1 && std::strcmp(argv[argc - 1], "--micro-only") == 0) {
        --argc;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    set_client_font();

    test::PrivateBus bus;
    test::NotificationService service;
    if (!bus.running() || !service.start(bus.connect(QStringLiteral("service")))) {
        std::fprintf(stderr, "no private session bus (dbus-daemon)\n");
        return 1;
    }
    // Codes arrive only for numbers given a delay of their own.
    test::SimProcess sim({"--code-delay-ms", "-1"});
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

    const auto dir = std::filesystem::temp_directory_path() / ("code_alert_bench_" + std::to_string(::getpid()));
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
    // The client's own sound player: on a machine without audio it does nothing.
    window->set_code_alert_outputs(std::make_unique<Notifier>(bus.connect(QStringLiteral("client"))),
                                   std::make_unique<EffectSoundPlayer>());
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
    Bench bench(sim, service, *window, token, project_id);

    std::mt19937 random(1);
    std::printf("automatic mode, interval %d s, pace %d ms per row\n", kIntervalSeconds, kRowPauseMs);
    std::fflush(stdout);

    // A lone row: its code becomes available anywhere in the poll's cycle (3.3 s).
    std::vector<Run> lone;
    for (int i = 0; i < lone_runs; ++i)
        lone.push_back(bench.poll({std::uniform_int_distribution<int>(3000, 9000)(random)}));
    print("1 row", lone, 1);

    // Many rows, their codes spread over a minute.
    std::vector<int> delays;
    for (int i = 0; i < row_count; ++i) delays.push_back(std::uniform_int_distribution<int>(0, delay_max_ms)(random));
    const std::vector<Run> many{bench.poll(delays)};
    std::printf("(codes arriving 0 to %d ms after rental)\n", delay_max_ms);
    print((std::to_string(row_count) + " rows").c_str(), many, row_count);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window.reset();
    std::filesystem::remove_all(dir);
    workers.stop();
    return 0;
}
