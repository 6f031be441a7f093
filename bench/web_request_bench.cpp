// web_request against a bare libcurl easy handle doing the same small exchange, and one large
// body read through web_request (time and peak memory). The peer is a cpp-httplib server on
// 127.0.0.1 started inside this program.
//
// Run with --benchmark_enable_random_interleaving=true so that the two small-exchange variants
// share the machine's noise evenly.
#include "http/web_request.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <fstream>
#include <thread>

namespace {

const std::string kForm = "yh=demo&md5=0123456789abcdef0123456789abcdef&sjh=13800000000&xmid=1001";
constexpr std::size_t kLargeBody = 50u * 1024 * 1024;

class Peer {
public:
    Peer() {
        server_.Post("/tqdx.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("success 123456", "text/plain");
        });
        server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLargeBody, "text/plain",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         static const std::string chunk(64 * 1024, 'a');
                                         (void)offset;
                                         sink.write(chunk.data(), std::min(length, chunk.size()));
                                         return true;
                                     });
        });
        // UTF-8 text (Chinese and ASCII) that the reader converts to GBK.
        server_.Get("/large-utf8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLargeBody, "text/plain; charset=utf-8",
                                     [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         static const std::string chunk = [] {
                                             std::string text;
                                             while (text.size() + 7 <= 64 * 1024) text += "全国x";
                                             return text;
                                         }();
                                         sink.write(chunk.data(), std::min(length, chunk.size()));
                                         return true;
                                     });
        });
        // The same body without a Content-Length line: the reader cannot size it up front.
        server_.Get("/large-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, 'a');
                if (offset >= kLargeBody) {
                    sink.done();
                } else {
                    sink.write(chunk.data(), std::min(kLargeBody - offset, chunk.size()));
                }
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Peer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

Peer& peer() {
    static Peer instance;
    return instance;
}

// A line "VmRSS:" or "VmHWM:" of /proc/self/status, in bytes; -1 when absent.
double status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) * 1024.0;
    return -1;
}

// Peak resident memory while one large body is read and held, measured from the resident
// size just before (the kernel's high-water mark is reset first, so repetitions are fair).
void BM_LargeBody(benchmark::State& state) {
    static const char* const paths[] = {"/large", "/large-chunked", "/large-utf8"};
    const std::string url = peer().url(paths[state.range(0)]);
    std::size_t size = 0;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = status_bytes("VmRSS:");
        state.ResumeTiming();
        std::string body = quorvel::web_request(url);
        size = body.size();
        benchmark::DoNotOptimize(body.data());
        growth = status_bytes("VmHWM:") - before;
    }
    if (size < kLargeBody / 2) state.SkipWithError("short body");
    if (growth <= 0) state.SkipWithError("cannot read the resident size");
    const double rss_growth = growth;
    state.counters["body_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["peak_growth_MB"] = rss_growth / (1024.0 * 1024.0);
    state.counters["peak_per_body"] = rss_growth / static_cast<double>(kLargeBody);
    state.SetBytesProcessed(static_cast<int64_t>(size));
}
// 0: plain bytes with a Content-Length line; 1: the same, chunked; 2: UTF-8 converted to GBK.
BENCHMARK(BM_LargeBody)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WebRequest(benchmark::State& state) {
    const std::string url = peer().url("/tqdx.html");
    for (auto _ : state) {
        std::string answer = quorvel::web_request(url, 1, kForm);
        if (answer.size() != 14) state.SkipWithError("bad answer");
        benchmark::DoNotOptimize(answer.data());
    }
}
BENCHMARK(BM_WebRequest)->Iterations(1000)->Repetitions(10)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The same exchange with a fresh easy handle and the options web_request sets, minus its own
// work (header collection, cookie store, stop check, answer processing).
void BM_BareCurl(benchmark::State& state) {
    const std::string url = peer().url("/tqdx.html");
    const std::string referer = "Referer: " + url;
    curl_slist* headers = nullptr;
    for (const char* line : {referer.c_str(), "Accept: */*", "Accept-Language: zh-cn",
                             "Content-Type: application/x-www-form-urlencoded", "Expect:"})
        headers = curl_slist_append(headers, line);
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        std::string answer;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(kForm.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, kForm.data());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(h) != CURLE_OK || answer.size() != 14) state.SkipWithError("bad answer");
        curl_easy_cleanup(h);
        benchmark::DoNotOptimize(answer.data());
    }
    curl_slist_free_all(headers);
}
BENCHMARK(BM_BareCurl)->Iterations(1000)->Repetitions(10)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
