// Reading the ten verification settings from a hostile settings file: 32 MB of line feeds with
// the section at its end. Three ways a reader goes about it: one load for all ten (the settings
// window), one load per key (SettingsFile::read_value), and the reader the code worker and the
// list clicks use (SettingsReader, new for each use, on a file that has not changed for a while
// and on one changed just now). The peak resident memory of the process is
// printed at the end; run one benchmark at a time (--benchmark_filter) to see each one's peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "settings/settings_file.h"
#include "settings/verification_settings.h"
#include "text/charset.h"
#ifndef QUORVEL_BENCH_BEFORE
#include "settings/settings_reader.h"
#endif

namespace {

using namespace quorvel;

std::filesystem::path work_directory() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("quorvel-settings-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const SettingsFile& huge_file() {
    static const SettingsFile file = [] {
        const auto path = work_directory() / "quorvelconfig.ini";
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, '\n');
        for (int i = 0; i < 32; ++i) out << block;
        out << SettingsFile::default_content() << "\r\n";
        return SettingsFile(path.string());
    }();
    return file;
}

void BM_OneLoadForTenKeys(benchmark::State& state) {
    const SettingsFile& file = huge_file();
    for (auto _ : state) {
        VerificationSettings s = load_verification_settings(file);
        if (s.digits != "4") state.SkipWithError("wrong value");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_OneLoadForTenKeys)->Unit(benchmark::kMillisecond);

void BM_ReadValueForEachOfTenKeys(benchmark::State& state) {
    const SettingsFile& file = huge_file();
    const std::string section = "验证设置"_gbk;
    const std::string keys[] = {"自动复制手机号"_gbk, "自动复制验证码"_gbk,
                                "自动获取验证码"_gbk, "获取验证码间隔时间"_gbk,
                                "持续验证码时间"_gbk, "自动提取验证码"_gbk,
                                "关键字"_gbk,         "单选择框1"_gbk,
                                "单选择框2"_gbk,      "几位"_gbk};
    for (auto _ : state) {
        for (const auto& key : keys) {
            std::string value = file.read_value(section, key);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_ReadValueForEachOfTenKeys)->Unit(benchmark::kMillisecond);

#ifndef QUORVEL_BENCH_BEFORE
// A reader loads the file once while it stays unchanged; one that changed within the last two
// seconds is loaded again at each read (file times are too coarse to tell two edits apart).
void reader_for_ten_keys(benchmark::State& state, bool settled) {
    const SettingsFile& file = huge_file();
    const auto keys = settings_keys::verification_keys();
    std::function<timespec()> clock;
    if (settled) {
        clock = [] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            now.tv_sec += 60;
            return now;
        };
    }
    for (auto _ : state) {
        const SettingsReader reader(file, clock);
        for (const auto& key : keys) {
            std::string value = reader.read_value(settings_keys::verification_section(), key);
            benchmark::DoNotOptimize(value);
        }
        state.counters["loads"] = static_cast<double>(reader.loads());
    }
}
void BM_ReaderForTenKeys(benchmark::State& state) { reader_for_ten_keys(state, true); }
void BM_ReaderForTenKeysJustChanged(benchmark::State& state) { reader_for_ten_keys(state, false); }
BENCHMARK(BM_ReaderForTenKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderForTenKeysJustChanged)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::error_code ignored;
    std::filesystem::remove_all(work_directory(), ignored);
    return 0;
}
