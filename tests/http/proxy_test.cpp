// The proxy of every exchange: how a choice becomes libcurl's address, how the system's proxy is
// read from the environment, and real exchanges into quorvel-sim through tinyproxy and
// microsocks started on 127.0.0.1, with and without credentials, a dead proxy and wrong ones.
#include "http/proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>

#include "client/acquisition.h"
#include "client/code_poll.h"
#include "client/update_check.h"
#include "http/endpoints.h"
#include "support/base_address_guard.h"
#include "support/proxy_process.h"
#include "support/sim_process.h"
#include "text/charset.h"

namespace quorvel {
namespace {

using test::MicroSocks;
using test::SimProcess;
using test::TinyProxy;
using Kind = ProxyConfig::Kind;
using Mode = ProxyConfig::Mode;

// Builds a choice made by hand. The user and password default to empty, and the tables below count
// that as no credentials given, so a row that needs them must pass both.
ProxyConfig manual(Kind kind, std::string host, int port, std::string user = {}, std::string password = {}) {
    ProxyConfig c;
    c.mode = Mode::manual;
    c.kind = kind;
    c.host = std::move(host);
    c.port = port;
    c.user = std::move(user);
    c.password = std::move(password);
    return c;
}

// Reads the port from the proxy object at the time of the call, so a test has to check that the
// proxy is running before it builds a config from it.
ProxyConfig manual(Kind kind, const test::ProxyProcess& proxy, std::string user = {}, std::string password = {}) {
    return manual(kind, "127.0.0.1", proxy.port(), std::move(user), std::move(password));
}

// ---- the route of a request -----------------------------------------------------------------

TEST(ProxyRoute, AProxyGivenByHandBecomesLibcurlsAddress) {
    struct Case {
        const char* what;
        ProxyConfig config;
        std::string url;
        std::string name;
        bool usable;
        bool credentials;
        bool http_proxy;
    } cases[] = {
        {"none", ProxyConfig{}, "", "", true, false, false},
        {"http", manual(Kind::http, "proxy.example", 3128), "http://proxy.example:3128", "proxy.example:3128", true,
         false, true},
        {"https: TLS to the proxy", manual(Kind::https, "proxy.example", 443), "https://proxy.example:443",
         "proxy.example:443", true, false, true},
        {"socks5: the proxy resolves names", manual(Kind::socks5, "10.0.0.1", 1080), "socks5h://10.0.0.1:1080",
         "10.0.0.1:1080", true, false, false},
        {"blanks around the host", manual(Kind::http, "  p.example ", 80), "http://p.example:80", "p.example:80", true,
         false, true},
        {"an IPv6 address gets its brackets", manual(Kind::http, "::1", 3128), "http://[::1]:3128", "::1:3128", true,
         false, true},
        {"with credentials", manual(Kind::socks5, "p", 1080, "u", "pw"), "socks5h://p:1080", "p:1080", true, true,
         false},
        {"no host: never direct", manual(Kind::http, "", 3128), "", "", false, false, false},
        {"no port: never direct", manual(Kind::http, "p", 0), "", "", false, false, false},
        {"a host that would change the address", manual(Kind::http, "u@evil/x", 80), "", "u@evil/x:80", false, false,
         false},
        {"a host that would carry a user name", manual(Kind::http, "u@evil", 80), "", "u@evil:80", false, false, false},
    };
    for (const auto& c : cases) {
        const ProxyRoute route = proxy_route(c.config, "http://127.0.0.1:1/api.html",
                                             [](const char*) { return static_cast<const char*>(nullptr); });
        EXPECT_EQ(route.url, c.url) << c.what;
        EXPECT_EQ(route.name, c.name) << c.what;
        EXPECT_EQ(route.usable, c.usable) << c.what;
        EXPECT_EQ(route.direct(), c.usable && c.url.empty()) << c.what;
        EXPECT_EQ(route.credentials, c.credentials) << c.what;
        EXPECT_EQ(route.http_proxy, c.http_proxy) << c.what;
    }
    const ProxyRoute gbk = proxy_route(manual(Kind::http, "p", 1, "用户"_gbk, "密码"_gbk), "http://a/");
    EXPECT_EQ(gbk.user, "用户") << "credentials go to the proxy as UTF-8";
    EXPECT_EQ(gbk.password, "密码");
}

TEST(ProxyRoute, TheSystemsProxyIsReadAsLibcurlReadsIt) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        Env env;
        const char* address;
        std::string url;  // empty: direct
        std::string name;
        // Defaults to false so that rows can leave it out; just the address with "u:s3cret@" in it
        // sets it.
        bool credentials = false;
    } cases[] = {
        {"nothing set", {}, "http://svc/", "", ""},
        {"http_proxy for http", {{"http_proxy", "http://p:3128"}}, "http://svc/", "http://p:3128", "p:3128"},
        {"upper-case HTTP_PROXY is not taken for http", {{"HTTP_PROXY", "http://p:3128"}}, "http://svc/", "", ""},
        {"http_proxy is not for https", {{"http_proxy", "http://p:3128"}}, "https://svc/", "", ""},
        {"https_proxy for https", {{"https_proxy", "http://p:3128"}}, "https://svc/", "http://p:3128", "p:3128"},
        {"HTTPS_PROXY for https", {{"HTTPS_PROXY", "http://q:8080"}}, "https://svc/", "http://q:8080", "q:8080"},
        {"all_proxy for the rest", {{"all_proxy", "socks5h://s:1080"}}, "http://svc/", "socks5h://s:1080", "s:1080"},
        {"ALL_PROXY too", {{"ALL_PROXY", "socks5://s:9050"}}, "https://svc/", "socks5://s:9050", "s:9050"},
        {"the scheme's own variable first",
         {{"http_proxy", "http://p:1"}, {"all_proxy", "http://a:2"}},
         "http://svc/",
         "http://p:1",
         "p:1"},
        {"set to nothing: no proxy", {{"http_proxy", ""}, {"all_proxy", "http://a:2"}}, "http://svc/", "", ""},
        {"no_proxy names the host", {{"http_proxy", "http://p:1"}, {"no_proxy", "svc"}}, "http://svc/", "", ""},
        {"NO_PROXY names its domain",
         {{"http_proxy", "http://p:1"}, {"NO_PROXY", ".example"}},
         "http://svc.example/",
         "",
         ""},
        {"no_proxy names another host",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "other"}},
         "http://svc/",
         "http://p:1",
         "p:1"},
        {"credentials in the address, left out of the name",
         {{"http_proxy", "http://u:s3cret@p:3128"}},
         "http://svc/",
         "http://u:s3cret@p:3128",
         "p:3128",
         true},
        {"no scheme, no port: http on 1080", {{"http_proxy", "p"}}, "http://svc/", "p", "p:1080"},
        {"an https proxy without port: 443", {{"https_proxy", "https://p"}}, "https://svc/", "https://p", "p:443"},
    };
    for (const auto& c : cases) {
        ProxyConfig system;
        system.mode = Mode::system;
        // Stands in for getenv, with nullptr for an unset name. The pointer it returns refers to a
        // string inside the row's map, which outlives the call to proxy_route.
        const auto env = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const ProxyRoute route = proxy_route(system, c.address, env);
        EXPECT_EQ(route.url, c.url) << c.what;
        EXPECT_EQ(route.name, c.name) << c.what;
        EXPECT_EQ(route.credentials, c.credentials) << c.what;
        // Going direct because nothing is set, or because no_proxy exempts the host, is a valid
        // route. It must not be confused with the unusable one a manual choice without host or
        // port gives.
        EXPECT_TRUE(route.usable) << c.what;
        // The environment counts only when the system's proxy was chosen.
        EXPECT_TRUE(proxy_route(ProxyConfig{}, c.address, env).direct()) << c.what;
    }
}

TEST(NoProxy, NamesAndAddressesAsLibcurlMatchesThem) {
    struct Case {
        const char* list;
        const char* host;
        bool exempt;
    } cases[] = {
        {"*", "anything.example", true},
        {"", "svc", false},
        {"svc", "svc", true},
        {"SVC", "svc", true},
        {"svc", "a.svc", true},
        {".svc", "a.svc", true},
        {"svc", "asvc", false},
        {"a.svc", "svc", false},
        {"one, two three,svc", "svc", true},
        {"svc.", "svc", true},
        {"svc", "svc.", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.0/8", "127.1.2.3", true},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"10.0.0.0/8", "10.255.255.255", true},
        {"10.0.0.0/8", "11.0.0.1", false},  // differs in the last bit of the network
        {"localhost", "127.0.0.1", false},  // an address matches only addresses
        {"::1", "[::1]", true},
        {"fd00::/8", "fd12::1", true},
        {"fd00::/8", "fe80::1", false},
        {"127.0.0.1/40", "127.0.0.1", false},  // no such network
    };
    for (const auto& c : cases) EXPECT_EQ(no_proxy_matches(c.list, c.host), c.exempt) << c.list << " / " << c.host;
}

// ---- what the person is told ----------------------------------------------------------------

TEST(ProxyFailure, TheMessageSaysWhatWentWrongAndNamesTheProxy) {
    struct Case {
        Outcome outcome;
        Failure failure;
        std::string proxy;
        std::string text;
        const char* shown;
    } cases[] = {
        {Outcome::done, Failure::none, "", "拉黑成功"_gbk, "拉黑成功"},
        {Outcome::done, Failure::none, "127.0.0.1:3128", "", "无法连接服务器，请检查网络后重试"},
        {Outcome::failed, Failure::connect, "", "", "无法连接服务器，请检查网络后重试"},
        {Outcome::failed, Failure::proxy_connect, "127.0.0.1:3128", "",
         "无法连接代理服务器 127.0.0.1:3128，请检查代理设置"},
        {Outcome::failed, Failure::proxy_connect, "", "", "代理服务器的地址或端口没有设置，请检查代理设置"},
        {Outcome::failed, Failure::proxy_refused, "p:1080", "",
         "代理服务器 p:1080 无法连接到服务器，请检查网络或代理设置"},
        {Outcome::failed, Failure::proxy_auth_missing, "p:3128", "",
         "代理服务器 p:3128 要求用户名和密码，请检查代理设置"},
        {Outcome::failed, Failure::proxy_auth_rejected, "p:3128", "",
         "代理服务器 p:3128 拒绝了用户名或密码，请检查代理设置"},
        {Outcome::failed, Failure::proxy_or_service, "p:3128", "",
         "代理服务器 p:3128 或其后的服务没有正常应答，请检查代理设置或稍后再试"},
    };
    for (const auto& c : cases) {
        ServiceAnswer answer{c.text, c.outcome, c.failure, c.proxy};
        EXPECT_EQ(gbk_to_utf8(endpoints::shown_answer(answer).gbk()), c.shown);
    }
}

// ---- real proxies ---------------------------------------------------------------------------

// Sets an environment variable for one test and puts it back afterwards.
class EnvGuard {
public:
    // Copies the old value at once, since the pointer from getenv may stop being valid after a
    // later setenv. The name is kept as a bare pointer and has to outlive the guard, which string
    // literals do.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) old_ = value;
    }
    // Tells a variable that was unset from one that was empty. Putting back "" where nothing was
    // set would change behaviour, because an empty proxy variable means no proxy and hides
    // all_proxy.
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // May be called repeatedly: the destructor goes back to the value seen at construction, not to
    // the one before the last call.
    void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }

private:
    const char* name_;
    // Holds no value if the variable was not set when the guard was made.
    std::optional<std::string> old_;
};

class ThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.running());
        set_base_addresses(sim_.base_url(), sim_.base_url());
    }
    // A default config means no proxy. It runs after a failed assertion in the body too, so a dead
    // proxy set by one test does not spoil the next.
    void TearDown() override { set_proxy_config({}); }

    // The address the client asks a forwarding proxy for, e.g. "POST http://127.0.0.1:4000/api.html".
    std::string forwarded(const std::string& method, const std::string& path) const {
        // A forwarding proxy is sent the full address in the request line, not just the path.
        // Finding this line in its log therefore shows that the client spoke to it as a proxy.
        return method + " " + sim_.base_url() + path + " HTTP/1.1";
    }
    // Logins the stand-in has answered, right or wrong.
    std::size_t logins() { return sim_.settled_count("POST /api.html"); }
    // Requests for `path` that reached the stand-in with tinyproxy's Via header: through it.
    std::size_t arrived_via_tinyproxy(const std::string& path) {
        // Called for its effect alone, before count_log reads the log; the returned value is
        // dropped.
        sim_.settled_log();
        return sim_.count_log("arrived " + path + " via 1.1 " + TinyProxy::kViaName);
    }

    test::BaseAddressGuard addresses_;
    SimProcess sim_{{"--log-arrivals"}};
};

// A macro because ASSERT_TRUE returns from the function it stands in: inside a helper it would
// leave the helper and the test would carry on without a proxy. The argument is expanded twice, so
// pass a plain variable.
#define ASSERT_STARTED(proxy) ASSERT_TRUE((proxy).running()) << (proxy).problem()

TEST_F(ThroughProxy, AnHttpProxyCarriesEveryKindOfExchangeAndBothLogsAgree) {
    TinyProxy proxy;
    ASSERT_STARTED(proxy);
    set_proxy_config(manual(Kind::http, proxy));

    const ServiceAnswer login = endpoints::login("demo", "demo123");
    ASSERT_TRUE(login.reached());
    // Fatal, because the 32 characters are the token for the following calls and are also part of
    // the balance line expected in the proxy's log.
    ASSERT_EQ(login.text.size(), 32u) << login.text;
    EXPECT_EQ(login.proxy, proxy.address());
    const Credentials me{"demo", login.text};
    // The answer's text is searched as the GBK bytes it arrived in, so the needle has to be a GBK
    // literal as well.
    EXPECT_NE(endpoints::load_catalogue(endpoints::catalogue_body(me)).text.find("\"project\": \"抖音\""_gbk),
              std::string::npos);
    EXPECT_EQ(endpoints::balance(me).text, "12.5");
    EXPECT_EQ(endpoints::fetch_update_file().text, "3.9|" + sim_.base_url() + "/download") << "the update check too";

    // Each request the stand-in answered, the proxy handed on: one for one, in the same form,
    // and the stand-in saw it come with the proxy's Via header.
    const struct {
        std::string proxy_line;
        std::string sim_line;
        std::string path;
    } seen[] = {
        {forwarded("POST", "/api.html"), "POST /api.html username=demo", "/api.html"},
        {forwarded("POST", "/tqxm.html"), "POST /tqxm.html name=demo qbxm=scxm", "/tqxm.html"},
        {"GET " + sim_.base_url() + "/jf.html?yh=demo&md5=" + me.token + " HTTP/1.1", "GET /jf.html yh=demo",
         "/jf.html"},
        {forwarded("GET", "/kh.txt"), "GET /kh.txt", "/kh.txt"},
    };
    for (const auto& s : seen) {
        // Waits before counting: the proxy is a separate process and may write its log after the
        // client already has the answer.
        EXPECT_TRUE(proxy.wait_for_log(s.proxy_line)) << s.proxy_line << "\n" << proxy.log_text();
        EXPECT_EQ(proxy.requests(s.proxy_line.substr(0, s.proxy_line.find(' ', 5))), 1u) << s.proxy_line;
        EXPECT_EQ(sim_.settled_count(s.sim_line), 1u) << s.sim_line;
        EXPECT_EQ(arrived_via_tinyproxy(s.path), 1u) << s.path;
    }
    // The loop checks that the expected requests came once; this total rules out a fifth one that
    // no row names.
    EXPECT_EQ(proxy.count_log("Request (file descriptor"), 4u) << proxy.log_text();
}

TEST_F(ThroughProxy, AnHttpProxyThatAsksForCredentials) {
    TinyProxy proxy("alice", "s3cret");
    ASSERT_STARTED(proxy);
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        Failure failure;  // none: logged in
        // A fragment of the expected message. It is null for the accepted login and is used only
        // in the failure branch, as adding a null pointer to a string is undefined behaviour.
        const char* shown;
    } cases[] = {
        {"none given", "", "", Failure::proxy_auth_missing, "要求用户名和密码"},
        {"a wrong password", "alice", "wrong", Failure::proxy_auth_rejected, "拒绝了用户名或密码"},
        {"an unknown user", "bob", "s3cret", Failure::proxy_auth_rejected, "拒绝了用户名或密码"},
        {"the right ones", "alice", "s3cret", Failure::none, nullptr},
    };
    // How many logins ought to have reached the service so far: 0 after each of the first three
    // cases, 1 after the last.
    std::size_t answered = 0;
    for (const auto& c : cases) {
        set_proxy_config(manual(Kind::http, proxy, c.user, c.password));
        const ServiceAnswer answer = endpoints::login("demo", "demo123");
        EXPECT_EQ(answer.failure, c.failure) << c.what;
        if (c.failure == Failure::none) {
            EXPECT_EQ(answer.text.size(), 32u) << c.what;
            ++answered;
        } else {
            EXPECT_EQ(answer.outcome, Outcome::failed) << c.what;
            EXPECT_EQ(answer.text, "") << c.what << ": the proxy's page is no answer of the service";
            EXPECT_EQ(gbk_to_utf8(endpoints::shown_answer(answer).gbk()),
                      "代理服务器 " + proxy.address() + " " + c.shown + "，请检查代理设置")
                << c.what;
        }
        EXPECT_EQ(logins(), answered) << c.what << ": only a request the proxy let through reaches the service";
        EXPECT_EQ(arrived_via_tinyproxy("/api.html"), answered) << c.what;
    }
    // The proxy logs requests it refuses as well, so all four are expected here although one got
    // through.
    EXPECT_TRUE(proxy.wait_for_log(forwarded("POST", "/api.html"), std::size(cases)));
}

TEST_F(ThroughProxy, AnHttpsServiceIsReachedThroughTheProxysTunnel) {
    // The proxy is asked for a tunnel (CONNECT) before anything of the exchange is sent: without
    // credentials it refuses; with them it opens one, and only then does TLS with the plain
    // stand-in fail. Through the tunnel the client cannot tell the proxy from the service, so
    // it names both.
    TinyProxy proxy("alice", "s3cret");
    ASSERT_STARTED(proxy);
    const std::string tls_base = "https://127.0.0.1:" + std::to_string(sim_.port());
    set_base_addresses(sim_.base_url(), tls_base);

    set_proxy_config(manual(Kind::http, proxy));
    ServiceAnswer answer = endpoints::fetch_update_file();
    EXPECT_EQ(answer.failure, Failure::proxy_auth_missing);
    // tinyproxy refuses wrong credentials with 401 rather than 407: still the credentials' fault.
    set_proxy_config(manual(Kind::http, proxy, "alice", "wrong"));
    EXPECT_EQ(endpoints::fetch_update_file().failure, Failure::proxy_auth_rejected);

    set_proxy_config(manual(Kind::http, proxy, "alice", "s3cret"));
    answer = endpoints::fetch_update_file();
    EXPECT_EQ(answer.outcome, Outcome::failed);
    EXPECT_EQ(answer.failure, Failure::proxy_or_service);
    EXPECT_TRUE(proxy.wait_for_log("): CONNECT 127.0.0.1:" + std::to_string(sim_.port()), 3)) << proxy.log_text();
}

TEST_F(ThroughProxy, ASocks5ProxyResolvesTheServicesNameItself) {
    MicroSocks proxy;
    ASSERT_STARTED(proxy);
    set_proxy_config(manual(Kind::socks5, proxy));
    // A name, not an address: the proxy's log shows the name it was given.
    const std::string by_name = "http://localhost:" + std::to_string(sim_.port());
    // From here on the client knows the service only by name. Had it looked the name up itself,
    // the proxy's log would show an address and the wait below would fail.
    set_base_addresses(by_name, by_name);

    const ServiceAnswer login = endpoints::login("demo", "demo123");
    ASSERT_EQ(login.text.size(), 32u) << login.text;
    EXPECT_EQ(login.proxy, proxy.address());
    EXPECT_EQ(endpoints::fetch_update_file().text, "3.9|" + sim_.base_url() + "/download");

    const std::string connected = "connected to localhost:" + std::to_string(sim_.port());
    EXPECT_TRUE(proxy.wait_for_log(connected, 2)) << proxy.log_text();
    // Counted after the wait for both connections. Equal totals mean that neither exchange needed
    // a second connection nor went to another host.
    EXPECT_EQ(proxy.count_log("connected to"), 2u) << proxy.log_text();
    EXPECT_EQ(sim_.settled_count("POST /api.html username=demo"), 1u);
    EXPECT_EQ(sim_.settled_count("GET /kh.txt"), 1u);
}

// SOCKS5 settles credentials in its own handshake, before any HTTP is sent, yet the failures have
// to come out the same as with an HTTP proxy.
TEST_F(ThroughProxy, ASocks5ProxyThatAsksForCredentials) {
    MicroSocks proxy("bob", "pw");
    ASSERT_STARTED(proxy);
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        Failure failure;
    } cases[] = {
        {"none given", "", "", Failure::proxy_auth_missing},
        {"a wrong password", "bob", "nope", Failure::proxy_auth_rejected},
        {"the right ones", "bob", "pw", Failure::none},
    };
    std::size_t answered = 0;
    for (const auto& c : cases) {
        set_proxy_config(manual(Kind::socks5, proxy, c.user, c.password));
        const ServiceAnswer answer = endpoints::login("demo", "demo123");
        EXPECT_EQ(answer.failure, c.failure) << c.what;
        if (c.failure == Failure::none) ++answered;
        EXPECT_EQ(answer.reached(), c.failure == Failure::none) << c.what;
        EXPECT_EQ(logins(), answered) << c.what;
    }
    EXPECT_TRUE(proxy.wait_for_log("connected to 127.0.0.1:" + std::to_string(sim_.port()))) << proxy.log_text();
    // The refused cases never get as far as a connection to the service, so of three attempts one
    // is logged.
    EXPECT_EQ(proxy.count_log("connected to"), 1u) << proxy.log_text();
}

TEST_F(ThroughProxy, ADeadProxyIsNamedAndNothingGoesDirect) {
    const test::ClosedPort closed;
    const int dead = closed.port();
    ASSERT_GT(dead, 0);
    const std::string name = "127.0.0.1:" + std::to_string(dead);
    for (Kind kind : {Kind::http, Kind::https, Kind::socks5}) {
        set_proxy_config(manual(kind, "127.0.0.1", dead, "u", "p"));
        const ServiceAnswer answer = endpoints::login("demo", "demo123");
        EXPECT_EQ(answer.outcome, Outcome::failed) << static_cast<int>(kind);
        EXPECT_EQ(answer.failure, Failure::proxy_connect) << static_cast<int>(kind);
        EXPECT_EQ(gbk_to_utf8(endpoints::shown_answer(answer).gbk()),
                  "无法连接代理服务器 " + name + "，请检查代理设置");
    }
    // A manual choice without a port fails the same way rather than going direct.
    set_proxy_config(manual(Kind::http, "127.0.0.1", 0));
    EXPECT_EQ(endpoints::login("demo", "demo123").failure, Failure::proxy_connect);
    EXPECT_EQ(logins(), 0u);

    // The update check says the same.
    set_proxy_config(manual(Kind::socks5, "127.0.0.1", dead));
    EXPECT_EQ(gbk_to_utf8(check_update("3.9").message.gbk()),
              "检测更新失败: 无法连接代理服务器 " + name + "，请检查代理设置");
}

TEST_F(ThroughProxy, ANumberOrACodeAskedThroughAFailingProxySaysWhyInsteadOfAskingAgain) {
    // Logged in and a number rented directly; then the proxy fails.
    const Credentials me{"demo", endpoints::login("demo", "demo123").text};
    ASSERT_EQ(me.token.size(), 32u);
    const std::string body = endpoints::number_body(me, "全国"_gbk, "全部号"_gbk, "1001", false);
    const std::string number = endpoints::request_number(body).text;
    ASSERT_EQ(number.size(), 11u) << gbk_to_utf8(number);

    const test::ClosedPort closed;
    const int dead = closed.port();
    set_proxy_config(manual(Kind::socks5, "127.0.0.1", dead));
    const std::string told = "无法连接代理服务器 127.0.0.1:" + std::to_string(dead) + "，请检查代理设置";

    // 获取号码: one request, then the message and the end of the run, not the busy service's retries.
    Acquisition acquisition([] { return AcquisitionView{true, "1001", false, false, "全国"_gbk, "全部号"_gbk}; },
                            [me] { return me; });
    std::vector<AcquisitionStep> steps = acquisition.start("1");
    const auto request = std::find_if(steps.begin(), steps.end(),
                                      [](const auto& s) { return s.kind == AcquisitionStep::Kind::request; });
    ASSERT_NE(request, steps.end());
    steps = acquisition.on_answer(request->request_id,
                                  endpoints::text_or_proxy_failure(endpoints::request_number(request->body)));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, AcquisitionStep::Kind::message);
    EXPECT_EQ(gbk_to_utf8(steps[0].text.gbk()), told);
    EXPECT_EQ(steps[1].kind, AcquisitionStep::Kind::finished);
    EXPECT_FALSE(acquisition.running());

    // The code poll tells the proxy's failure in the row's note, which the 状态 column's
    // tooltip shows, and the row stays pending; once the proxy is gone the service's own
    // answer comes and the note goes.
    NumberList rows;
    const RowId row = rows.append({number, "1001", "全国"_gbk, "全部号"_gbk});
    auto single_pass = [&] {
        CodePoller::Options o;
        o.read_setting = [](const std::string&) { return std::string(); };  // not automatic: one pass
        o.query = service_code_query([me] { return me; });
        CodePoller poller(rows, o);
        ASSERT_TRUE(poller.toggle());
        ASSERT_TRUE(poller.wait_until_ended(std::chrono::seconds(10)));
    };
    single_pass();
    EXPECT_EQ(gbk_to_utf8(rows.find(row)->note.gbk()), told);
    EXPECT_EQ(rows.find(row)->cells[kCodeColumn], "");
    EXPECT_EQ(rows.find(row)->cells[kStateColumn], "获取失败"_gbk);
    EXPECT_TRUE(is_pending(rows.find(row)->cells[kStateColumn]));

    set_proxy_config({});
    single_pass();
    EXPECT_TRUE(rows.find(row)->note.empty()) << gbk_to_utf8(rows.find(row)->note.gbk());
    EXPECT_FALSE(rows.find(row)->cells[kCodeColumn].empty()) << "the service's own answer";
    EXPECT_EQ(sim_.settled_count("POST /tqdx.html"), 1u) << "only the direct ask reached the service";
    EXPECT_EQ(sim_.settled_count("POST /tq.html"), 1u) << "the number rented before the proxy failed";
}

// The connection to the port succeeds here, unlike with a dead proxy; it is the handshake that
// fails. Both must give the same failure, as either way there is no usable proxy.
TEST_F(ThroughProxy, AProxyOfAnotherKindIsNamedAsUnreachable) {
    // An HTTPS proxy's TLS handshake, sent to a SOCKS5 proxy, which hangs up at once.
    MicroSocks socks;
    ASSERT_STARTED(socks);
    set_proxy_config(manual(Kind::https, socks));
    const ServiceAnswer answer = endpoints::login("demo", "demo123");
    EXPECT_EQ(answer.failure, Failure::proxy_connect);
    EXPECT_EQ(answer.proxy, socks.address());
    EXPECT_EQ(logins(), 0u);
}

TEST_F(ThroughProxy, AServiceTheSocks5ProxyCannotReachIsToldApart) {
    MicroSocks proxy;
    ASSERT_STARTED(proxy);
    set_proxy_config(manual(Kind::socks5, proxy));
    const test::ClosedPort closed;
    const std::string down = "http://127.0.0.1:" + std::to_string(closed.port());
    set_base_addresses(down, down);
    const ServiceAnswer answer = endpoints::login("demo", "demo123");
    EXPECT_EQ(answer.failure, Failure::proxy_refused);
    EXPECT_EQ(gbk_to_utf8(endpoints::shown_answer(answer).gbk()),
              "代理服务器 " + proxy.address() + " 无法连接到服务器，请检查网络或代理设置");
}

TEST_F(ThroughProxy, TheSystemsProxyComesFromTheEnvironmentOnlyWhenChosen) {
    TinyProxy proxy;
    ASSERT_STARTED(proxy);
    EnvGuard http_proxy("http_proxy"), no_proxy("no_proxy"), upper_no_proxy("NO_PROXY");
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    http_proxy.set("http://" + proxy.address());

    // The system's proxy: through tinyproxy.
    ProxyConfig system;
    system.mode = Mode::system;
    set_proxy_config(system);
    ServiceAnswer answer = endpoints::login("demo", "demo123");
    EXPECT_EQ(answer.text.size(), 32u);
    EXPECT_EQ(answer.proxy, proxy.address());
    EXPECT_TRUE(proxy.wait_for_log(forwarded("POST", "/api.html")));

    // No proxy chosen: the variable is ignored.
    set_proxy_config({});
    answer = endpoints::login("demo", "demo123");
    EXPECT_EQ(answer.text.size(), 32u);
    EXPECT_EQ(answer.proxy, "");

    // The system's proxy, but no_proxy names the service: direct.
    no_proxy.set("127.0.0.1");
    // Needed again because the step before had replaced this choice with no proxy.
    set_proxy_config(system);
    answer = endpoints::login("demo", "demo123");
    EXPECT_EQ(answer.text.size(), 32u);
    EXPECT_EQ(answer.proxy, "");

    // A proxy given by hand is used whatever no_proxy says.
    TinyProxy other;
    ASSERT_STARTED(other);
    set_proxy_config(manual(Kind::http, other));
    EXPECT_EQ(endpoints::login("demo", "demo123").proxy, other.address());
    EXPECT_TRUE(other.wait_for_log(forwarded("POST", "/api.html")));

    EXPECT_EQ(logins(), 4u);
    // The login through `other` must not show up here, nor the two direct ones.
    EXPECT_EQ(proxy.requests("POST "), 1u) << proxy.log_text();
    // Counts both tinyproxy instances together, since they add the same Via name: one login
    // through `proxy` and one through `other`, out of four.
    EXPECT_EQ(arrived_via_tinyproxy("/api.html"), 2u) << "the two through a proxy, the others direct";
}

TEST_F(ThroughProxy, ACallersOwnProxyCarriesPlainHttpWhateverIsInForce) {
    TinyProxy proxy;
    ASSERT_STARTED(proxy);
    const test::ClosedPort closed;
    set_proxy_config(manual(Kind::socks5, "127.0.0.1", closed.port()));
    WebRequestOptions options;
    options.proxy = proxy.address();
    HttpResult result;
    EXPECT_EQ(web_request(sim_.base_url() + "/kh.txt", options, &result), "3.9|" + sim_.base_url() + "/download");
    EXPECT_EQ(result.proxy, proxy.address());
    EXPECT_TRUE(proxy.wait_for_log(forwarded("GET", "/kh.txt")));

    // Given empty: no proxy at all, not the one in force.
    WebRequestOptions none;
    none.proxy = "";
    EXPECT_EQ(web_request(sim_.base_url() + "/kh.txt", none, &result), "3.9|" + sim_.base_url() + "/download");
    EXPECT_EQ(result.proxy, "");
}

}  // namespace
}  // namespace quorvel
