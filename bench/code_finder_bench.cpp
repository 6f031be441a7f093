// A hostile SMS of 64 KB through what the client does with it: the code finder, a click on its
// row (extraction on and no keyword in the text, so the finder looks), and the history's 验证码
// column on the recorder's thread. The goal is 5 ms each. The shapes are
// those that made the finder quadratic (a code word again and again, "code " again and again,
// short sentences, blanks and line breaks), numbers everywhere, pieces of the rented number
// and prices; then a 1 MB one, of which only the head is read, and patterns of the person's
// own, a runaway one among them (bounded by its time limit).
//
//   bench_code_finder_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "client/code_finder.h"
#include "client/code_poll.h"
#include "client/history_recorder.h"
#include "text/charset.h"

namespace {

using namespace quorvel;

constexpr const char* kNumber = "17658463770";

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

const std::vector<std::pair<std::string, std::string>>& shapes() {
    static const std::vector<std::pair<std::string, std::string>> all = [] {
        const std::size_t n = kFinderBytes;
        std::string digits(n, '0');
        unsigned x = 12345;
        for (char& d : digits) d = static_cast<char>('0' + ((x = x * 1103515245 + 12345) >> 16) % 10);
        return std::vector<std::pair<std::string, std::string>>{
            {"code word x N", repeated("验证码"_gbk, n)},
            {"'code ' x N", repeated("code ", n)},
            {"word, short number, full stop x N", repeated("验证码 12。"_gbk, n)},
            {"word and a code x N", repeated("验证码 482913，"_gbk, n)},
            {"blanks and line breaks, then a code", repeated(" \n", n - 16) + "验证码 4821"_gbk},
            {"pieces of the number x N", repeated("1765 8463 ", n)},
            {"prices x N", repeated("价格 3999 元，"_gbk, n)},
            {"digits only", digits},
            {"1 MB of code words", repeated("验证码"_gbk, 1024 * 1024)},
        };
    }();
    return all;
}

// The same kinds of hostile texts in UTF-8, through the finder's own entry: many scripts,
// digits of other scripts, codes spelled out or dashed, capitals, fillers between words.
const std::vector<std::pair<std::string, std::string>>& utf8_shapes() {
    static const std::vector<std::pair<std::string, std::string>> all = [] {
        const std::size_t n = kFinderBytes;
        return std::vector<std::pair<std::string, std::string>>{
            {"Russian code and number x N", repeated("Ваш код 4821, заказ 55120. ", n)},
            {"Arabic, Arabic-Indic digits x N", repeated("رمز التحقق ١٢٣٤٥٦ هو ", n)},
            {"spelled out x N", repeated("code 7 k 2 m q ", n)},
            {"dashed letters x N", repeated("HX-4N7-", n)},
            {"capitals after a word x N", repeated("KODE ABCDEF ", n)},
            {"fillers then a code", repeated("is your the ", n - 16) + "code 4821"},
            {"telephone numbers x N", repeated("+7 900 123-45-67 (415) 555-0133 ", n)},
            {"Vietnamese amounts x N", repeated("Mã OTP 482913, số tiền 5.000.000 VND. ", n)},
        };
    }();
    return all;
}

void BM_FinderUtf8(benchmark::State& state) {
    const auto& [name, sms] = utf8_shapes()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(find_code_utf8(sms, kNumber));
    state.SetLabel(name);
}
BENCHMARK(BM_FinderUtf8)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_Finder(benchmark::State& state) {
    const auto& [name, sms] = shapes()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(find_code_without_keyword(sms, kNumber, ""));
    state.SetLabel(name);
}
BENCHMARK(BM_Finder)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// A click on the row: the code box, the rule, the clipboard texts.
void BM_Click(benchmark::State& state) {
    const auto& [name, sms] = shapes()[static_cast<std::size_t>(state.range(0))];
    ClickSettings settings;
    settings.extract = true;
    settings.keyword = "关键字"_gbk;
    settings.digits = 4;
    settings.copy_number = true;
    settings.copy_code = true;
    for (auto _ : state) benchmark::DoNotOptimize(click_row(kNumber, sms, "获取成功"_gbk, settings));
    state.SetLabel(name);
}
BENCHMARK(BM_Click)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The recorder's 验证码 column for the same text.
void BM_HistoryCode(benchmark::State& state) {
    const auto& [name, sms] = shapes()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(history_code(sms, "获取成功"_gbk, kNumber, ClickSettings()));
    state.SetLabel(name);
}
BENCHMARK(BM_HistoryCode)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// Patterns of the person's own on the digits: an ordinary one, and a backreference that
// would search for minutes without the time limit.
void BM_PersonsPattern(benchmark::State& state) {
    static const char* const patterns[] = {"(\\d{4,8})", "验证码\\D*(\\d{4,8})", "(\\d+)\\1+$"};
    const char* pattern = patterns[state.range(0)];
    const std::string& sms = shapes()[7].second;
    for (auto _ : state) benchmark::DoNotOptimize(find_code_without_keyword(sms, kNumber, utf8_to_gbk_bytes(pattern)));
    state.SetLabel(pattern);
}
BENCHMARK(BM_PersonsPattern)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
