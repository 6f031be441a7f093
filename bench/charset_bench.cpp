// GBK <-> UTF-8 conversion on catalogue-sized texts:
//   BM_GbkToUtf8          1 MB of GBK catalogue-like text to UTF-8
//   BM_Utf8ToGbk          the same text (as UTF-8) back to GBK
//   BM_Utf8ToGbkUnmappable 350 KB of UTF-8 of which 64k characters have no GBK form
// Throughput is counted in input bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated_text.h"
#include "text/charset.h"

namespace {

using bench_text::Lcg;
using bench_text::utf8_characters;

// Project records as the service lists them, in UTF-8, until the text takes `bytes` bytes in
// GBK (gbk_size) or in UTF-8. Every non-ASCII character used takes three bytes in UTF-8, two in GBK.
std::string catalogue_utf8(std::size_t bytes, bool gbk_size) {
    const std::vector<std::string> chars = utf8_characters(
        "微信注册淘宝京东美团滴滴支付宝抖音快手百度腾讯阿里网易新浪搜狐小红书拼多多饿了么携程"
        "本项目仅限正常使用请勿用于违法用途收到短信后请及时释放号码每条短信按实际价格扣费（）");
    Lcg random;
    std::string out;
    out.reserve(bytes + 256);
    std::size_t size = 0;
    for (int i = 0;; ++i) {
        std::string name;
        const std::uint32_t length = 3 + random.next(8);
        for (std::uint32_t k = 0; k < length; ++k) name += chars[random.next(chars.size())];
        std::string record = "{\"project\": \"" + name + "\", \"pid\":\"" + std::to_string(10000 + i) +
                             "\", \"jine\": \"" + std::to_string(random.next(1000)) + "\"},\n";
        const std::size_t record_size = gbk_size ? record.size() - length : record.size();
        if (size + record_size > bytes) break;
        out += record;
        size += record_size;
    }
    out.append(bytes - size, ' ');
    return out;
}

// 350 KB of text in which 64k characters that GBK lacks (Hangul, emoji) are spread.
std::string unmappable_utf8() {
    const std::vector<std::string> chinese = utf8_characters("全国移动联通电信虚拟号码短信验证");
    const std::vector<std::string> foreign = utf8_characters("한국어인증번호😀🎉");
    Lcg random;
    std::string out;
    for (int i = 0; i < 65536; ++i) {
        out += foreign[random.next(foreign.size())];
        out += random.next(2) == 0 ? chinese[random.next(chinese.size())] : std::string("1");
    }
    while (out.size() + 3 <= 350 * 1024) out += chinese[random.next(chinese.size())];
    out.append(350 * 1024 - out.size(), ' ');
    return out;
}

void run(benchmark::State& state, const std::string& input, std::string (*convert)(std::string_view)) {
    std::size_t out_size = 0;
    for (auto _ : state) {
        std::string out = convert(input);
        out_size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["in_KB"] = static_cast<double>(input.size()) / 1024;
    state.counters["out_KB"] = static_cast<double>(out_size) / 1024;
}

void BM_GbkToUtf8(benchmark::State& state) {
    static const std::string gbk = quorvel::utf8_to_gbk_bytes(catalogue_utf8(1 << 20, true));
    run(state, gbk, quorvel::gbk_to_utf8);
}
BENCHMARK(BM_GbkToUtf8)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbk(benchmark::State& state) {
    static const std::string utf8 = catalogue_utf8(1 << 20, false);
    run(state, utf8, quorvel::utf8_to_gbk_bytes);
}
BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbkUnmappable(benchmark::State& state) {
    static const std::string utf8 = unmappable_utf8();
    run(state, utf8, quorvel::utf8_to_gbk_bytes);
}
BENCHMARK(BM_Utf8ToGbkUnmappable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
