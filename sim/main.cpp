// quorvel-sim: a local stand-in for the SMS-code service, on the loopback addresses only.
// Run with --help for the switches; sim/README.md describes them.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "service.h"
#include "text.h"

namespace {

const char kUsage[] =
    "usage: quorvel-sim [--port N] [switches]\n"
    "  --port N                    port on 127.0.0.1 and ::1 (0: any free port; default 18080)\n"
    "  --account NAME:PASSWORD     another account besides demo/demo123 (repeatable)\n"
    "  --projects N                serve N generated projects instead of the built-in catalogue\n"
    "  --retries K                 answer K times \"请重试\" before each number\n"
    "  --retry-probability P       answer \"请重试\" with probability P as well\n"
    "  --numbers-limit N           after N numbers answer \"余额不足,请充值\"\n"
    "  --code-delay-ms D           a code arrives D ms after its number (-1: never; default 5000)\n"
    "  --code-delay-random-ms L:H  each number draws its code delay between L and H ms\n"
    "  --delay-ms D                delay every answer by D ms\n"
    "  --fault KIND[:ARG][@PATH,...][#COUNT]   misbehave (repeatable, see README)\n"
    "  --utf8 headers|body         answer in UTF-8, declared in the headers or in the body\n"
    "  --balance TEXT --points TEXT --version V --download-url URL --update-text TEXT\n"
    "  --seed S                    seed of numbers, codes and chances (default 1)\n"
    "  --quiet                     no request log\n"
    "  --log-arrivals              also log \"arrived PATH\" as each request comes in, before its answer\n"
    "                              (with \"via VIA\" when a proxy's Via header came with it)\n"
    "  --log-times                 begin each request's line with the milliseconds since the start\n"
    "  --state-file PATH           keep the numbers and codes in PATH across restarts (missing: start empty)\n"
    "\n"
    "The SMS-Activate protocol on /stubs/handler_api.php (GET or POST, api_key=KEY&action=...):\n"
    "  --sa-key KEY                the account's API key (default quorvel-demo-key)\n"
    "  --sa-balance AMOUNT         its balance (default 12.50); rentals take from it, cancels give back\n"
    "  --sa-early-cancel-minutes M a cancel within the first M minutes is EARLY_CANCEL_DENIED (default 2)\n"
    "  --sa-off ACTION,...         answer these optional actions as unknown (getOperators, getServicesList,\n"
    "                              getActiveActivations, getFullSms); empty: all on\n"
    "  --sa-off-answer WORD        the answer to an unknown or switched-off action: BAD_ACTION (default)\n"
    "                              or WRONG_ACTION\n"
    "  --sa-fault WORD[:ARG][@ACTION,...][#COUNT]   force an answer (repeatable, see README): an error\n"
    "                              word (NO_NUMBERS, BANNED:TIME, WRONG_MAX_PRICE:PRICE, ...),\n"
    "                              STATUS_WAIT_RESEND, 429[:SECONDS] (with Retry-After) or lost (done,\n"
    "                              the connection closed without an answer)\n"
    "\n"
    "Control at run time: POST /_sim/config with form pairs changes the running stand-in. The keys\n"
    "are the switches' names with _ for - (delay_ms=100, retries=2, code_delay_ms=-1, utf8=body,\n"
    "account=NAME:PASSWORD, version=4.0, balance=0, ...); the pairs apply in order; the answer is\n"
    "\"ok\", or status 400 with the reason.\n"
    "  fault=SPEC                  add a fault; fault= (empty) removes them all\n"
    "  sa_fault=SPEC               force an SMS-Activate answer; sa_fault= (empty) removes them all\n"
    "  sa_balance=AMOUNT           the balance again, whatever was spent\n"
    "  expire_tokens=1             every login given so far stops being valid (\"登录已失效,请重新登录\")\n"
    "e.g. curl -d expire_tokens=1 http://127.0.0.1:PORT/_sim/config\n";

// Held for a whole line, because a line is written in several calls and worker threads would
// otherwise mix their pieces.
std::mutex log_mutex;
// This switch and the two below are plain variables: main sets them before the server starts, and
// after that they are only read, so they need no lock.
bool quiet = false;
bool log_arrivals = false;
bool log_times = false;
const auto started = std::chrono::steady_clock::now();

void log_line(const std::string& line) {
    if (quiet) return;
    std::lock_guard lock(log_mutex);
    if (log_times) {
        // The clock is read under the lock, so the times printed never go backwards from one line
        // to the next.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stdout, "%lld ", static_cast<long long>(ms));
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered in blocks; without the flush a test following the log
    // would see lines late.
    std::fflush(stdout);
}

// Form values as the log shows them: secrets hidden, GBK credentials as UTF-8, one line.
std::string describe(const sim::Form& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        std::string shown = value;
        if (key == "password" || key == "MD5" || key == "md5" || key == "api_key")
            shown = "***";
        else if (key == "username" || key == "name" || key == "yh" || key == "submit")
            shown = sim::gbk_to_utf8(value);
        out += ' ';
        out += key;
        out += '=';
        for (unsigned char c : shown) {
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// The socket of this request's connection, found by its two ports; -1 when not found.
int connection_socket(const httplib::Request& req) {
    // The request object carries the ports but not the descriptor, so the process's own open
    // descriptors are searched.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        // The entries "." and ".." read as 0 and are skipped together with the three standard
        // streams.
        int fd = std::atoi(entry->d_name);
        if (fd <= 2) continue;
        sockaddr_in local{}, peer{};
        socklen_t local_len = sizeof local, peer_len = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 || local.sin_family != AF_INET)
            continue;
        // The listening socket has the same local port but no peer, so it drops out here.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
        // All connections share the local port; the remote port tells them apart.
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

void sleep_ms(long long ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void send_reply(httplib::Response& res, const sim::Reply& reply) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.content_type.c_str());
}

void serve(sim::Service& service, const httplib::Request& req, httplib::Response& res) {
    std::string query;
    if (size_t q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
    sim::Form fields = sim::parse_form(query);
    for (auto& pair : sim::parse_form(req.body)) fields.push_back(std::move(pair));
    std::string line = req.method + " " + req.path + describe(fields) + " -> ";

    if (sim::starts_with(req.path, "/_sim/")) {
        std::string error = req.path == "/_sim/config" ? service.configure(fields) : "unknown control path";
        res.status = error.empty() ? 200 : 400;
        res.set_content(error.empty() ? "ok\n" : "error: " + error + "\n", "text/plain");
        log_line(line + (error.empty() ? "ok" : error));
        return;
    }

    // The request line below is logged once the answer is made, after any delay; a test that
    // acts while a request waits for its answer needs to know it has come in.
    // A forwarding proxy names itself in Via: the line shows that the request came through one.
    if (log_arrivals)
        log_line("arrived " + req.path + (req.has_header("Via") ? " via " + req.get_header_value("Via") : ""));

    std::optional<sim::Fault> fault = service.take_fault(req.path);
    sleep_ms(service.delay_ms());
    if (fault) {
        const std::string& kind = fault->kind;
        if (kind == "drop") {
            if (int fd = connection_socket(req); fd >= 0) shutdown(fd, SHUT_RDWR);
            log_line(line + "[dropped]");
            return;
        }
        if (kind == "empty") {
            res.set_content("", "text/html; charset=gbk");
            log_line(line + "[empty]");
            return;
        }
        if (kind == "garbage") {
            res.set_content(service.garbage(256), "text/html");
            log_line(line + "[garbage]");
            return;
        }
        if (kind == "status") {
            send_reply(res, service.error_page(static_cast<int>(fault->arg)));
            log_line(line + "[status " + std::to_string(fault->arg) + "]");
            return;
        }
        if (kind == "text") {
            send_reply(res, service.text_reply(fault->text));
            log_line(line + "[text]");
            return;
        }
        if (kind == "redirect-loop") {
            // Moved to its own address: followed automatically or by hand, it never ends.
            res.set_redirect(service.origin() + req.target, 301);
            log_line(line + "[301 to itself]");
            return;
        }
        if (kind == "huge") {
            size_t total = static_cast<size_t>(fault->arg);
            res.set_content_provider(total, "text/html", [](size_t, size_t length, httplib::DataSink& sink) {
                static const std::string block = [] {
                    std::string b;
                    while (b.size() < 65536) b += "quorvel-sim padding 0123456789 ";
                    return b.substr(0, 65536);
                }();
                return sink.write(block.data(), std::min(length, block.size()));
            });
            log_line(line + "[" + std::to_string(total) + " bytes]");
            return;
        }
        if (kind == "slow") sleep_ms(fault->arg);
    }

    sim::Reply reply = service.handle(req.path, fields);
    if (reply.drop_connection) {
        if (int fd = connection_socket(req); fd >= 0) shutdown(fd, SHUT_RDWR);
        log_line(line + reply.log + " [answer lost]");
        return;
    }
    std::string note = fault ? " [" + fault->kind + "]" : "";
    log_line(line + reply.log + note);
    if (!fault || fault->kind == "slow") {
        send_reply(res, reply);
        return;
    }
    const std::string& kind = fault->kind;
    if (kind == "bigheaders") {
        for (long long i = 0, size = 0; size < fault->arg; ++i, size += 1000 + 20)
            res.set_header("X-Padding-" + std::to_string(i), std::string(1000, 'x'));
        send_reply(res, reply);
    } else if (kind == "badutf8") {
        send_reply(res, reply);
        res.set_content(reply.body + "\xC3\x28\xFF\xFE", "text/html; charset=utf-8");
    } else if (kind == "reset" || kind == "stall") {
        res.status = reply.status;
        auto body = std::make_shared<std::string>(reply.body);
        if (kind == "reset") {
            if (int fd = connection_socket(req); fd >= 0) {
                linger hard{1, 0};  // close with RST
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
        }
        long long pause = fault->arg;
        bool reset = kind == "reset";
        res.set_content_provider(body->size(), reply.content_type.c_str(),
                                 [body, pause, reset](size_t offset, size_t, httplib::DataSink& sink) {
                                     size_t half = body->size() / 2;
                                     if (offset < half) return sink.write(body->data(), half);
                                     if (reset) return false;
                                     sleep_ms(pause);
                                     return sink.write(body->data() + offset, body->size() - offset);
                                 });
    }
}

// A loopback socket of `family` bound to `port` (0: any), or -1.
int bound_socket(int family, int port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int ok = -1;
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (ok != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool has_ipv6_loopback() {
    const int fd = bound_socket(AF_INET6, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A port free on 127.0.0.1 and, with `ipv6`, on ::1 as well; 0 when none was found.
int free_port_pair(bool ipv6) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int v4 = bound_socket(AF_INET, 0);
        if (v4 < 0) return 0;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        const int v6 = ipv6 ? bound_socket(AF_INET6, port) : -1;
        ::close(v4);
        if (!ipv6) return port;
        if (v6 >= 0) {
            ::close(v6);
            return port;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    sim::Settings settings;
    int port = 18080;
    std::string state_file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--quiet") {
            quiet = true;
            continue;
        }
        if (arg == "--log-arrivals") {
            log_arrivals = true;
            continue;
        }
        if (arg == "--log-times") {
            log_times = true;
            continue;
        }
        if (!sim::starts_with(arg, "--") || i + 1 >= argc) {
            std::fprintf(stderr, "quorvel-sim: unexpected '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
        std::string key = arg.substr(2), value = argv[++i];
        if (key == "port") {
            port = std::atoi(value.c_str());
            continue;
        }
        if (key == "state-file") {
            state_file = value;
            continue;
        }
        for (char& c : key)
            if (c == '-') c = '_';
        if (std::string error = sim::apply_setting(settings, key, value); !error.empty()) {
            std::fprintf(stderr, "quorvel-sim: %s\n", error.c_str());
            return 2;
        }
    }

    sim::Service service(settings);
    if (!state_file.empty()) {
        if (std::string error = service.keep_state(state_file); !error.empty()) {
            std::fprintf(stderr, "quorvel-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // The same service on both loopback addresses, so that "localhost" reaches it however the
    // machine's hosts file orders them (directly, or through a proxy that resolves it itself).
    httplib::Server v4, v6;
    auto handler = [&service](const httplib::Request& req, httplib::Response& res) { serve(service, req, res); };
    for (httplib::Server* server : {&v4, &v6}) {
        server->new_task_queue = [] { return new httplib::ThreadPool(64); };
        server->Get(".*", handler);
        server->Post(".*", handler);
    }
    const bool ipv6 = has_ipv6_loopback();
    if (!ipv6) std::fprintf(stderr, "quorvel-sim: this machine has no IPv6 loopback; listening on 127.0.0.1 only\n");
    const int chosen = port == 0 ? free_port_pair(ipv6) : port;
    if (chosen <= 0 || !v4.bind_to_port("127.0.0.1", chosen)) {
        std::fprintf(stderr, "quorvel-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (ipv6 && !v6.bind_to_port("::1", chosen)) {
        std::fprintf(stderr, "quorvel-sim: cannot listen on [::1]:%d\n", chosen);
        return 1;
    }
    service.set_origin("http://127.0.0.1:" + std::to_string(chosen));
    if (ipv6)
        std::printf("quorvel-sim listening on 127.0.0.1:%d and [::1]:%d\n", chosen, chosen);
    else
        std::printf("quorvel-sim listening on 127.0.0.1:%d\n", chosen);
    std::printf("demo account: user name \"demo\", password \"demo123\"\n");
    std::fflush(stdout);
    if (ipv6) std::thread([&v6] { std::exit(v6.listen_after_bind() ? 0 : 1); }).detach();
    return v4.listen_after_bind() ? 0 : 1;
}
