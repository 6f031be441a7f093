// web_request against a service that tries to draw secrets away or to hold the client: redirects
// to other ports, "301 Moved" answers without a usable Location, queries in the Referer, line
// breaks in hand-kept cookies, and an answer that trickles in a byte a second.
#include "http/web_request.h"

#include "http/base_addresses.h"
#include "http/cookies.h"
#include "http/endpoints.h"
#include "support/base_address_guard.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/tls_peer.h"
#include "text/charset.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// ---- name look-ups -----------------------------------------------------------------------------
// Every name this program asks to resolve is noted; only loopback and numeric addresses are
// passed on, so no query leaves the machine and a test can tell that a name was asked at all.
// libcurl's threaded resolver calls getaddrinfo through the dynamic linker, so this one is used.

namespace {

std::mutex names_mutex;
std::vector<std::string> names_asked;

bool stays_on_this_machine(const char* node) {
    unsigned char address[sizeof(in6_addr)];
    return std::strcmp(node, "localhost") == 0 || inet_pton(AF_INET, node, address) == 1 ||
           inet_pton(AF_INET6, node, address) == 1;
}

std::size_t names_mark() {
    std::lock_guard lock(names_mutex);
    return names_asked.size();
}

std::vector<std::string> names_since(std::size_t mark) {
    std::lock_guard lock(names_mutex);
    return {names_asked.begin() + static_cast<std::ptrdiff_t>(mark), names_asked.end()};
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr) {
        std::lock_guard lock(names_mutex);
        names_asked.emplace_back(node);
    }
    if (node != nullptr && !stays_on_this_machine(node)) return EAI_NONAME;
    return real(node, service, hints, result);
}

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A scripted HTTP peer on 127.0.0.1: one accept loop on its own thread, taking one connection at
// a time. It keeps what each connection sent, byte for byte (one entry per connection, even an
// empty one), answers with the script's bytes, paced if the script says so, and closes.
class ScriptedPeer {
public:
    struct Reply {
        std::string bytes;
        std::chrono::milliseconds per_byte{0};  // non-zero: one byte, then this pause, and so on
    };
    using Script = std::function<Reply(const std::string& request)>;

    explicit ScriptedPeer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    explicit ScriptedPeer(std::string bytes) : ScriptedPeer([bytes](const std::string&) { return Reply{bytes}; }) {}
    ~ScriptedPeer() {
        stopping_ = true;
        thread_.join();
        ::close(fd_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }

    // What every connection sent since the last look. A probe of our own goes through the queue
    // first: connections are taken in order, so once it is answered every earlier one was too.
    std::vector<std::string> received() {
        const std::string probe = "GET /probe-" + std::to_string(++probes_) + " HTTP/1.1\r\nHost: probe\r\n\r\n";
        test::raw_exchange(port_, probe);
        std::lock_guard lock(mutex_);
        std::vector<std::string> all = received_;
        if (all.empty() || all.back() != probe) {
            ADD_FAILURE() << "the probe did not come through";
            return all;
        }
        all.pop_back();
        received_.clear();
        return all;
    }

private:
    bool wait_readable(int fd, std::chrono::milliseconds at_most = 24h) {
        pollfd p{fd, POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + at_most;
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            if (::poll(&p, 1, 20) > 0) return true;
        return false;
    }

    void serve() {
        while (wait_readable(fd_)) {
            const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            const std::string request = read_request(conn);
            {
                std::lock_guard lock(mutex_);
                received_.push_back(request);
            }
            if (!request.empty()) answer(conn, script_(request));
            ::close(conn);
        }
    }

    // The head up to the blank line and as many body bytes as its Content-Length says, or what
    // came before the client hung up.
    std::string read_request(int conn) {
        std::string request;
        char buffer[4096];
        std::size_t need = std::string::npos;
        while (request.size() < need && wait_readable(conn)) {
            const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
            const std::size_t head_end = request.find("\r\n\r\n");
            if (need == std::string::npos && head_end != std::string::npos) {
                need = head_end + 4;
                const std::size_t cl = request.find("\r\nContent-Length: ");
                if (cl != std::string::npos && cl < head_end) need += std::stoul(request.substr(cl + 18));
            }
        }
        return request;
    }

    void answer(int conn, const Reply& reply) {
        const std::size_t step = reply.per_byte.count() > 0 ? 1 : reply.bytes.size();
        for (std::size_t sent = 0; sent < reply.bytes.size() && !stopping_;) {
            const ssize_t n =
                ::send(conn, reply.bytes.data() + sent, std::min(step, reply.bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
            // The pause ends early when the client hangs up (the socket turns readable at EOF).
            if (step == 1 && wait_readable(conn, reply.per_byte)) return;
        }
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    int probes_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

std::string ok_answer(const std::string& body, const std::string& head_lines = {}) {
    return "HTTP/1.1 200 OK\r\n" + head_lines + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string redirect(const std::string& status_line, const std::string& head_lines) {
    return status_line + "\r\n" + head_lines + "Content-Length: 0\r\n\r\n";
}

// The value of the first header line called `name` in a request, or "(none)".
std::string header_of(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "(none)";
    const std::size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(HostileService, ExchangesCarryingThePasswordOrTokenNeverFollowToAnotherPortOrHost) {
    ScriptedPeer elsewhere(ok_answer("caught"));
    test::BaseAddressGuard guard;
    const std::string status_lines[] = {
        "HTTP/1.1 307 Temporary Redirect", "HTTP/1.1 308 Permanent Redirect",
        "HTTP/1.1 301 Moved Permanently",  "HTTP/1.1 302 Found",
        "HTTP/1.1 303 See Other",
    };
    const Credentials demo{"demo", kToken};
    struct Call {
        const char* name;
        std::function<ServiceAnswer()> run;
    };
    const Call calls[] = {
        {"login (password in the body)", [] { return endpoints::login("demo", "s3cret"); }},
        {"balance (token in the query)", [&] { return endpoints::balance(demo); }},
        {"code (token in the body)", [&] { return endpoints::query_code(demo, "13800138000", "1001"); }},
    };
    for (const std::string& status_line : status_lines) {
        // Another port of this machine, and the same server under another host name.
        for (const bool other_host : {false, true}) {
            ScriptedPeer* self = nullptr;
            ScriptedPeer service([&](const std::string&) {
                const std::string target =
                    other_host ? "http://localhost:" + std::to_string(self->port()) : elsewhere.origin();
                return ScriptedPeer::Reply{redirect(status_line, "Location: " + target + "/api.html\r\n")};
            });
            self = &service;
            set_base_addresses(service.origin(), service.origin());
            for (const Call& call : calls) {
                SCOPED_TRACE(status_line + (other_host ? ", localhost, " : ", another port, ") + call.name);
                const ServiceAnswer answer = call.run();
                EXPECT_EQ(answer.text, "");
                EXPECT_EQ(answer.outcome, Outcome::failed);
                EXPECT_EQ(service.received().size(), 1u);
            }
        }
        EXPECT_TRUE(elsewhere.received().empty()) << status_line;
    }
}

TEST(HostileService, ACallerThatNamesNoScopeKeepsABodyOrQueryOnItsOrigin) {
    // A form body or a query is where a password or token travels; a bare GET may go anywhere.
    ScriptedPeer elsewhere(ok_answer("elsewhere"));
    ScriptedPeer service(redirect("HTTP/1.1 307 Temporary Redirect", "Location: " + elsewhere.url("/x") + "\r\n"));
    struct Case {
        const char* name;
        std::string path;
        int method;
        std::string body;
        bool followed;
    };
    const Case cases[] = {
        {"a body", "/api.html", 1, "username=demo&password=s3cret", false},
        {"a query", "/jf.html?yh=demo&md5=" + kToken, 0, "", false},
        {"neither", "/kh.txt", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web_request(service.url(c.path), c.method, c.body), c.followed ? "elsewhere" : "");
        EXPECT_EQ(elsewhere.received().size(), c.followed ? 1u : 0u);
    }
}

TEST(HostileService, CookieAndAuthorizationLinesStayWithTheirOrigin) {
    ScriptedPeer other(ok_answer("there"));
    for (const bool same_origin : {true, false}) {
        SCOPED_TRACE(same_origin ? "redirected within the origin" : "redirected to another port");
        ScriptedPeer* self = nullptr;
        ScriptedPeer service([&](const std::string& request) {
            if (!request.starts_with("GET /start ")) return ScriptedPeer::Reply{ok_answer("here")};
            const std::string target = same_origin ? self->url("/land") : other.url("/land");
            return ScriptedPeer::Reply{redirect("HTTP/1.1 302 Found", "Location: " + target + "\r\n")};
        });
        self = &service;
        WebRequestOptions options;
        options.cookies = "sid=s3cr3t";
        options.extra_headers = "Authorization: Basic ZGVtbzpzM2NyM3Q=";
        options.redirects = Redirects::any_web;

        EXPECT_EQ(web_request(service.url("/start"), options), same_origin ? "here" : "there");
        std::vector<std::string> seen = service.received();
        for (const std::string& r : other.received()) seen.push_back(r);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(header_of(seen[0], "Cookie"), "sid=s3cr3t");
        EXPECT_EQ(header_of(seen[1], "Cookie"), same_origin ? "sid=s3cr3t" : "(none)");
        EXPECT_EQ(header_of(seen[1], "Authorization"), same_origin ? "Basic ZGVtbzpzM2NyM3Q=" : "(none)");
    }
}

TEST(HostileService, ARedirectWithinTheOriginStillCarriesTheLogin) {
    // A 307 keeps the method and the body; the service may move its own pages.
    ScriptedPeer service([](const std::string& request) {
        return request.starts_with("POST /api.html ")
                   ? ScriptedPeer::Reply{redirect("HTTP/1.1 307 Temporary Redirect", "Location: /v2/api.html\r\n")}
                   : ScriptedPeer::Reply{ok_answer(kToken)};
    });
    test::BaseAddressGuard guard;
    set_base_addresses(service.origin(), service.origin());

    const ServiceAnswer answer = endpoints::login("demo", "s3cret");
    EXPECT_EQ(answer.text, kToken);
    EXPECT_EQ(answer.outcome, Outcome::done);
    const auto received = service.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[1].starts_with("POST /v2/api.html HTTP/1.1\r\n"));
    EXPECT_TRUE(received[1].ends_with("\r\n\r\nusername=demo&password=s3cret&submit=%B5%C7%C2%BC"));
}

TEST(HostileService, AMoveWithoutAWebAddressInItsLocationEndsTheExchange) {
    ScriptedPeer elsewhere(ok_answer("caught"));
    const std::string moved = "HTTP/1.1 301 Moved Permanently";
    struct Case {
        const char* name;
        std::string head_lines;
    };
    const Case cases[] = {
        {"only a Content-Location", "Content-Location: " + elsewhere.origin() + "\r\n"},
        {"only a Link", "Link: <" + elsewhere.url("/") + ">; rel=\"canonical\"\r\n"},
        {"neither", "Server: test\r\n"},
        {"a Location that is not http(s)", "Location: ftp://127.0.0.1:" + std::to_string(elsewhere.port()) + "\r\n"},
        {"an empty Location", "Location: \r\nContent-Location: " + elsewhere.origin() + "\r\n"},
    };
    struct Mode {
        const char* name;
        int method;
        int no_redirect;
        Redirects redirects;
    };
    // The rule is the routine's own: it holds whether or not redirects are followed, and for an
    // exchange without secrets too.
    const Mode modes[] = {
        {"login kind", 1, 0, Redirects::same_origin},
        {"login kind, no redirects", 1, 1, Redirects::same_origin},
        {"update-file kind, no redirects", 0, 1, Redirects::any_web},
        {"update-file kind", 0, 0, Redirects::any_web},
    };
    for (const Case& c : cases) {
        ScriptedPeer service(redirect(moved, c.head_lines));
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            WebRequestOptions options;
            options.method = mode.method;
            options.body = "username=demo&password=s3cret";
            options.no_redirect = mode.no_redirect;
            options.redirects = mode.redirects;
            HttpResult result;
            const std::size_t mark = names_mark();

            EXPECT_EQ(web_request(service.url("/api.html"), options, &result), "");
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(service.received().size(), 1u);
            EXPECT_EQ(names_since(mark), std::vector<std::string>{}) << "a name was looked up";
        }
    }
    EXPECT_TRUE(elsewhere.received().empty());
}

TEST(HostileService, TheRefererAfterARedirectCarriesNoQuery) {
    ScriptedPeer other(ok_answer("there"));
    const std::string query = "?yh=demo&md5=" + kToken;
    struct Case {
        const char* name;
        std::string answer;  // to the first request
        int no_redirect;
        Redirects redirects;
        bool lands_elsewhere;
    };
    const Case cases[] = {
        {"a 302 on the same origin", redirect("HTTP/1.1 302 Found", "Location: /land\r\n"), 0, Redirects::same_origin,
         false},
        {"the routine's own 301 rule", "", 1, Redirects::same_origin, false},
        {"a 302 to another port", redirect("HTTP/1.1 302 Found", "Location: " + other.url("/land") + "\r\n"), 0,
         Redirects::any_web, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer* self = nullptr;
        ScriptedPeer service([&](const std::string& request) {
            if (!request.starts_with("GET /jf.html")) return ScriptedPeer::Reply{ok_answer("here")};
            if (!c.answer.empty()) return ScriptedPeer::Reply{c.answer};
            return ScriptedPeer::Reply{
                redirect("HTTP/1.1 301 Moved Permanently", "Location: " + self->origin() + "/n\r\n")};
        });
        self = &service;
        const std::string url = service.url("/jf.html" + query);
        WebRequestOptions options;
        options.no_redirect = c.no_redirect;
        options.redirects = c.redirects;
        HttpResult result;

        EXPECT_EQ(web_request(url, options, &result), c.lands_elsewhere ? "there" : "here");
        EXPECT_EQ(result.outcome, Outcome::done);
        std::vector<std::string> seen = service.received();
        for (const std::string& r : other.received()) seen.push_back(r);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(header_of(seen[0], "Referer"), url);  // the first request names itself
        EXPECT_EQ(header_of(seen[1], "Referer"), service.url("/jf.html"));
        // The block the caller gets back keeps the Referer it was completed with.
        EXPECT_NE(options.extra_headers.find("Referer: " + url), std::string::npos);
    }
}

TEST(HostileService, TheUpdateFileStillFollowsItsHostToAnotherPort) {
    ScriptedPeer mirror(ok_answer("2.0.1|http://example.invalid/get"));
    ScriptedPeer updates(redirect("HTTP/1.1 302 Found", "Location: " + mirror.url("/files/kh.txt") + "\r\n"));
    test::BaseAddressGuard guard;
    set_base_addresses(guard.service, updates.origin());

    const ServiceAnswer answer = endpoints::fetch_update_file();
    EXPECT_EQ(answer.text, "2.0.1|http://example.invalid/get");
    EXPECT_EQ(answer.outcome, Outcome::done);
    const auto landed = mirror.received();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_TRUE(landed[0].starts_with("GET /files/kh.txt HTTP/1.1\r\n"));

    // Only to the web: a redirect to another scheme ends it.
    ScriptedPeer odd(redirect("HTTP/1.1 302 Found", "Location: file:///etc/passwd\r\n"));
    set_base_addresses(guard.service, odd.origin());
    const ServiceAnswer refused = endpoints::fetch_update_file();
    EXPECT_EQ(refused.text, "");
    EXPECT_EQ(refused.outcome, Outcome::failed);
}

TEST(HostileService, WhereASecretMayBeRedirectedTo) {
    using R = Redirects;
    struct Case {
        const char* from;
        const char* to;
        R scope;
        bool allowed;
    };
    const Case cases[] = {
        {"http://svc.example/api.html", "http://svc.example/v2/api.html", R::same_origin, true},
        {"http://svc.example/api.html", "http://SVC.Example:80/x", R::same_origin, true},
        {"http://svc.example/api.html", "https://svc.example/api.html", R::same_origin, true},
        {"http://svc.example:8080/a", "https://svc.example:8080/a", R::same_origin, true},
        {"http://svc.example:8080/a", "https://svc.example/a", R::same_origin, false},
        {"https://svc.example/a", "http://svc.example/a", R::same_origin, false},
        {"https://svc.example:8443/a", "http://svc.example:8443/a", R::same_origin, false},
        {"http://svc.example/a", "http://svc.example:81/a", R::same_origin, false},
        {"http://svc.example/a", "http://other.example/a", R::same_origin, false},
        {"http://svc.example/a", "http://svc.example.other.example/a", R::same_origin, false},
        {"http://svc.example/a", "http://svc.example@other.example/a", R::same_origin, false},
        {"http://svc.example/a", "http://other.example/a", R::by_content, false},
        {"http://svc.example/a", "http://other.example:81/a", R::any_web, true},
        {"http://svc.example/a", "https://other.example/a", R::any_web, true},
        {"http://svc.example/a", "ftp://svc.example/a", R::any_web, false},
        {"http://svc.example/a", "file:///etc/passwd", R::any_web, false},
        {"http://svc.example/a", "/relative", R::any_web, false},
        {"http://svc.example/a", "", R::any_web, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redirect_allowed(c.from, c.to, c.scope), c.allowed)
            << c.from << " -> " << c.to << " scope " << static_cast<int>(c.scope);
    }
}

// An error status says the service did not answer, whatever its body: a plain 400 whose body
// has the token's 32 bytes is no login.
TEST(HostileService, AnErrorStatusIsNeverTheServicesAnswerWhateverItsBody) {
    test::BaseAddressGuard guard;
    const struct {
        const char* status_line;
        std::string text;
        std::string told;
    } cases[] = {
        {"HTTP/1.1 200 OK", kToken, kToken},
        {"HTTP/1.1 400 Bad Request", "", "服务暂时不可用(HTTP 400)，请稍后再试"_gbk},
        {"HTTP/1.1 503 Service Unavailable", "", "服务暂时不可用(HTTP 503)，请稍后再试"_gbk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status_line);
        ScriptedPeer service(std::string(c.status_line) + "\r\nContent-Length: 32\r\n\r\n" + kToken);
        set_base_addresses(service.origin(), service.origin());
        const ServiceAnswer answer = endpoints::login("demo", "s3cret");
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(endpoints::shown_answer(answer), c.told);
    }
}

TEST(HostileService, ALineBreakInAHandKeptCookieNeverReachesTheHeader) {
    struct Case {
        const char* name;
        std::string cookies;
        std::string sent;  // the Cookie line's value
    };
    const Case cases[] = {
        {"CR LF", "a=1; evil=x\r\nX-Injected: 1; b=2", "a=1; b=2"},
        {"a lone CR", "a=1; evil=x\rX-Injected: 1", "a=1"},
        {"a lone LF, first item", "evil=x\nX-Injected: 1; b=2", "b=2"},
        {"every item", "\r\nX-Injected: 1", "(none)"},
        {"none", "a=1; b=2", "a=1; b=2"},
    };
    ScriptedPeer service(ok_answer("fine"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cookie_header_value(c.cookies), c.sent == "(none)" ? "" : c.sent);
        WebRequestOptions options;
        options.cookies = c.cookies;
        EXPECT_EQ(web_request(service.url("/"), options), "fine");
        const auto received = service.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].find("X-Injected"), std::string::npos);
        EXPECT_EQ(header_of(received[0], "Cookie"), c.sent);
    }

    // A cookie the service sets with a bare CR in it is kept in the caller's text, but the
    // next request does not send it.
    ScriptedPeer setter(ok_answer("set", "Set-Cookie: s=1\rX-Injected: 2; path=/\r\nSet-Cookie: t=2; path=/\r\n"));
    WebRequestOptions options;
    options.cookies = "a=1";
    EXPECT_EQ(web_request(setter.url("/login"), options), "set");
    EXPECT_NE(options.cookies->find('\r'), std::string::npos);
    options.extra_headers.clear();  // completed in place by the first call; start afresh
    EXPECT_EQ(web_request(setter.url("/next"), options), "set");
    const auto received = setter.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].find("X-Injected"), std::string::npos);
    EXPECT_EQ(header_of(received[1], "Cookie"), "t=2; a=1");
}

// How long an exchange with `peer` lasted before it failed, as it must.
std::chrono::steady_clock::duration time_until_given_up(const ScriptedPeer& peer, WebRequestOptions options) {
    HttpResult result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web_request(peer.url("/tqdx.html"), options, &result), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, Outcome::failed);
    return took;
}

TEST(HostileService, AnAnswerTricklingInAByteASecondEndsAtTheOverallLimit) {
    // At one byte a second the stall rule (under 1 byte/s) never fires; twenty bytes in, the
    // peer gives up by itself, so a client without an overall limit would wait that long.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    ScriptedPeer trickle([&](const std::string&) { return ScriptedPeer::Reply{head.substr(0, 20), 1s}; });
    WebRequestOptions options;
    options.method = 1;
    options.body = "name=demo&sjhaoma=13800138000&xmid=1001&jixu=0&MD5=" + kToken;
    options.time_limit = 2s;
    const auto took = time_until_given_up(trickle, options);
    EXPECT_GE(took, 1500ms);  // libcurl may end a few milliseconds before the limit
    EXPECT_LT(took, 10s);
}

// A peer that falls silent (under a byte a second) is left after 30 s, well before the overall
// limit.
TEST(HostileService, APeerThatFallsSilentIsLeftAfterThirtySeconds) {
    ScriptedPeer silent([](const std::string&) { return ScriptedPeer::Reply{"HTTP/1.1 200 OK\r\n", 60s}; });
    WebRequestOptions options;
    options.time_limit = 50s;
    const auto took = time_until_given_up(silent, options);
    EXPECT_GE(took, 29s);
    EXPECT_LT(took, 45s);
}

// An HTTP proxy in front of a plain http service is the only peer the client hears: when what
// comes back is no usable answer (garbage, nothing, a redirect elsewhere), the person is told
// the proxy's name rather than that the service is down.
TEST(HostileProxy, AnUnusableAnswerFromAnHttpProxyNamesTheProxy) {
    const struct {
        const char* what;
        std::string reply;
        Failure failure;
    } cases[] = {
        {"garbage", std::string("\x00\x17\xff garbage\r\n\r\n", 15), Failure::proxy_connect},
        {"nothing", "", Failure::proxy_connect},
        {"a redirect to its own page", redirect("HTTP/1.1 302 Found", "Location: http://portal.invalid/login\r\n"),
         Failure::proxy_refused},
        {"a move elsewhere", redirect("HTTP/1.1 301 Moved Permanently", "Location: http://portal.invalid/\r\n"),
         Failure::proxy_refused},
    };
    const std::string service = "http://127.0.0.1:9/api.html";  // never reached: the proxy answers
    for (const auto& c : cases) {
        ScriptedPeer proxy(c.reply);
        const std::string name = "127.0.0.1:" + std::to_string(proxy.port());
        WebRequestOptions options;
        options.method = 1;
        options.body = "username=demo&password=demo123";
        options.proxy_config =
            ProxyConfig{ProxyConfig::Mode::manual, ProxyConfig::Kind::http, "127.0.0.1", proxy.port(), {}, {}};
        HttpResult result;
        EXPECT_EQ(web_request(service, options, &result), "") << c.what;
        EXPECT_EQ(result.outcome, Outcome::failed) << c.what;
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_EQ(result.proxy, name) << c.what;
        const ServiceAnswer answer{"", result.outcome, result.failure, result.proxy};
        EXPECT_NE(endpoints::shown_answer(answer).gbk().find(name), std::string::npos) << c.what;
        const auto received = proxy.received();
        ASSERT_EQ(received.size(), 1u) << c.what << ": asked once, nothing followed";
        EXPECT_EQ(received[0].rfind("POST " + service + " HTTP/1.1\r\n", 0), 0u) << c.what;
    }
}

// A proxy on 127.0.0.1 that misbehaves in one way, whatever it is asked in whatever protocol:
// it answers the first bytes of each connection with garbage, with nothing at all, with a
// trickle of a byte every half second, or with a header block that never ends.
class MisbehavingProxy {
public:
    enum class Way { garbage, silent, trickle, endless_header };

    explicit MisbehavingProxy(Way way) : way_(way) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~MisbehavingProxy() {
        stopping_ = true;
        thread_.join();
        ::close(fd_);
    }
    MisbehavingProxy(const MisbehavingProxy&) = delete;
    MisbehavingProxy& operator=(const MisbehavingProxy&) = delete;
    int port() const { return port_; }

private:
    // Waits for input on `fd` for at most `ms`; false at the end of the time or on a stop.
    bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        for (int waited = 0; !stopping_ && waited < ms; waited += 20)
            if (::poll(&p, 1, 20) > 0) return true;
        return false;
    }
    // False once the client hung up.
    bool send_all(int conn, std::string_view bytes) {
        return ::send(conn, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool client_gone(int conn) {
        char byte;
        pollfd p{conn, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && ::recv(conn, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    void serve() {
        while (!stopping_) {
            if (!readable(fd_, 1 << 30)) continue;
            const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            char buffer[4096];
            if (readable(conn, 5000) && ::recv(conn, buffer, sizeof buffer, 0) > 0) respond(conn);
            ::close(conn);
        }
    }
    void respond(int conn) {
        switch (way_) {
        case Way::garbage: send_all(conn, std::string_view("\x05\xff\x00garbage\r\n\r\n\x17\x03", 15)); return;
        case Way::silent:
            while (!stopping_ && !client_gone(conn)) readable(conn, 100);
            return;
        case Way::trickle:
            for (const char c : std::string("HTTP/1.1 200 OK\r\nX-Slow: ") + std::string(1000, 'x')) {
                if (!send_all(conn, std::string_view(&c, 1))) return;
                if (readable(conn, 500) && client_gone(conn)) return;
            }
            return;
        case Way::endless_header:
            if (!send_all(conn, "HTTP/1.1 200 OK\r\n")) return;
            while (!stopping_ && send_all(conn, "X-Pad: " + std::string(200, 'p') + "\r\n")) {
            }
            return;
        }
    }

    Way way_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// However a proxy misbehaves, of whatever kind, before an http or an https service, the person
// is told the proxy's name, never only that the service cannot be reached; a silent proxy is
// left within the connect limit (15 s), not after the stall rule's 30 s. Every case runs at
// once, each with a proxy of its own.
TEST(HostileProxy, EveryWayAProxyMisbehavesNamesTheProxy) {
    using Way = MisbehavingProxy::Way;
    using Kind = ProxyConfig::Kind;
    struct Case {
        Kind kind;
        const char* kind_name;
        std::string service;
        Way way;
        const char* way_name;
    };
    std::vector<Case> cases;
    for (const auto& [kind, kind_name] :
         {std::pair{Kind::http, "HTTP"}, std::pair{Kind::https, "HTTPS"}, std::pair{Kind::socks5, "SOCKS5"}})
        for (const char* service : {"http://127.0.0.1:9/api.html", "https://127.0.0.1:9/api.html"})
            for (const auto& [way, way_name] :
                 {std::pair{Way::garbage, "garbage"}, std::pair{Way::silent, "silent"},
                  std::pair{Way::trickle, "trickle"}, std::pair{Way::endless_header, "endless header"}})
                cases.push_back({kind, kind_name, service, way, way_name});

    struct Seen {
        HttpResult result;
        std::string shown;
        std::chrono::steady_clock::duration took{};
    };
    std::vector<Seen> seen(cases.size());
    std::vector<std::unique_ptr<MisbehavingProxy>> proxies;
    for (const Case& c : cases) proxies.push_back(std::make_unique<MisbehavingProxy>(c.way));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        runs.emplace_back([&, i] {
            WebRequestOptions options;
            options.method = 1;
            options.body = "username=demo&password=demo123";
            // Long enough that the stall rule (30 s) would end a silent exchange first; a
            // trickle is cut by the overall limit, which it would otherwise reach at 120 s.
            options.time_limit = cases[i].way == Way::silent ? 40s : 4s;
            options.proxy_config =
                ProxyConfig{ProxyConfig::Mode::manual, cases[i].kind, "127.0.0.1", proxies[i]->port(), {}, {}};
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(web_request(cases[i].service, options, &seen[i].result), "");
            seen[i].took = std::chrono::steady_clock::now() - start;
            const ServiceAnswer answer{"", seen[i].result.outcome, seen[i].result.failure, seen[i].result.proxy};
            seen[i].shown = endpoints::shown_answer(answer).gbk();
        });
    }
    for (std::thread& run : runs) run.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.kind_name) + " proxy, " + c.way_name + ", before " + c.service.substr(0, 5));
        const std::string name = "127.0.0.1:" + std::to_string(proxies[i]->port());
        EXPECT_EQ(seen[i].result.outcome, Outcome::failed);
        EXPECT_NE(seen[i].result.failure, Failure::connect);
        EXPECT_EQ(seen[i].result.proxy, name);
        EXPECT_NE(seen[i].shown.find(name), std::string::npos) << gbk_to_utf8(seen[i].shown);
        if (c.way == Way::silent) {
            EXPECT_LT(seen[i].took, 25s) << "left within the connect limit";
        }
    }
}

// Every HTTPS exchange verifies the peer's chain and its name. A company's own authority is
// trusted when quorvel.conf names its file; a certificate it issued to another name, or one
// nobody issued, is refused before a byte of the request is sent.
class TrustedAuthority : public test::TempFolderTest {
protected:
    void TearDown() override {
        set_extra_ca_file("");
        TempFolderTest::TearDown();
    }
};

TEST_F(TrustedAuthority, OnlyACertificateForTheNameFromATrustedAuthorityIsTaken) {
    test::TestAuthority authority((dir_ / "company-ca.pem").string());
    test::TestAuthority stranger((dir_ / "stranger-ca.pem").string());
    EXPECT_EQ(read_base_config("ca_file=" + authority.pem_path() + "\n", {}).ca_file, authority.pem_path());
    EXPECT_EQ(read_base_config("ca_file=relative.pem\n", {}).ca_file, "") << "an absolute path only";
    struct Case {
        const char* name;
        const test::TestAuthority* issuer;  // null: self-signed
        const char* san;
        std::string trusted_file;
        bool taken;
    } cases[] = {
        {"issued for 127.0.0.1 by the trusted authority", &authority, "IP:127.0.0.1", authority.pem_path(), true},
        {"the same without the setting", &authority, "IP:127.0.0.1", "", false},
        {"issued to another name", &authority, "DNS:other.example", authority.pem_path(), false},
        {"issued by an authority nobody trusts", &stranger, "IP:127.0.0.1", authority.pem_path(), false},
        {"self-signed", nullptr, "IP:127.0.0.1", authority.pem_path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TlsPeer peer(c.issuer, c.san);
        ASSERT_TRUE(peer.running());
        set_extra_ca_file(c.trusted_file);
        WebRequestOptions options;
        options.method = 1;
        options.body = "username=demo&password=demo123";
        HttpResult result;
        const std::string body = web_request(peer.origin() + "/api.html", options, &result);
        EXPECT_EQ(peer.hellos(), 1);
        if (c.taken) {
            EXPECT_EQ(body, "0123456789abcdef0123456789abcdef");
            EXPECT_NE(peer.received().find("password=demo123"), std::string::npos);
        } else {
            EXPECT_EQ(body, "");
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(peer.received(), "") << "nothing is sent to a peer that was not verified";
        }
    }
}

}  // namespace
}  // namespace quorvel
