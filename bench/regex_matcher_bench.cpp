// The catalogue parse: the catalogue expression over a generated answer of 10000 projects
// (about 1 MB of GBK text with Chinese names), then all three groups of every match read.
//
//   bench_regex_matcher_bench --write_answer=FILE   writes the generated answer (GBK) and exits,
//   so that bench/regex_compare.sh can time Node's RegExp on the very same text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "generated_text.h"
#include "parse/regex_matcher.h"
#include "text/charset.h"

namespace {

constexpr int kProjects = 10000;
const char kCataloguePattern[] = R"re("project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)")re";

using bench_text::Lcg;
using bench_text::utf8_characters;

std::string make_catalogue_answer(int projects) {
    const std::vector<std::string> name_chars = utf8_characters(
        "微信注册淘宝京东美团滴滴支付宝抖音快手百度腾讯阿里网易新浪搜狐小红书拼多多饿了么携程"
        "去哪儿唯品会苏宁国美当当豆瓣知乎陌陌探探游戏账号登录验证找回密码绑定手机实名认证");
    const std::vector<std::string> note_chars =
        utf8_characters("本项目仅限正常使用请勿用于违法用途收到短信后请及时释放号码每条短信按实际价格扣费");
    Lcg random;
    std::string utf8 = "{\"code\": 0, \"data\": [";
    utf8.reserve(static_cast<std::size_t>(projects) * 150);
    for (int i = 0; i < projects; ++i) {
        std::string name;
        const std::uint32_t length = 3 + random.next(8);
        for (std::uint32_t k = 0; k < length; ++k) name += name_chars[random.next(name_chars.size())];
        if (random.next(4) == 0) name += "（" + std::to_string(random.next(100)) + "）";
        std::string note;
        const std::uint32_t note_length = 6 + random.next(12);
        for (std::uint32_t k = 0; k < note_length; ++k) note += note_chars[random.next(note_chars.size())];
        const std::uint32_t price = 10 + random.next(990);
        char price_text[16];
        std::snprintf(price_text, sizeof price_text, "%u.%02u", price / 100, price % 100);
        if (i > 0) utf8 += ", ";
        utf8 += "{\"project\": \"" + name + "\", \"pid\":\"" + std::to_string(10000 + i) + "\", \"jine\": \"" +
                price_text + "\", \"bz\": \"" + note + "\"}";
    }
    utf8 += "]}";
    return quorvel::utf8_to_gbk_bytes(utf8);
}

const std::string& answer() {
    static const std::string text = make_catalogue_answer(kProjects);
    return text;
}

// execute plus every group of every match, as the catalogue load does with the shared matcher.
void BM_CatalogueParse(benchmark::State& state) {
    const std::string& text = answer();
    quorvel::RegexMatcher matcher;
    std::size_t bytes = 0;
    std::int32_t matches = 0;
    for (auto _ : state) {
        matcher.execute(kCataloguePattern, text);
        matches = matcher.match_count();
        for (std::int32_t n = 1; n <= matches; ++n) {
            for (std::int32_t g = 1; g <= 3; ++g) bytes += matcher.submatch_text(n, g).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    if (matches != kProjects) state.SkipWithError("wrong number of matches");
    state.counters["matches"] = matches;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogueParse)->Unit(benchmark::kMillisecond);

// The fixed part of the above: an expression that fails at the first character, so what is
// left is taking the subject in and converting it to characters.
void BM_SubjectIntake(benchmark::State& state) {
    const std::string& text = answer();
    quorvel::RegexMatcher matcher;
    for (auto _ : state) {
        matcher.execute("^\\x01", text, false, false);
        benchmark::DoNotOptimize(matcher.match_count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SubjectIntake)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char kFlag[] = "--write_answer=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        std::ofstream out(argv[i] + sizeof kFlag - 1, std::ios::binary);
        out.write(answer().data(), static_cast<std::streamsize>(answer().size()));
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
