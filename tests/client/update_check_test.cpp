// The update check: the decision for update files of every shape, and the check against
// quorvel-sim with the same and with another published version.
#include "client/update_check.h"

#include <gtest/gtest.h>

#include "http/endpoints.h"
#include "support/base_address_guard.h"
#include "support/sim_process.h"
#include "text/charset.h"

namespace quorvel {
namespace {

using test::SimProcess;

using test::BaseAddressGuard;

struct Expected {
    bool upgrade;
    std::string link;
    bool open_and_end;
};

void expect_decision(const UpdateDecision& d, const Expected& e, const std::string& what) {
    static const std::string latest = "已经是最新版!"_gbk, upgraded = "客户端已升级,点击下载!"_gbk;
    EXPECT_EQ(d.upgrade, e.upgrade) << what;
    EXPECT_EQ(d.message, e.upgrade ? upgraded : latest) << what;
    EXPECT_EQ(d.link, e.link) << what;
    EXPECT_EQ(d.open_link, e.open_and_end) << what;
    EXPECT_EQ(d.end_program, e.open_and_end) << what;
    // A published upgrade that cannot be opened is explained, never silent.
    EXPECT_EQ(d.notice.empty(), !e.upgrade || e.open_and_end) << what;
}

TEST(UpdateCheck, DecisionForEveryShapeOfUpdateFile) {
    const struct {
        const char* what;
        std::string answer;
        Expected expected;
    } cases[] = {
        {"same version", "3.9|http://127.0.0.1/new", {false, "", false}},
        {"no bar, whatever it holds", "4.0", {false, "", false}},
        {"no bar, an address", "http://127.0.0.1/new", {false, "", false}},
        {"failed request", "", {false, "", false}},
        {"empty version", "|http://127.0.0.1/new", {false, "", false}},
        {"newer", "4.0|http://127.0.0.1/new", {true, "http://127.0.0.1/new", true}},
        {"lower version upgrades too", "3.8|https://127.0.0.1/old", {true, "https://127.0.0.1/old", true}},
        {"byte-wise: 3.90 differs", "3.90|http://127.0.0.1/x", {true, "http://127.0.0.1/x", true}},
        {"link after the last bar, unchanged", "4.0|a|http://127.0.0.1/d?x=1|2", {true, "2", false}},
        {"scheme in capitals", "4.0|HTTPS://127.0.0.1/new", {true, "HTTPS://127.0.0.1/new", true}},
        {"GBK version", "四点零|http://127.0.0.1/新"_gbk, {true, "http://127.0.0.1/新"_gbk, true}},
        {"local file", "4.0|file:///usr/bin/xterm", {true, "file:///usr/bin/xterm", false}},
        {"bare path", "4.0|/tmp/quorvel-new", {true, "/tmp/quorvel-new", false}},
        {"script", "4.0|javascript:alert(1)", {true, "javascript:alert(1)", false}},
        {"http without slashes", "4.0|http:evil", {true, "http:evil", false}},
        {"empty link", "4.0|", {true, "", false}},
        // The browser is handed only an address with a host and without credentials.
        {"no host", "4.0|http:///etc/passwd", {true, "http:///etc/passwd", false}},
        {"no host before a port", "4.0|https://:8080/new", {true, "https://:8080/new", false}},
        {"user and password", "4.0|http://user:pass@127.0.0.1/new", {true, "http://user:pass@127.0.0.1/new", false}},
        {"user name alone", "4.0|https://user@127.0.0.1/new", {true, "https://user@127.0.0.1/new", false}},
        {"a port that is no number", "4.0|http://127.0.0.1:x/new", {true, "http://127.0.0.1:x/new", false}},
        {"a blank inside", "4.0|http://127.0.0.1/a b", {true, "http://127.0.0.1/a b", false}},
        {"a backslash before the host", "4.0|http:\\\\127.0.0.1/", {true, "http:\\\\127.0.0.1/", false}},
        {"an IPv6 host with a port", "4.0|http://[::1]:8080/new", {true, "http://[::1]:8080/new", true}},
        {"an @ after the host is no user name", "4.0|http://127.0.0.1/a@b", {true, "http://127.0.0.1/a@b", true}},
        // A text file ends with a line end; blanks and line ends around the two parts go.
        {"CR LF at the end", "4.0|http://127.0.0.1/new\r\n", {true, "http://127.0.0.1/new", true}},
        {"LF at the end", "4.0|https://127.0.0.1/new\n", {true, "https://127.0.0.1/new", true}},
        {"blanks around", " 4.0 | http://127.0.0.1/new \t", {true, "http://127.0.0.1/new", true}},
        {"same version with a line end", "3.9\r\n|x", {false, "", false}},
    };
    for (const auto& c : cases) expect_decision(decide_update(c.answer, "3.9"), c.expected, c.what);
}

TEST(UpdateCheck, AgainstTheService) {
    BaseAddressGuard guard;
    {
        SimProcess sim({"--version", "3.9"});
        ASSERT_TRUE(sim.running());
        set_base_addresses("http://127.0.0.1:1", sim.base_url());  // the update base is its own address
        expect_decision(check_update("3.9"), {false, "", false}, "same version");
        // The request log reaches the test through a pipe: wait for the line before counting.
        EXPECT_TRUE(sim.wait_for_log("GET /kh.txt"));
        EXPECT_EQ(sim.count_log("GET /kh.txt"), 1u);
    }
    {
        SimProcess sim({"--version", "4.0", "--download-url", "http://127.0.0.1:9/quorvel-4.0.exe"});
        ASSERT_TRUE(sim.running());
        set_base_addresses("http://127.0.0.1:1", sim.base_url());
        expect_decision(check_update("3.9"), {true, "http://127.0.0.1:9/quorvel-4.0.exe", true}, "newer");
        ASSERT_TRUE(sim.configure("download_url=file:///etc/passwd"));
        expect_decision(check_update("3.9"), {true, "file:///etc/passwd", false}, "not a web address");
        ASSERT_TRUE(sim.configure("download_url=http://127.0.0.1:9/quorvel-4.0.exe%0D%0A"));
        expect_decision(check_update("3.9"), {true, "http://127.0.0.1:9/quorvel-4.0.exe", true}, "with CR LF");
        sim.stop();
        // A file that could not be fetched is a failed check, never "already the latest".
        const UpdateDecision down = check_update("3.9");
        EXPECT_FALSE(down.upgrade);
        EXPECT_FALSE(down.open_link);
        EXPECT_EQ(down.message, "检测更新失败: 无法连接服务器，请检查网络后重试"_gbk);
    }
}

}  // namespace
}  // namespace quorvel
