// The service's exchanges: every form body and query byte for byte, the base-address file,
// and every exchange through web_request into quorvel-sim, which decodes what was typed.
#include "http/endpoints.h"
#include "http/base_addresses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/base_address_guard.h"
#include "support/sim_process.h"
#include "text/charset.h"

using namespace quorvel;
using quorvel::test::SimProcess;

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kUtf8All = "&diqu=%E5%85%A8%E5%9B%BD&fuwushan=%E5%85%A8%E9%83%A8%E5%8F%B7";

// Restores the base addresses a test changed.
using test::BaseAddressGuard;

}  // namespace

TEST(Endpoints, FormBodiesByteForByte) {
    const Credentials demo{"demo", kToken};
    // A GBK user name and a token that are not letters and digits: their GBK bytes, encoded.
    const Credentials chinese{"张三"_gbk, "a+b/c"};
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"login", endpoints::login_body("demo", "demo123"), "username=demo&password=demo123&submit=%B5%C7%C2%BC"},
        {"login, GBK name and a password with & = + % and a blank", endpoints::login_body("张三"_gbk, "a&b=c+d%e f"),
         "username=%D5%C5%C8%FD&password=a%26b%3Dc%2Bd%25e%20f&submit=%B5%C7%C2%BC"},
        {"login, empty fields", endpoints::login_body("", ""), "username=&password=&submit=%B5%C7%C2%BC"},
        {"login, '-', '.' kept, '_' and '~' encoded", endpoints::login_body("a-b.c_d~", "x"),
         "username=a-b.c%5Fd%7E&password=x&submit=%B5%C7%C2%BC"},
        {"catalogue", endpoints::catalogue_body(demo), "name=demo&qbxm=scxm&MD5=" + kToken},
        {"catalogue, encoded name and token", endpoints::catalogue_body(chinese),
         "name=%D5%C5%C8%FD&qbxm=scxm&MD5=a%2Bb%2Fc"},
        {"search, keyword as UTF-8", endpoints::search_body(demo, "发短信"_gbk),
         "name=demo&qbxm=ssxm&ssm=%E5%8F%91%E7%9F%AD%E4%BF%A1&MD5=" + kToken},
        {"search, ASCII keyword", endpoints::search_body(demo, "QQ a"), "name=demo&qbxm=ssxm&ssm=QQ%20a&MD5=" + kToken},
        {"number, defaults", endpoints::number_body(demo, "全国"_gbk, "全部号"_gbk, "1001", false),
         "name=demo" + kUtf8All + "&quhaoxm=1001&MD5=" + kToken},
        {"number, send-SMS project", endpoints::number_body(demo, "全国"_gbk, "全部号"_gbk, "2001", true),
         "name=demo" + kUtf8All + "&quhaoxm=2001&fy=1&MD5=" + kToken},
        {"number, region and operator", endpoints::number_body(chinese, "上海"_gbk, "移动号"_gbk, "1003", false),
         "name=%D5%C5%C8%FD&diqu=%E4%B8%8A%E6%B5%B7&fuwushan=%E7%A7%BB%E5%8A%A8%E5%8F%B7&quhaoxm=1003&MD5=a%2Bb%2Fc"},
        {"code", endpoints::code_body(demo, "13800138000", "1001"),
         "name=demo&sjhaoma=13800138000&xmid=1001&jixu=0&MD5=" + kToken},
        {"send SMS, Chinese text", endpoints::send_sms_body(demo, "13800138000", "2001", "你好，世界 ok"_gbk),
         "name=demo&sjhaoma=13800138000&xmid=2001&jixu=0&fsnr=%E4%BD%A0%E5%A5%BD%EF%BC%8C%E4%B8%96%E7%95%8C%20ok&MD5=" +
             kToken},
        {"blacklist, id before number", endpoints::blacklist_body(demo, "13800138000", "1001"),
         "name=demo&xmid=1001&sjhaoma=13800138000&shifan=1&MD5=" + kToken},
    };
    for (const auto& c : cases) EXPECT_EQ(c.body, c.expected) << c.what;
}

TEST(Endpoints, AddressesFollowTheBaseAddresses) {
    BaseAddressGuard guard;
    set_base_addresses("http://127.0.0.1:1", "https://127.0.0.1:2");
    const Credentials chinese{"张三"_gbk, kToken};
    EXPECT_EQ(endpoints::balance_url(chinese), "http://127.0.0.1:1/jf.html?yh=%D5%C5%C8%FD&md5=" + kToken);
    EXPECT_EQ(endpoints::points_url(chinese), "http://127.0.0.1:1/zhjf.html?yh=%D5%C5%C8%FD&md5=" + kToken);
    EXPECT_EQ(endpoints::update_url(), "https://127.0.0.1:2/kh.txt");
    EXPECT_EQ(endpoints::registration_page_url(), "http://127.0.0.1:1/zhuce2.html");
    EXPECT_EQ(endpoints::site_url(), "http://127.0.0.1:1/");
}

TEST(Endpoints, BaseConfigFile) {
    const BaseAddresses defaults{"http://127.0.0.1:18080", "http://127.0.0.1:18080", {}};
    struct Case {
        const char* what;
        std::string text;
        std::string service, update;
    } cases[] = {
        {"empty file", "", defaults.service, defaults.update},
        {"both, comments, blank lines, CRLF",
         "# where the service lives\r\n\r\nservice=https://sms.example.com\r\n  update = http://up.example.com:8080/  \r\n",
         "https://sms.example.com", "http://up.example.com:8080"},
        {"only one of them", "update=http://10.0.0.1", defaults.service, "http://10.0.0.1"},
        {"byte-order mark", "\xEF\xBB\xBFservice=http://a.example", "http://a.example", defaults.update},
        {"scheme in capitals", "service=HTTP://A.example", "HTTP://A.example", defaults.update},
        {"other schemes refused", "service=ftp://a.example\nupdate=file:///etc/passwd", defaults.service,
         defaults.update},
        {"no scheme refused", "service=a.example", defaults.service, defaults.update},
        {"no host refused", "service=http://\nupdate=https:///", defaults.service, defaults.update},
        {"blank inside refused", "service=http://a.example/x y", defaults.service, defaults.update},
        {"commented out", "#service=http://a.example", defaults.service, defaults.update},
        {"unknown keys and lines without '=' skipped", "proxy=http://p\nservice\nservice=http://b.example",
         "http://b.example", defaults.update},
        {"the last line wins", "service=http://a.example\nservice=http://b.example", "http://b.example",
         defaults.update},
    };
    for (const auto& c : cases) {
        BaseAddresses got = read_base_config(c.text, defaults);
        EXPECT_EQ(got.service, c.service) << c.what;
        EXPECT_EQ(got.update, c.update) << c.what;
    }

    auto dir = std::filesystem::temp_directory_path() / ("quorvel-endpoints-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "quorvel.conf") << "service=http://127.0.0.1:9\n";
    EXPECT_EQ(read_base_config_file((dir / "quorvel.conf").string(), defaults).service, "http://127.0.0.1:9");
    EXPECT_EQ(read_base_config_file((dir / "missing.conf").string(), defaults).service, defaults.service);
    std::filesystem::remove_all(dir);
}

// Portable: only the file beside the executable. Installed: the system's, then the user's,
// whose lines win one by one.
TEST(BaseAddresses, TheUsersFileWinsOverTheSystemsLineByLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("quorvel-conf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::create_directories(dir / "user");
    std::filesystem::create_directories(dir / "bin");
    const std::string system = (dir / "etc").string(), user = (dir / "user").string(), bin = (dir / "bin").string();

    EXPECT_EQ(base_config_paths({false, user}, system),
              (std::vector<std::string>{system + "/quorvel.conf", user + "/quorvel.conf"}));
    EXPECT_EQ(base_config_paths({true, bin}, system), std::vector<std::string>{bin + "/quorvel.conf"});
    EXPECT_EQ(base_config_paths({false, ""}, system), std::vector<std::string>{system + "/quorvel.conf"});

    std::ofstream(dir / "etc" / "quorvel.conf") << "service=http://127.0.0.1:1\nupdate=http://127.0.0.1:2\n";
    std::ofstream(dir / "user" / "quorvel.conf") << "update=http://127.0.0.1:3\n";
    std::ofstream(dir / "bin" / "quorvel.conf") << "service=http://127.0.0.1:4\n";
    const BaseAddresses defaults{"http://127.0.0.1:18080", "http://127.0.0.1:18080", {}};
    auto apply = [&](const FileHome& home) {
        BaseAddresses a = defaults;
        for (const auto& path : base_config_paths(home, system)) a = read_base_config_file(path, a);
        return a;
    };
    const BaseAddresses installed = apply({false, user});
    EXPECT_EQ(installed.service, "http://127.0.0.1:1");
    EXPECT_EQ(installed.update, "http://127.0.0.1:3");
    const BaseAddresses portable = apply({true, bin});
    EXPECT_EQ(portable.service, "http://127.0.0.1:4");
    EXPECT_EQ(portable.update, defaults.update);
    std::filesystem::remove_all(dir);
}

// Every exchange into the stand-in, logged in under a GBK user name whose password holds the
// characters that would change an unencoded form: each answer shows the stand-in read the
// fields exactly as typed (it checks the name against the token on every call).
TEST(Endpoints, EveryExchangeRoundTripsIntoTheStandIn) {
    SimProcess sim({"--account", "张三:a&b=c+d%e f", "--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    BaseAddressGuard guard;
    set_base_addresses(sim.base_url(), sim.base_url());

    EXPECT_EQ(endpoints::login("张三"_gbk, "a&b=c+d%e").text, "用户名或密码错误"_gbk);
    EXPECT_EQ(endpoints::login("demo", "demo123").text.size(), 32u);
    const std::string token = endpoints::login("张三"_gbk, "a&b=c+d%e f").text;
    ASSERT_EQ(token.size(), 32u) << token;
    EXPECT_TRUE(sim.wait_for_log("POST /api.html username=张三 password=*** submit=登录 -> <token>"));
    const Credentials me{"张三"_gbk, token};

    std::string catalogue = endpoints::load_catalogue(endpoints::catalogue_body(me)).text;
    EXPECT_NE(catalogue.find("{\"project\": \"抖音\", \"pid\":\"1001\", \"jine\": \"0.8\"}"_gbk), std::string::npos);
    std::string found = endpoints::load_catalogue(endpoints::search_body(me, "发短信"_gbk)).text;
    EXPECT_NE(found.find("\"project\": \"微信发短信\""_gbk), std::string::npos);
    EXPECT_EQ(found.find("\"project\": \"抖音\""_gbk), std::string::npos);
    EXPECT_TRUE(sim.wait_for_log("POST /tqxm.html name=张三 qbxm=ssxm ssm=发短信 MD5=*** -> <4 projects found>"));

    std::string number =
        endpoints::request_number(endpoints::number_body(me, "上海"_gbk, "移动号"_gbk, "1001", false)).text;
    ASSERT_EQ(number.size(), 11u) << number;
    EXPECT_EQ(number[0], '1');
    EXPECT_TRUE(
        sim.wait_for_log("POST /tq.html name=张三 diqu=上海 fuwushan=移动号 quhaoxm=1001 MD5=*** -> " + number));

    EXPECT_EQ(endpoints::query_code(me, number, "1001").text, "没有收到短信,请稍后再试"_gbk);
    ASSERT_TRUE(sim.configure("code_delay_ms=0"));
    std::string code = endpoints::query_code(me, number, "1001").text;
    EXPECT_EQ(code.rfind("success您的验证码"_gbk, 0), 0u) << gbk_to_utf8(code);

    // The send-SMS project's number is only given for the "fy=1" form.
    std::string sender =
        endpoints::request_number(endpoints::number_body(me, "全国"_gbk, "全部号"_gbk, "2001", true)).text;
    ASSERT_EQ(sender.size(), 11u) << gbk_to_utf8(sender);
    EXPECT_EQ(endpoints::send_sms(me, sender, "2001", "你好，世界 ok"_gbk).text, "短信已提交,请稍后检测发送状态"_gbk);
    EXPECT_TRUE(sim.wait_for_log("jixu=0 fsnr=你好，世界 ok MD5=***"));
    EXPECT_EQ(endpoints::query_code(me, sender, "2001").text, "success发送成功"_gbk);

    EXPECT_EQ(endpoints::blacklist_number(me, number, "1001").text, "拉黑成功"_gbk);
    EXPECT_EQ(endpoints::blacklist_number(me, number, "1001").text, "号码不存在"_gbk);

    EXPECT_EQ(endpoints::balance(me).text, "12.5");
    EXPECT_EQ(endpoints::points(me).text, "73");
    EXPECT_TRUE(sim.wait_for_log("GET /zhjf.html yh=张三 md5=*** -> 73"));
    EXPECT_EQ(endpoints::fetch_update_file().text, "3.9|" + sim.base_url() + "/download");
    EXPECT_EQ(endpoints::balance({"张三"_gbk, std::string(32, '0')}).text, "登录已失效,请重新登录"_gbk);
}

// Answers in UTF-8 reach the client as GBK, whether declared in the headers or in the body.
TEST(Endpoints, Utf8AnswersArriveAsGbk) {
    for (const char* mode : {"headers", "body"}) {
        SimProcess sim({"--utf8", mode});
        ASSERT_TRUE(sim.running());
        BaseAddressGuard guard;
        set_base_addresses(sim.base_url(), sim.base_url());
        const Credentials me{"demo", endpoints::login("demo", "demo123").text};
        ASSERT_EQ(me.token.size(), 32u) << mode;
        EXPECT_NE(endpoints::load_catalogue(endpoints::catalogue_body(me)).text.find("\"project\": \"抖音\""_gbk),
                  std::string::npos)
            << mode;
        EXPECT_EQ(endpoints::login("demo", "x").text, "用户名或密码错误"_gbk) << mode;
    }
}

// An answer that is not the service's text (an error status, or a web page with 200) fails,
// carries no markup, and is told plainly with its status.
TEST(Endpoints, ErrorStatusesAndWebPagesAreNotTheServicesText) {
    SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    BaseAddressGuard guard;
    set_base_addresses(sim.base_url(), sim.base_url());
    const Credentials me{"demo", endpoints::login("demo", "demo123").text};
    ASSERT_EQ(me.token.size(), 32u);
    const std::string body = endpoints::number_body(me, "全国"_gbk, "全部号"_gbk, "1001", false);

    struct Case {
        const char* fault;
        int status;
        std::string told;
    } cases[] = {
        {"status:502", 502, "服务暂时不可用(HTTP 502)，请稍后再试"_gbk},
        {"status:404", 404, "服务暂时不可用(HTTP 404)，请稍后再试"_gbk},
        {"status:400", 400, "服务暂时不可用(HTTP 400)，请稍后再试"_gbk},
        {"status:200", 200, "服务暂时不可用，请稍后再试"_gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim.configure(std::string("fault=&fault=") + c.fault + "@/tq.html#1"));
        const ServiceAnswer page = endpoints::request_number(body);
        EXPECT_FALSE(page.reached());
        EXPECT_EQ(page.failure, Failure::service_error);
        EXPECT_EQ(page.status, c.status);
        EXPECT_TRUE(page.text.empty());
        EXPECT_EQ(endpoints::failure_text(page), c.told);
        EXPECT_EQ(endpoints::shown_answer(page), c.told);
        EXPECT_EQ(endpoints::text_or_proxy_failure(page), c.told) << "told, not taken for an empty answer";
        // The next answer is the service's own again.
        const ServiceAnswer number = endpoints::request_number(body);
        EXPECT_TRUE(number.reached());
        EXPECT_EQ(number.status, 200);
        EXPECT_EQ(number.text.size(), 11u);
    }

    const struct {
        const char* text;
        bool page;
    } texts[] = {
        {"<!DOCTYPE html>\n<html><body>x</body></html>", true},
        {"  \r\n<HTML><HEAD><TITLE>502</TITLE>", true},
        {"<body>bad gateway</body>", true},
        {"success您的验证码123456【抖音】", false},
        {"<b>余额不足</b>", false},
        {"{\"project\": \"<html>\"}", false},
        {"", false},
    };
    for (const auto& t : texts) EXPECT_EQ(endpoints::looks_like_web_page(t.text), t.page) << t.text;
}
