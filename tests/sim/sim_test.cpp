// quorvel-sim as a peer: what it decodes, what it answers and in which charset, and its
// switches for retries, limits, code delays and faults. Spoken to with raw HTTP bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "text/charset.h"

using namespace quorvel;
using quorvel::test::raw_exchange;
using quorvel::test::raw_request;
using quorvel::test::SimProcess;

namespace {

// One answer taken apart; the status stays 0 when no complete header block arrived. The body is
// kept as raw bytes, mostly GBK, so tests either compare it with _gbk texts or convert it first.
struct Answer {
    int status = 0;
    std::string headers;  // status line and header lines
    std::string body;
    // Finds the first header of that name in any case. The line break in front keeps the name from
    // matching inside another header's name or value. The name becomes part of a regular
    // expression, so it should hold no special characters. A missing header and an empty one both
    // give the empty text.
    std::string header(const std::string& name) const {
        std::smatch m;
        if (std::regex_search(headers, m, std::regex("\r\n" + name + ": ([^\r]*)", std::regex::icase))) return m[1];
        return {};
    }
};

// Splits at the first blank line; without one the result stays empty with status 0. It does not
// compare the body's length with Content-Length, which lets a test look at an answer that was cut
// off.
Answer parse(const std::string& raw) {
    Answer a;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return a;
    a.headers = raw.substr(0, end);
    a.body = raw.substr(end + 4);
    if (raw.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(raw.c_str() + 9);
    return a;
}

Answer post(const SimProcess& sim, const std::string& path, const std::string& body) {
    return parse(raw_exchange(sim.port(), raw_request("POST", path, body)));
}
Answer get(const SimProcess& sim, const std::string& target) {
    return parse(raw_exchange(sim.port(), raw_request("GET", target)));
}

// Both constants start with "&" because they are appended to a form already begun. Their charsets
// differ on purpose of the protocol: the button's word goes as GBK, region and operator as UTF-8,
// and tests below show that the other charset is refused for the word and the region.
const std::string kSubmit = "&submit=%B5%C7%C2%BC";                                        // 登录 in GBK
const std::string kAll = "&diqu=%E5%85%A8%E5%9B%BD&fuwushan=%E5%85%A8%E9%83%A8%E5%8F%B7";  // 全国, 全部号

// Name and password go into the form as they are, so a test can send them badly encoded; a caller
// that wants them read right must percent-encode them. Returns the token, or the refusal as GBK
// bytes.
std::string login(const SimProcess& sim, const std::string& user = "demo", const std::string& password = "demo123") {
    return post(sim, "/api.html", "username=" + user + "&password=" + password + kSubmit).body;
}

// Asks for one number of any region and operator. `extra` must begin with "&", as in "&fy=1". The
// result is the number or a GBK message, so callers check it with is_number().
std::string rent(const SimProcess& sim, const std::string& token, const std::string& project = "1001",
                 const std::string& extra = {}) {
    return post(sim, "/tq.html", "name=demo" + kAll + "&quhaoxm=" + project + extra + "&MD5=" + token).body;
}

// Asks for the SMS of a rented number; `project` must be the one it was rented for. With
// "&fsnr=..." in `extra` the same page sends an SMS instead.
std::string ask_code(const SimProcess& sim, const std::string& token, const std::string& number,
                     const std::string& project = "1001", const std::string& extra = {}) {
    return post(sim, "/tqdx.html",
                "name=demo&sjhaoma=" + number + "&xmid=" + project + "&jixu=0" + extra + "&MD5=" + token)
        .body;
}

// Eleven digits that begin with 1, and nothing around them; a message or an empty answer fails.
bool is_number(const std::string& s) { return std::regex_match(s, std::regex("1[0-9]{10}")); }

}  // namespace

TEST(Sim, StartsOnAFreeLoopbackPortAndCanComeBackOnIt) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    EXPECT_TRUE(sim.wait_for_log("demo account: user name \"demo\", password \"demo123\""));
    // The length tells a token from a refusal: the refusal's 8 Chinese characters take 16 bytes in
    // GBK.
    EXPECT_EQ(login(sim).size(), 32u);
    // Noted while the service runs, to compare with the port after the restart.
    int port = sim.port();
    sim.stop();
    EXPECT_EQ(raw_exchange(port, raw_request("GET", "/kh.txt")), "") << "the service is down";
    ASSERT_TRUE(sim.restart());
    EXPECT_EQ(sim.port(), port);
    EXPECT_EQ(login(sim).size(), 32u);
}

// Each row sends name and password in one encoding. For the unencoded password a decoder ends the
// field at "&", so it sees just "a" and refuses; in the encoded rows %26, %3D, %2B and %25 come
// back as "&", "=", "+" and "%".
TEST(Sim, LoginDecodesTheFormAsAStandardDecoder) {
    // The account's password holds the characters that change a form when sent unencoded.
    SimProcess sim({"--account", "张三:a&b=c+d%e f"});
    ASSERT_TRUE(sim.running());
    struct Case {
        const char* name;
        std::string user, password;
        bool ok;
    } cases[] = {
        {"demo", "demo", "demo123", true},
        {"wrong password", "demo", "demo124", false},
        {"GBK name, percent-encoded password, + as blank", "%D5%C5%C8%FD", "a%26b%3Dc%2Bd%25e+f", true},
        {"GBK name, %20 as blank", "%D5%C5%C8%FD", "a%26b%3Dc%2Bd%25e%20f", true},
        {"password sent unencoded breaks the form", "%D5%C5%C8%FD", "a&b=c+d%e f", false},
        {"UTF-8 name is another name", "%E5%BC%A0%E4%B8%89", "a%26b%3Dc%2Bd%25e+f", false},
    };
    for (const auto& c : cases) {
        std::string answer = login(sim, c.user, c.password);
        if (c.ok) {
            EXPECT_TRUE(std::regex_match(answer, std::regex("[0-9a-f]{32}"))) << c.name << ": " << answer;
        } else {
            // The answer is compared byte for byte, so a refusal in UTF-8 would fail here.
            EXPECT_EQ(answer, "用户名或密码错误"_gbk) << c.name;
        }
    }
    // Name and password are right in this request, and the answer differs from the one for a wrong
    // password: the button's word is checked on its own.
    EXPECT_EQ(post(sim, "/api.html", "username=demo&password=demo123&submit=%E7%99%BB%E5%BD%95").body, "非法请求"_gbk)
        << "the submit value is the GBK form of the button's word";
    // Two logins give two different tokens, both good.
    std::string t1 = login(sim), t2 = login(sim);
    EXPECT_NE(t1, t2);
    // Uses the older of the two tokens, as a second login must not end the first.
    EXPECT_EQ(get(sim, "/jf.html?yh=demo&md5=" + t1).body, "12.5");
    // The log shows the decoded name, not the password nor the token.
    EXPECT_TRUE(sim.wait_for_log("POST /api.html username=张三 password=*** submit=登录 -> <token>"));
}

TEST(Sim, EveryCallChecksTheTokenAgainstTheName) {
    SimProcess sim({"--account", "other:pw"});
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    // A good token, but of another account; used below with the name demo it must be refused on
    // each page tried.
    std::string other = login(sim, "other", "pw");
    const std::string expired = "登录已失效,请重新登录"_gbk;
    EXPECT_EQ(post(sim, "/tqxm.html", "name=demo&qbxm=scxm&MD5=" + std::string(32, '0')).body, expired);
    EXPECT_EQ(post(sim, "/tqxm.html", "name=demo&qbxm=scxm&MD5=" + other).body, expired);
    EXPECT_EQ(rent(sim, other), expired);
    EXPECT_EQ(get(sim, "/zhjf.html?yh=demo&md5=" + other).body, expired);
    // The same page with the account's own token answers, so the refusal just before came from the
    // token and not from the page.
    EXPECT_EQ(get(sim, "/zhjf.html?yh=demo&md5=" + token).body, "73");
}

// Reads the whole catalogue first and then searches it. The four entries counted in the full list
// are what the keyword search must find again.
TEST(Sim, CatalogueHasTheExactSpacingAndIsSearchable) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    Answer all = post(sim, "/tqxm.html", "name=demo&qbxm=scxm&MD5=" + token);
    EXPECT_EQ(all.header("Content-Type"), "text/html; charset=gbk");
    // Converted first, because the names are compared with literals in UTF-8.
    std::string text = gbk_to_utf8(all.body);
    // The spacing is uneven, with a blank after "project": and "jine": but none after "pid":, and
    // must match exactly. The lazy groups end at the next quote that fits. The raw string needs
    // its own delimiter because the pattern itself holds a bracket followed by a quote.
    std::regex entry(R"re("project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)")re");
    std::vector<std::string> names;
    // `end` is a default-made iterator, which marks the end of any regex search.
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) names.push_back((*it)[1]);
    EXPECT_GE(names.size(), 30u);
    EXPECT_EQ(names.front(), "抖音");
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find("发短信") != std::string::npos; }),
              4);

    // Keyword in UTF-8, percent-encoded; ASCII letters match in any case.
    std::string found =
        gbk_to_utf8(post(sim, "/tqxm.html", "name=demo&qbxm=ssxm&ssm=%E5%8F%91%E7%9F%AD%E4%BF%A1&MD5=" + token).body);
    // Counts the matches by walking from the first to the end iterator; the answer holds just the
    // entries that fit, not the whole catalogue.
    EXPECT_EQ(std::distance(std::sregex_iterator(found.begin(), found.end(), entry), std::sregex_iterator()), 4);
    // Lower case finds the upper-case name, and the keyword may be a part of the name: both "QQ"
    // and the longer entry come back.
    found = gbk_to_utf8(post(sim, "/tqxm.html", "name=demo&qbxm=ssxm&ssm=qq&MD5=" + token).body);
    EXPECT_NE(found.find(R"({"project": "QQ", "pid":"1004", "jine": "1.5"})"), std::string::npos);
    EXPECT_NE(found.find(R"("project": "QQ发短信")"), std::string::npos);
    found = gbk_to_utf8(post(sim, "/tqxm.html", "name=demo&qbxm=ssxm&ssm=zzz&MD5=" + token).body);
    // No hit gives an answer without entries, not the full list.
    EXPECT_FALSE(std::regex_search(found, entry));
}

TEST(Sim, ServesAGeneratedCatalogueForBenchmarks) {
    SimProcess sim({"--projects", "100000"});
    ASSERT_TRUE(sim.running());
    std::string body = post(sim, "/tqxm.html", "name=demo&qbxm=scxm&MD5=" + login(sim)).body;
    size_t count = 0;
    // Counts in the GBK bytes without converting. The pattern begins with a quote, 0x22, and the
    // second byte of a GBK pair is 0x40 or more, so no match can begin in the middle of a
    // character.
    for (size_t at = body.find("\"pid\":\""); at != std::string::npos; at = body.find("\"pid\":\"", at + 1)) ++count;
    EXPECT_EQ(count, 100000u);
}

// With two retries and a limit of two, the first six requests give retry, retry, number, twice
// over. The seventh is refused straight away, without retries in front of it.
TEST(Sim, NumbersRetriesAndLimit) {
    SimProcess sim({"--retries", "2", "--numbers-limit", "2"});
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    const std::string retry = "请重试"_gbk;
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(rent(sim, token), retry);
        EXPECT_EQ(rent(sim, token), retry);
        std::string number = rent(sim, token);
        // Not an assertion that stops the test: the requests are counted by the simulator either
        // way.
        EXPECT_TRUE(is_number(number)) << number;
    }
    EXPECT_EQ(rent(sim, token), "余额不足,请充值"_gbk);
}

TEST(Sim, NumberRequestIsCheckedLikeTheService) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    // Region 上海 and operator 移动号, encoded as UTF-8: a number with a mobile prefix.
    std::string mobile =
        post(sim, "/tq.html",
             "name=demo&diqu=%E4%B8%8A%E6%B5%B7&fuwushan=%E7%A7%BB%E5%8A%A8%E5%8F%B7&quhaoxm=1003&MD5=" + token)
            .body;
    // Stops here if a message came back, since its first three bytes would mean nothing as a
    // prefix.
    ASSERT_TRUE(is_number(mobile)) << mobile;
    EXPECT_TRUE(std::regex_match(mobile.substr(0, 3), std::regex("13[4-9]|147|15[012789]|178|18[2-478]|198")));
    EXPECT_TRUE(sim.wait_for_log("POST /tq.html name=demo diqu=上海 fuwushan=移动号 quhaoxm=1003 MD5=***"));

    // The operator stays in UTF-8 and the project is a good one, so the region alone can cause the
    // refusal.
    EXPECT_EQ(post(sim, "/tq.html",
                   "name=demo&diqu=%C8%AB%B9%FA&fuwushan=%E5%85%A8%E9%83%A8%E5%8F%B7&quhaoxm=1001&MD5=" + token)
                  .body,
              "地区参数错误"_gbk)
        << "region in GBK instead of UTF-8";
    EXPECT_EQ(rent(sim, token, "999"), "项目不存在或已下架"_gbk);
    // Project 2001 is for sending: without fy=1 it is refused, with it the next request gets a
    // number.
    EXPECT_EQ(rent(sim, token, "2001"), "发短信项目请使用发短信方式取号"_gbk);
    EXPECT_TRUE(is_number(rent(sim, token, "2001", "&fy=1")));
}

// First the three ways to get no code (not there yet, wrong project, unknown number), then the
// code itself once the delay allows it.
TEST(Sim, CodeArrivesAfterTheDelay) {
    SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    std::string number = rent(sim, token);
    EXPECT_EQ(ask_code(sim, token, number), "没有收到短信,请稍后再试"_gbk);
    // The number is rented, but for project 1001; a mismatch gets its own message, unlike a number
    // nobody rented.
    EXPECT_EQ(ask_code(sim, token, number, "1002"), "项目编号与手机号不符"_gbk);
    EXPECT_EQ(ask_code(sim, token, "13800000000"), "手机号不存在或已释放"_gbk);

    // The delay is read when asked, so the number rented above gets its code now.
    ASSERT_TRUE(sim.configure("code_delay_ms=300"));
    // Longer than the 300 ms set above, so the code is due whenever within the test the number was
    // rented.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::string code = gbk_to_utf8(ask_code(sim, token, number));
    // The whole answer must match, from the word "success" to the project's name in brackets, with
    // six digits between them.
    EXPECT_TRUE(std::regex_match(code, std::regex("success您的验证码[0-9]{6}【抖音】"))) << code;
    EXPECT_EQ(gbk_to_utf8(ask_code(sim, token, number)), code) << "the same code when asked again";

    // A range whose two ends are 0 can draw nothing but 0, so the outcome is certain although the
    // delay counts as random.
    ASSERT_TRUE(sim.configure("code_delay_random_ms=0:0"));
    std::string other = rent(sim, token, "1005");
    // rfind with position 0 looks at the start of the text only, so this means "begins with".
    EXPECT_EQ(gbk_to_utf8(ask_code(sim, token, other, "1005")).rfind("success您的验证码", 0), 0u);
    // The log tells a drawn delay, so that a benchmark knows when the code became available.
    EXPECT_TRUE(sim.wait_for_log("-> " + other + " (code after 0 ms)"));
}

// The order of the requests is what is tested: before a text is sent the page says so, an empty
// text is refused and changes nothing, a real one is accepted, and the next request without a text
// reports success.
TEST(Sim, SendingAnSmsAndBlacklisting) {
    SimProcess sim;
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    std::string number = rent(sim, token, "2001", "&fy=1");
    ASSERT_TRUE(is_number(number));
    EXPECT_EQ(ask_code(sim, token, number, "2001"), "尚未发送短信,请先发送"_gbk);
    // The field is present but empty, which is answered differently from a request that leaves it
    // out.
    EXPECT_EQ(ask_code(sim, token, number, "2001", "&fsnr="), "发送内容不能为空"_gbk);
    // "你好 A-1" in UTF-8, blank as %20.
    EXPECT_EQ(ask_code(sim, token, number, "2001", "&fsnr=%E4%BD%A0%E5%A5%BD%20A-1"),
              "短信已提交,请稍后检测发送状态"_gbk);
    EXPECT_TRUE(sim.wait_for_log("fsnr=你好 A-1 MD5=***"));
    EXPECT_EQ(ask_code(sim, token, number, "2001"), "success发送成功"_gbk);

    std::string plain = rent(sim, token);
    // A number of a project that just receives cannot send.
    EXPECT_EQ(ask_code(sim, token, plain, "1001", "&fsnr=hi"), "该项目不支持发送短信"_gbk);
    auto blacklist = [&](const std::string& n, const std::string& id) {
        return post(sim, "/sf.html", "name=demo&xmid=" + id + "&sjhaoma=" + n + "&shifan=1&MD5=" + token).body;
    };
    // The refused attempt must not blacklist the number: the next request, with the right project,
    // still succeeds.
    EXPECT_EQ(blacklist(plain, "1002"), "项目编号与手机号不符"_gbk);
    EXPECT_EQ(blacklist(plain, "1001"), "拉黑成功"_gbk);
    // Blacklisting removes the number, so a second attempt no longer finds it, and neither does
    // the request for its code.
    EXPECT_EQ(blacklist(plain, "1001"), "号码不存在"_gbk);
    EXPECT_EQ(ask_code(sim, token, plain), "手机号不存在或已释放"_gbk);
}

TEST(Sim, AccountFiguresUpdateFileAndPages) {
    SimProcess sim(
        {"--balance", "0.5", "--points", "49", "--version", "4.0", "--download-url", "http://127.0.0.1:1/new"});
    ASSERT_TRUE(sim.running());
    std::string token = login(sim);
    // The two pages are easy to mix up: /jf.html gives the balance and /zhjf.html the points. The
    // start values differ so that a swap would show.
    EXPECT_EQ(get(sim, "/jf.html?yh=demo&md5=" + token).body, "0.5");
    EXPECT_EQ(get(sim, "/zhjf.html?yh=demo&md5=" + token).body, "49");
    EXPECT_EQ(get(sim, "/kh.txt").body, "4.0|http://127.0.0.1:1/new");
    ASSERT_TRUE(sim.configure("update_text=no bar here"));
    // update_text replaces the whole line, even by one without the bar between version and
    // address.
    EXPECT_EQ(get(sim, "/kh.txt").body, "no bar here");
    ASSERT_TRUE(sim.configure("update_text=3.9|x&version=5"));
    // The text wins over the version set in the same request: "5" does not appear.
    EXPECT_EQ(get(sim, "/kh.txt").body, "3.9|x");
    EXPECT_FALSE(sim.configure("colour=blue"));

    for (const char* page : {"/", "/zhuce2.html"}) {
        Answer a = get(sim, page);
        EXPECT_EQ(a.status, 200) << page;
        EXPECT_NE(a.body.find("<meta charset=\"gbk\">"), std::string::npos) << page;
    }
    EXPECT_EQ(get(sim, "/nothing.html").status, 404);

    // A second simulator beside the first, without switches, shows the default version, and an
    // address built from its own port.
    SimProcess fresh;
    ASSERT_TRUE(fresh.running());
    EXPECT_EQ(get(fresh, "/kh.txt").body, "3.9|" + fresh.base_url() + "/download");
    EXPECT_EQ(get(fresh, "/download").status, 200);
}

TEST(Sim, Utf8Modes) {
    const std::string refusal = "用户名或密码错误";
    {
        // In this mode the charset is named in the header, and short answers are UTF-8 as well.
        SimProcess sim({"--utf8", "headers"});
        ASSERT_TRUE(sim.running());
        Answer a = post(sim, "/api.html", "username=demo&password=x" + kSubmit);
        EXPECT_EQ(a.header("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(a.body, refusal);
    }
    {
        SimProcess sim({"--utf8", "body"});
        ASSERT_TRUE(sim.running());
        Answer cat = post(sim, "/tqxm.html", "name=demo&qbxm=scxm&MD5=" + login(sim));
        // The header names no charset here, so the body has to say it.
        EXPECT_EQ(cat.header("Content-Type"), "text/html");
        // When nothing is found this is the largest size_t value, so the limit below fails for a
        // missing declaration as well as for one that stands too late.
        size_t declared = cat.body.find("utf-8");
        EXPECT_LT(declared, 499u);
        EXPECT_NE(cat.body.find(R"({"project": "抖音", "pid":"1001", "jine": "0.8"})"), std::string::npos);
        // Short answers have no room for a declaration and stay GBK.
        Answer refused = post(sim, "/api.html", "username=demo&password=x" + kSubmit);
        EXPECT_EQ(refused.header("Content-Type"), "text/html; charset=gbk");
        // The same refusal as in the mode above, but as GBK bytes, in agreement with the header.
        EXPECT_EQ(refused.body, utf8_to_gbk_bytes(refusal));
        EXPECT_NE(get(sim, "/").body.find("<meta charset=\"utf-8\">"), std::string::npos);
    }
}

// Each fault is tried on /kh.txt, whose normal text is known in full, so every change to it can be
// told exactly. Faults are cleared before the next is set, as two at once would blur the result.
TEST(Sim, FaultsSpoilTheChosenAnswers) {
    SimProcess sim({"--fault", "drop@/kh.txt#1"});
    ASSERT_TRUE(sim.running());
    const std::string update = "3.9|" + sim.base_url() + "/download";
    // Uses raw_exchange because parse() gives the same empty result for no bytes and for a broken
    // header.
    EXPECT_EQ(raw_exchange(sim.port(), raw_request("GET", "/kh.txt")), "") << "dropped without an answer";
    EXPECT_EQ(get(sim, "/kh.txt").body, update) << "#1 spoils only the first";

    ASSERT_TRUE(sim.configure("fault=empty@/kh.txt,/jf.html"));
    EXPECT_EQ(get(sim, "/kh.txt").status, 200);
    // The status is 200 as usual; just the body is missing.
    EXPECT_EQ(get(sim, "/kh.txt").body, "");
    EXPECT_EQ(get(sim, "/").status, 200) << "other paths are untouched";

    ASSERT_TRUE(sim.configure("fault=&fault=reset@/kh.txt"));
    // The empty fault= in the control comes first and clears the earlier faults; the new one
    // follows in the same text.
    Answer reset = get(sim, "/kh.txt");
    EXPECT_EQ(reset.header("Content-Length"), std::to_string(update.size()));
    // The header promises the whole text but half of it arrives, rounded down: of 37 bytes, 18.
    // Together with the check above this shows an answer cut off in the middle.
    EXPECT_EQ(reset.body, update.substr(0, update.size() / 2));

    ASSERT_TRUE(sim.configure("fault=&fault=garbage@/kh.txt"));
    EXPECT_EQ(get(sim, "/kh.txt").body.size(), 256u);

    ASSERT_TRUE(sim.configure("fault=&fault=status:503@/kh.txt"));
    EXPECT_EQ(get(sim, "/kh.txt").status, 503);

    ASSERT_TRUE(sim.configure("fault=&fault=redirect-loop@/kh.txt"));
    Answer moved = get(sim, "/kh.txt");
    EXPECT_EQ(moved.status, 301);
    EXPECT_NE(moved.headers.find("301 Moved"), std::string::npos);
    // The answer points at its own address, so a client that follows it without a limit would
    // never finish.
    EXPECT_EQ(moved.header("Location"), sim.base_url() + "/kh.txt");

    ASSERT_TRUE(sim.configure("fault=&fault=bigheaders:6000@/kh.txt"));
    Answer big = get(sim, "/kh.txt");
    EXPECT_GT(big.headers.size(), 6000u);
    // The padding sits in the headers; the body behind it is whole.
    EXPECT_EQ(big.body, update);

    ASSERT_TRUE(sim.configure("fault=&fault=badutf8@/kh.txt"));
    Answer bad = get(sim, "/kh.txt");
    EXPECT_EQ(bad.header("Content-Type"), "text/html; charset=utf-8");
    // The normal text comes first and extra bytes follow, so the body is longer than the text but
    // begins with it.
    EXPECT_EQ(bad.body.rfind(update, 0), 0u);
    EXPECT_GT(bad.body.size(), update.size());

    ASSERT_TRUE(sim.configure("fault=&fault=huge:3000000@/kh.txt"));
    EXPECT_EQ(get(sim, "/kh.txt").body.size(), 3000000u);

    EXPECT_FALSE(sim.configure("fault=melt")) << "an unknown fault is refused";
}

TEST(Sim, DelaysHoldTheAnswerBack) {
    using clock = std::chrono::steady_clock;
    // Each fault names one path, so the two waits do not add up in one request.
    SimProcess sim({"--fault", "slow:400@/api.html", "--fault", "stall:400@/kh.txt"});
    ASSERT_TRUE(sim.running());
    auto t0 = clock::now();
    EXPECT_EQ(login(sim).size(), 32u);
    // Checks a lower bound only: a busy machine may take longer, but an answer that was held back
    // cannot come sooner.
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(400));
    t0 = clock::now();
    EXPECT_EQ(get(sim, "/kh.txt").body, "3.9|" + sim.base_url() + "/download")
        << "a stalled answer still arrives whole";
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(400));
    // Clears both faults and sets a delay that is tied to no path; the request after it uses a
    // page that had no fault.
    ASSERT_TRUE(sim.configure("fault=&delay_ms=300"));
    t0 = clock::now();
    get(sim, "/zhjf.html");
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(300));
}

TEST(Sim, ArrivalsAreLoggedBeforeTheAnswerIsMade) {
    SimProcess sim({"--log-arrivals", "--fault", "slow:300@/jf.html"});
    ASSERT_TRUE(sim.running());
    get(sim, "/jf.html");
    // The line of the answer is written last, so once it is there the copy taken next holds both
    // lines.
    ASSERT_TRUE(sim.wait_for_log("GET /jf.html"));
    // One copy for both searches: iterators can be compared for order only within the same vector.
    const auto log = sim.log();
    const auto arrived = std::find(log.begin(), log.end(), "arrived /jf.html");
    const auto answered = std::find_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("GET /jf.html"); });
    ASSERT_NE(arrived, log.end());
    EXPECT_LT(arrived, answered) << "the arrival comes first, the answer line after the delay";
    EXPECT_EQ(sim.arrivals("/jf.html"), 1u);

    // Without the switch, only the usual lines.
    SimProcess plain;
    ASSERT_TRUE(plain.running());
    get(plain, "/jf.html");
    // Waits for the usual line first; otherwise a count of 0 might just mean that the log is not
    // written yet.
    ASSERT_TRUE(plain.wait_for_log("GET /jf.html"));
    EXPECT_EQ(plain.arrivals("/jf.html"), 0u);
}

class SimState : public quorvel::test::TempFolderTest {};

// The numbers and codes outlive a restart; logins do not (a client logs in again).
TEST_F(SimState, NumbersAndCodesOutliveARestart) {
    const std::string state = (dir_ / "state").string();
    SimProcess sim({"--state-file", state, "--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    EXPECT_FALSE(std::filesystem::exists(state)) << "nothing is written before something changes";
    std::string token = login(sim);
    // Three numbers for three fates: one gets its code before the restart, one still waits, one is
    // blacklisted.
    const std::string coded = rent(sim, token), waiting = rent(sim, token), gone = rent(sim, token);
    ASSERT_TRUE(is_number(coded) && is_number(waiting) && is_number(gone));
    // The delay is 0 just while the first number is asked for its code. The waiting number must
    // not be asked in between, as it would get a code too.
    ASSERT_TRUE(sim.configure("code_delay_ms=0"));
    const std::string code = ask_code(sim, token, coded);
    ASSERT_EQ(code.rfind("success", 0), 0u);
    ASSERT_TRUE(sim.configure("code_delay_ms=-1"));
    EXPECT_EQ(post(sim, "/sf.html", "name=demo&xmid=1001&sjhaoma=" + gone + "&shifan=1&MD5=" + token).body,
              "拉黑成功"_gbk);

    ASSERT_TRUE(sim.restart());
    EXPECT_EQ(ask_code(sim, token, waiting), "登录已失效,请重新登录"_gbk);
    // The restart ended the old login, so a new token is needed before the stored numbers can be
    // looked at.
    token = login(sim);
    EXPECT_EQ(ask_code(sim, token, waiting), "没有收到短信,请稍后再试"_gbk) << "still known, still waiting";
    EXPECT_EQ(ask_code(sim, token, gone), "手机号不存在或已释放"_gbk);
    ASSERT_TRUE(sim.configure("code_delay_ms=0"));
    EXPECT_EQ(ask_code(sim, token, coded), code) << "the same code";
    // The waiting number was restored in working order: it gets a code once the delay allows one.
    EXPECT_EQ(ask_code(sim, token, waiting).rfind("success您的验证码"_gbk, 0), 0u);
    EXPECT_EQ(entries(), std::vector<std::string>{"state"}) << "no temporary file left";
}

// The texts are, in order: no state at all, a line that breaks off, and two complete lines with a
// field that does not fit. Each must keep the simulator from starting, and the file must keep its
// bytes.
TEST_F(SimState, ADamagedStateFileIsRefusedAndLeftAsItIs) {
    const std::string state = (dir_ / "state").string();
    for (const std::string& damaged :
         {std::string("not a state\n"), std::string("quorvel-sim state 1\nrented 1\n138"),
          std::string("quorvel-sim state 1\nrented 1\n13800000000\tzz\t1001\t0\t-2\t123456\t0\n"),
          std::string("quorvel-sim state 1\nrented 0\nactivate\t1000002\t0\nactivation\t1000001\tzz\t0\tmts\t"
                      "79000000000\t18\t0\t0\t-2\t0\t0\t0\t-\t-\n")}) {
        put(state, damaged);
        SimProcess sim({"--state-file", state});
        EXPECT_FALSE(sim.running()) << damaged;
        // This get() takes a path and reads the file; it is not the HTTP helper above, which takes
        // a simulator first.
        EXPECT_EQ(get(state), damaged);
    }
}

// What `quorvel-sim --state-file PATH` says and how it ends when it cannot take the file; it
// never waits on the file (a FIFO), and a start that is not refused is stopped after 10 s.
struct RefusedStart {
    // The exit code, or -1 when the command could not be started or did not end by itself.
    int status;
    // Standard output and error together, in one text.
    std::string said;
};
// Runs the program through the shell, so the path stands in single quotes and must not hold one
// itself. If the ten seconds run out, timeout ends with 124, which no test can mistake for the
// refusal's 2.
RefusedStart start_with_state(const std::string& state) {
    const std::string command =
        "timeout 10 " + std::string(QUORVEL_SIM_PATH) + " --port 0 --state-file '" + state + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string said;
    char buffer[4096];
    // Reads to the end of the output before the pipe is closed, so the program can write its whole
    // message and is not stopped by a closed pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// A state file the stand-in cannot trust is refused at once with a message, and left as it is:
// a FIFO, a device, a file beyond the size any state reaches, a link another user could have
// put in a shared folder, and rental times at the ends of the 64-bit range.
TEST_F(SimState, AStateFileItCannotTrustIsRefusedAtOnce) {
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    // Set explicitly because the umask limits the mode a new folder gets. 01777 lets everyone
    // write, with the sticky bit, as is usual for /tmp.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string valid = "quorvel-sim state 1\nrented 1\n13800000000\t64656d6f\t1001\t0\t-2\t123456\t0\n";
    put(dir_ / "valid", valid);
    // The link leads to a state file that is valid, so nothing but the link itself can be the
    // reason to refuse.
    std::filesystem::create_symlink(dir_ / "valid", shared / "state");
    // No process writes to this FIFO, so a plain open for reading would block; the time limit
    // would then show it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    {
        std::ofstream big(dir_ / "big");
        // Moves to 16 MiB without writing, then adds one byte: the size is 16777217, one byte over
        // 16 MiB. The block closes the file before the simulator looks at it.
        big.seekp(16 * 1024 * 1024);
        big << '\n';
    }
    // Builds a state with one rental that differs from the valid one above in its time and delay
    // alone.
    const auto rental_at = [](const std::string& at, const std::string& delay) {
        return "quorvel-sim state 1\nrented 1\n13800000000\t64656d6f\t1001\t" + at + "\t" + delay + "\t123456\t0\n";
    };
    // These values still fit a signed 64-bit number, so noticing that a number is too long to read
    // would not be enough to refuse them.
    put(dir_ / "latest", rental_at("9223372036854775807", "-2"));
    put(dir_ / "earliest", rental_at("-9223372036854775808", "-2"));
    put(dir_ / "longest", rental_at("0", "9223372036854775807"));
    struct Case {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"a FIFO", (dir_ / "fifo").string(), "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"a file over 16 MiB", (dir_ / "big").string(), "larger than"},
        {"a link in a shared folder", (shared / "state").string(), "link"},
        {"the latest time", (dir_ / "latest").string(), "damaged"},
        {"the earliest time", (dir_ / "earliest").string(), "damaged"},
        {"the longest delay", (dir_ / "longest").string(), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RefusedStart start = start_with_state(c.path);
        // The code 2 rules out both a normal end and the time limit; the text below then tells
        // which check refused the file.
        EXPECT_EQ(start.status, 2) << start.said;
        EXPECT_NE(start.said.find(c.said), std::string::npos) << start.said;
    }
    // The target of the link has kept its bytes.
    EXPECT_EQ(get(dir_ / "valid"), valid);
}

// The temporary file of a write is new each time: a link planted at the name a write might
// use is never written through, and the state file becomes a file of its own.
TEST_F(SimState, AWriteGoesThroughNoPlantedLink) {
    const std::string state = (dir_ / "state").string();
    put(dir_ / "victim", "kept");
    // Stands at the state file's name plus ".tmp" before the simulator starts, so it is there when
    // the first write happens.
    std::filesystem::create_symlink(dir_ / "victim", state + ".tmp");
    SimProcess sim({"--state-file", state, "--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    const std::string token = login(sim);
    // The rental is what makes the simulator write; a login alone would leave nothing to store.
    ASSERT_TRUE(is_number(rent(sim, token)));
    ASSERT_TRUE(std::filesystem::exists(state));
    // If the planted link had been renamed into place, the state file would now be a link.
    EXPECT_FALSE(std::filesystem::is_symlink(state));
    EXPECT_EQ(get(dir_ / "victim"), "kept");
    struct stat st {};
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    // The mask drops the bits for the file type. What is left must be read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Everything sim/README.md says can be changed, at the start or at run time, --help names too.
TEST(Sim, HelpNamesEverySwitchAndRunTimeControlOfTheReadme) {
    // Collects the help text from a real run, then takes the names from the README's tables and
    // looks for each in it. A name that is in the help but not in the README goes unnoticed.
    std::FILE* pipe = ::popen((std::string(QUORVEL_SIM_PATH) + " --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string help;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, n);
    // pclose gives the wait status, which is 0 only for a normal end with exit code 0.
    EXPECT_EQ(::pclose(pipe), 0);

    std::ifstream readme(QUORVEL_SIM_README);
    ASSERT_TRUE(readme) << QUORVEL_SIM_README;
    std::vector<std::string> names;
    bool run_time = false;
    // Text between two backquotes; the group leaves the quotes out.
    const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(readme, line);) {
        // Set anew at each "## " heading, so it goes off again at the heading that follows the
        // section on control at run time.
        if (line.starts_with("## ")) run_time = line == "## Control at run time";
        for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted); it != std::sregex_iterator(); ++it) {
            const std::string word = (*it)[1];
            // Counts switches in table rows only, so one named in running text is not taken.
            // "--port N" becomes "--port"; a switch without a value has no blank and is kept
            // whole.
            if (line.starts_with("| `--") && word.starts_with("--"))
                names.push_back(word.substr(0, word.find(' ')));  // a switch: "--port N"
            else if (run_time && word.find('=') != std::string::npos)
                names.push_back(word.substr(0, word.find('=') + 1));  // a control: "expire_tokens=1"
        }
    }
    // Added by hand, since it has no "=" and does not begin with "--", and the loop would pass
    // over it.
    names.push_back("/_sim/config");
    // Without this, a change in the README's layout could leave the list almost empty and the
    // check below would pass with nothing to compare.
    EXPECT_GT(names.size(), 25u) << "the README's tables were read";
    for (const std::string& name : names) EXPECT_NE(help.find(name), std::string::npos) << name << " is not in --help";
}
