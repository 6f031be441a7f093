#include "http/web_request.h"

#include "http/cookie_store.h"
#include "support/temp_folder.h"
#include "text/charset.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Tests compare whole requests byte for byte, so this text has to match what web_request sends
// when the caller gives no User-Agent line.
const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; VT5HX; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// A one-connection-at-a-time HTTP peer on 127.0.0.1: records every request exactly as it
// arrived and answers it with bytes the test chooses, then closes the connection.
class RawServer {
public:
    using Handler = std::function<std::string(const std::string& request)>;

    // The socket is bound and listening before the constructor returns, so a test may connect at
    // once; the connection waits in the backlog until the thread accepts it. The thread starts as
    // the last step, when the descriptor and port are set.
    explicit RawServer(Handler handler, std::chrono::milliseconds delay = 0ms)
        : handler_(std::move(handler)), delay_(delay) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so several servers can live side by side in one
        // test.
        addr.sin_port = 0;
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 64) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        // Reads back the port the kernel chose; it comes in network byte order, hence ntohs.
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Answers every request with the same bytes.
    explicit RawServer(std::string answer, std::chrono::milliseconds delay = 0ms)
        : RawServer([answer](const std::string&) { return answer; }, delay) {}
    // The order matters: the flag ends the waiting loops, the join makes sure the thread has left
    // them, and the descriptor is closed after that. Closing first would take the socket away
    // while the thread may still poll it.
    ~RawServer() {
        stopping_ = true;
        thread_.join();
        close(fd_);
    }

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }
    // Hands out a copy made under the lock, so a test can inspect it while the server goes on
    // recording.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits until `count` requests have come in (each is recorded before its answer's delay).
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
        // The predicate form returns the predicate's last value: true at once if enough requests
        // are already there, false if the timeout passes first.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    }
    // Uses EXPECT because ASSERT needs a void function. With nothing recorded it returns an empty
    // text, since front() on an empty vector is undefined.
    std::string only_request() const {
        auto all = requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? std::string() : all.front();
    }

private:
    // Waits in slices of 20 ms so that a stop is noticed soon; false means the server is stopping.
    // poll also returns above zero for a hang-up or an error, which the accept or recv that
    // follows then reports.
    bool wait_readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stopping_) {
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    // Takes connections one after another; further clients queue in the listen backlog meanwhile.
    // A peer that leaves before its request is complete gets no answer and leaves no record.
    void serve() {
        while (wait_readable(fd_)) {
            const int conn = accept(fd_, nullptr, nullptr);
            if (conn < 0) continue;
            std::string request;
            if (read_request(conn, request)) {
                {
                    // Recording comes before the delay and the handler, so wait_for_requests can
                    // tell that an exchange is in flight while its answer is still held back. The
                    // inner scope releases the lock before the waiters are woken.
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                arrived_.notify_all();
                // The delay is slept in steps of 10 ms, so destroying a server with a 20-second
                // delay does not take 20 seconds.
                const auto until = std::chrono::steady_clock::now() + delay_;
                while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
                const std::string answer = handler_(request);
                // send may accept just part of a large answer, so the loop goes on from the first
                // unsent byte. MSG_NOSIGNAL turns a vanished client into an error return; without
                // it SIGPIPE would end the test process. An empty answer skips the loop and the
                // client sees a bare hang-up.
                for (size_t sent = 0; sent < answer.size();) {
                    const ssize_t n = send(conn, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            close(conn);
        }
    }

    // Head up to the blank line, then as many body bytes as Content-Length says.
    bool read_request(int conn, std::string& request) {
        char buffer[4096];
        // npos stands for "head not complete yet": as the largest size_t it keeps the loop reading
        // until the real length is known.
        size_t need = std::string::npos;
        while (request.size() < need) {
            if (!wait_readable(conn)) return false;
            const ssize_t n = recv(conn, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            request.append(buffer, static_cast<size_t>(n));
            // A TLS hello holds no HTTP head to wait for, so without this exit the loop would keep
            // waiting for a blank line. Index 0 is valid because at least one byte was just
            // appended.
            if (request[0] == '\x16') return true;  // a TLS handshake, not plain HTTP
            const size_t head_end = request.find("\r\n\r\n");
            // Fixes the total once, when the blank line first shows up. With head_end at 100 and a
            // Content-Length of 23, need becomes 100 + 4 + 23 = 127.
            if (need == std::string::npos && head_end != std::string::npos) {
                need = head_end + 4;
                const size_t cl = request.find("\r\nContent-Length: ");
                // The test against head_end keeps a body that contains the same words from being
                // taken for the header; 18 is the length of the searched text including its CR LF.
                // The match is case-sensitive.
                if (cl != std::string::npos && cl < head_end) need += std::stoul(request.substr(cl + 18));
            }
        }
        return true;
    }

    Handler handler_;
    std::chrono::milliseconds delay_;
    int fd_ = -1;
    int port_ = 0;
    // Written by the destructor's thread and read by the serving thread without the mutex, hence
    // atomic.
    std::atomic<bool> stopping_{false};
    // Guards requests_, which the serving thread fills while tests read it; mutable so that the
    // const accessors can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// head_lines is pasted in front of Content-Length, so it must be empty or end with CR LF.
// Content-Length is thus the last header, which the checks of raw_headers count on.
std::string answer(const std::string& head_lines, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + head_lines + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The lines web_request adds after the User-Agent when the caller gives none of them. There is no
// CR LF at the end, so a test can append a cookie line, a length or the closing blank line.
std::string default_block(const std::string& url) {
    return "Referer: " + url +
           "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
}

TEST(WebRequest, SendsTheDefaultHeaderBlockForGetAndPost) {
    RawServer server(answer("", "fine"));
    const std::string get_url = server.url("/jf.html?yh=demo&md5=0a1b");
    const std::string post_url = server.url("/tqdx.html");
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";

    EXPECT_EQ(web_request(get_url), "fine");
    // The second argument 1 selects POST. The body is 23 bytes, the figure expected in
    // Content-Length below.
    EXPECT_EQ(web_request(post_url, 1, "yh=demo&sjh=13800000000"), "fine");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Comparing the full text pins the order of the headers and also shows that libcurl added none
    // of its own.
    EXPECT_EQ(requests[0], "GET /jf.html?yh=demo&md5=0a1b HTTP/1.1\r\n" + host + "User-Agent: " + kAgent + "\r\n" +
                               default_block(get_url) + "\r\n\r\n");
    EXPECT_EQ(requests[1], "POST /tqdx.html HTTP/1.1\r\n" + host + "User-Agent: " + kAgent + "\r\n" +
                               default_block(post_url) + "\r\nContent-Length: 23\r\n\r\nyh=demo&sjh=13800000000");
}

// A blank or a control byte cannot stand in a request line: it would end the path early for
// the server, or make the request one no server takes.
TEST(WebRequest, BlanksAndControlBytesOfTheAddressTravelEscaped) {
    RawServer server(answer("", "fine"));
    EXPECT_EQ(web_request(server.url("/a b\tc\x7F"
                                     "d?q=1 2")),
              "fine");
    const std::string request = server.only_request();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /a%20b%09c%7Fd?q=1%202 HTTP/1.1");
}

TEST(WebRequest, CompletesTheCallersHeadersInPlaceAndSendsALargeBodyAtOnce) {
    RawServer server(answer("", "ok"));
    const std::string url = server.url("/up");
    WebRequestOptions options;
    options.method = 1;
    options.body = std::string(1100000, 'b');  // big enough for libcurl to want "Expect: 100-continue"
    // The doubled blank and the blank before CR LF must reach the wire untouched. Since User-Agent
    // and Accept are given, just Referer, Accept-Language and Content-Type are to be completed.
    options.extra_headers = "User-Agent:  Probe/2.0 \r\nAccept: text/plain";
    HttpResult result;

    EXPECT_EQ(web_request(url, options, &result), "ok");
    // The options are in-out: the call leaves the completed header block in extra_headers, and
    // body_bytes ends up holding the body that was sent.
    EXPECT_EQ(options.extra_headers,
              "User-Agent:  Probe/2.0 \r\nAccept: text/plain\r\nReferer: " + url +
                  "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(options.body_bytes, options.body);
    EXPECT_EQ(server.only_request(), "POST /up HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                                         options.extra_headers + "\r\nContent-Length: 1100000\r\n\r\n" + options.body);
    // The status line and each header keep their CR LF, but the empty line that ends the head is
    // not part of raw_headers.
    EXPECT_EQ(result.raw_headers, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n");
    EXPECT_EQ(result.redirect_target, result.raw_headers);  // no Location: the whole header text
}

TEST(WebRequest, MergesTheResponseCookiesIntoTheCallersCookies) {
    RawServer server(answer("Set-Cookie: b=2; path=/\r\n", "in"));
    WebRequestOptions options;
    options.cookies = "a=1";
    HttpResult result;

    EXPECT_EQ(web_request(server.url("/login"), options, &result), "in");
    // The caller's cookies go last, after the completed default block, and are directly followed
    // by the blank line of a GET.
    EXPECT_NE(server.only_request().find("\r\nContent-Type: application/x-www-form-urlencoded\r\nCookie: a=1\r\n\r\n"),
              std::string::npos);
    // Attributes such as path are dropped, leaving name and value. The new cookie is then put in
    // front of the caller's own text.
    EXPECT_EQ(result.response_cookies, "b=2");
    EXPECT_EQ(options.cookies, "b=2; a=1");
}

TEST(WebRequest, CollectsEverySetCookieLineAndEveryLocationLine) {
    RawServer server(
        answer("Set-Cookie: x=1; path=/collect\r\nContent-Location: /alt\r\n"
               "Set-Cookie: y=2; Path=/collect\r\n",
               "two"));
    HttpResult result;
    WebRequestOptions options;

    EXPECT_EQ(web_request(server.url("/collect"), options, &result), "two");
    // Cookies from several lines are joined with "; " in order of arrival. The target is "/alt"
    // although the header is Content-Location, so the name is matched anywhere in a line.
    EXPECT_EQ(result.response_cookies, "x=1; y=2");
    EXPECT_EQ(result.redirect_target, "/alt");
}

TEST(WebRequest, HeaderLinesAreCutByTheDoubleByteTextRules) {
    // A lone lead byte at the end of a value pairs with the CR, so that line runs on into the
    // next one; a whole double-byte character does not.
    RawServer server(answer("X-Whole: \xC8\xAB\r\nLocation: /first\r\nX-Lone: \xC8\r\nLocation: /second\r\n", ""));
    HttpResult result;
    WebRequestOptions options;
    EXPECT_EQ(web_request(server.url("/odd"), options, &result), "");
    // The lone \xC8 swallows the CR, so the X-Lone line and the second Location line count as one.
    // Its value, taken after "X-Lone: ", holds both, and this later match replaces "/first".
    EXPECT_EQ(result.redirect_target, "\xC8\r\nLocation: /second");
}

TEST(WebRequest, TheInMemoryStoreSendsBackCookiesToTheSameHostFromAnyThread) {
    // The blank after the path in the prefix makes it match the whole path, with the HTTP version
    // following.
    RawServer server([](const std::string& request) {
        return request.starts_with("GET /store/set ") ? answer("Set-Cookie: sid=s3cr3t; Path=/store\r\n", "set")
                                                      : answer("", "next");
    });
    EXPECT_EQ(web_request(server.url("/store/set")), "set");
    std::string second;
    // The join comes before second is read, so the main thread sees the finished value. The other
    // thread shows that the store belongs to the process and not to a thread.
    std::thread([&] { second = web_request(server.url("/store/next")); }).join();
    EXPECT_EQ(second, "next");

    // A caller that keeps its own cookies switches the store off for its request.
    WebRequestOptions own;
    // Even an empty text counts as the caller's own cookies: the last request must go out without
    // a Cookie line although the store holds sid for this host and path.
    own.cookies = "";
    EXPECT_EQ(web_request(server.url("/store/own"), own), "next");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nCookie: sid=s3cr3t\r\n"), std::string::npos);
    EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos);
}

// The value of a request's Cookie line, or "(none)".
std::string cookie_line(const std::string& request) {
    // Searching with the leading CR LF finds the name only at the start of a line; 10 is the
    // length of that searched text. If a request has two Cookie lines, the first one is returned.
    const std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos) return "(none)";
    return request.substr(at + 10, request.find("\r\n", at + 10) - at - 10);
}

// The shared store keeps its lasting cookies in a file of the test's own; afterwards none, as
// for every other test.
class CookieFileTest : public test::TempFolderTest {
protected:
    // Sets the path only. Each test attaches the file itself, so that it can first write old
    // content into it.
    void SetUp() override {
        TempFolderTest::SetUp();
        path_ = (dir_ / kCookieFileName).string();
    }
    // Detaches the shared store before the folder is cleaned up, so later tests neither read nor
    // write this file.
    void TearDown() override {
        set_cookie_file("");
        TempFolderTest::TearDown();
    }
    // A line of the cookie file, as another process of the client would save it.
    static std::string file_line(const std::string& name, const std::string& value, const std::string& expires) {
        // Seven tab-separated fields of the Netscape cookie format: host, whether subdomains
        // match, path, whether HTTPS is required, expiry in seconds since 1970, name and value.
        return "127.0.0.1\tFALSE\t/\tFALSE\t" + expires + "\t" + name + "\t" + value + "\n";
    }
    std::string path_;
};

TEST_F(CookieFileTest, CookiesWithAnExpiryComeBackInTheNextRunAndOnlyThey) {
    put(path_, "# Netscape HTTP Cookie File\n" + file_line("stale", "1", "1000000000"));
    set_cookie_file(path_);
    RawServer server([](const std::string& request) {
        if (!request.starts_with("GET /set ")) return answer("", "ok");
        return answer(
            "Set-Cookie: lang=zh; expires=Fri, 01 Jan 2049 00:00:00 GMT; Path=/\r\n"
            "Set-Cookie: sid=s3cr3t; Path=/\r\n"
            "Set-Cookie: gone=1; expires=Thu, 01 Jan 2015 00:00:00 GMT; Path=/\r\n",
            "set");
    });
    const std::string other_host = "http://localhost:" + std::to_string(server.port());
    EXPECT_EQ(get(path_).find("stale"), std::string::npos) << "an expired cookie leaves the file at the start";

    const auto mode = [this] {
        struct stat st {};
        return ::stat(path_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(web_request(server.url("/set")), "set");
    EXPECT_EQ(mode(), 0600u) << "the file is the user's own from its first save";
    EXPECT_EQ(web_request(server.url("/this-run")), "ok");
    // A file others may read (a copy, an editor) is the user's own again at the next start.
    ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
    set_cookie_file(path_);  // the next run
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(web_request(server.url("/next-run")), "ok");
    EXPECT_EQ(web_request(other_host + "/other-host"), "ok");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(cookie_line(requests[0]), "(none)");
    const std::string this_run = cookie_line(requests[1]);
    EXPECT_TRUE(this_run == "lang=zh; sid=s3cr3t" || this_run == "sid=s3cr3t; lang=zh") << this_run;
    EXPECT_EQ(cookie_line(requests[2]), "lang=zh");
    EXPECT_EQ(cookie_line(requests[3]), "(none)") << "another host name of the same server";

    const std::string kept = get(path_);
    EXPECT_NE(kept.find("\tlang\tzh"), std::string::npos);
    EXPECT_EQ(kept.find("s3cr3t"), std::string::npos) << "a session cookie stays in memory";
    EXPECT_EQ(kept.find("gone"), std::string::npos);
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(entries().size(), 1u) << "no temporary file is left";
}

TEST_F(CookieFileTest, WhatTheServiceDeletesLeavesTheFileAndWhatAnotherRunSavedStays) {
    set_cookie_file(path_);
    RawServer server([](const std::string& request) {
        // skin names no Path. The default path derived from "/set" is "/", so it too is due on the
        // later requests.
        if (request.starts_with("GET /set "))
            return answer("Set-Cookie: lang=zh; Max-Age=86400; Path=/\r\nSet-Cookie: skin=blue; Max-Age=86400\r\n", "");
        // A server deletes a cookie by sending it again with an expiry in the past.
        if (request.starts_with("GET /delete "))
            return answer("Set-Cookie: lang=; expires=Thu, 01 Jan 1970 00:00:01 GMT; Path=/\r\n", "");
        return answer("", "");
    });
    web_request(server.url("/set"));
    // Meanwhile another run of the client, on the same file, saves a cookie of its own.
    put(path_, get(path_) + file_line("theirs", "7", "2500000000"));
    // The file now holds a line the store did not write. Saving the deletion must drop lang and
    // keep that line; writing out just the memory of this run would lose "theirs".
    web_request(server.url("/delete"));
    set_cookie_file(path_);  // the next run
    web_request(server.url("/next-run"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string next = cookie_line(requests[2]);
    EXPECT_EQ(next.find("lang"), std::string::npos) << next;
    EXPECT_NE(next.find("skin=blue"), std::string::npos) << next;
    EXPECT_NE(next.find("theirs=7"), std::string::npos) << next;
    EXPECT_EQ(get(path_).find("lang"), std::string::npos);
}

// A file of up to 1 MiB is read; a larger one is not (no service sets that many cookies).
TEST_F(CookieFileTest, AFileOfOneMebibyteIsReadAndOneByteMoreIsNot) {
    RawServer server(answer("", "ok"));
    const std::string head = "# Netscape HTTP Cookie File\n";
    const std::string line = file_line("kept", "1", "2500000000");
    for (const std::size_t size : {std::size_t{1024 * 1024}, std::size_t{1024 * 1024 + 1}}) {
        SCOPED_TRACE(size);
        put(path_, head + "#" + std::string(size - head.size() - line.size() - 2, 'x') + "\n" + line);
        ASSERT_EQ(get(path_).size(), size);
        set_cookie_file(path_);
        EXPECT_EQ(web_request(server.url("/")), "ok");
        EXPECT_EQ(cookie_line(server.requests().back()), size <= 1024 * 1024 ? "kept=1" : "(none)");
    }
}

// In a shared folder (--settings there) another account may plant the cookie file, as a link
// or as a file of its own: its cookies are never sent, and nothing is written through it.
TEST_F(CookieFileTest, APlantedCookieFileIsNeitherReadNorWritten) {
    RawServer server([](const std::string& request) {
        if (request.starts_with("GET /set ")) return answer("Set-Cookie: mine=2; Max-Age=86400; Path=/\r\n", "set");
        return answer("", "ok");
    });
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted_target = (dir_ / "their-cookies.txt").string();
    const std::string planted = "# Netscape HTTP Cookie File\n" + file_line("planted", "1", "2500000000");
    put(planted_target, planted);
    ::chmod(planted_target.c_str(), 0644);
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void(const std::string& cookie_file)> plant;
    } cases[] = {
        {"a link in a folder others may write in", false,
         [&](const std::string& f) { std::filesystem::create_symlink(planted_target, f); }},
        {"another user's file", true,
         [&](const std::string& f) {
             put(f, planted);
             ::chmod(f.c_str(), 0644);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // giving a file away needs root
        const std::string cookie_file = (shared / kCookieFileName).string();
        std::filesystem::remove(cookie_file);
        c.plant(cookie_file);
        set_cookie_file(cookie_file);  // starts the store afresh from the file
        const std::size_t before = server.requests().size();
        EXPECT_EQ(web_request(server.url("/set")), "set");
        EXPECT_EQ(web_request(server.url("/again")), "ok");
        EXPECT_EQ(cookie_line(server.requests().at(before)), "(none)") << "the planted cookie is never sent";
        EXPECT_EQ(cookie_line(server.requests().back()), "mine=2");
        EXPECT_EQ(get(planted_target), planted);
        EXPECT_EQ(get(cookie_file), planted);
        struct stat st {};
        ASSERT_EQ(::stat(cookie_file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "its mode is not touched either";
    }
}

TEST(WebRequest, FollowsAMovedPermanentlyToTheNewOriginWithTheFirstPath) {
    RawServer target(answer("Set-Cookie: c=3; path=/\r\n", "moved here"));
    // The Location is a bare origin, so the path and query of the first address have to be carried
    // over. target is built first because its port goes into this answer.
    RawServer first("HTTP/1.1 301 Moved Permanently\r\nLocation: " + target.origin() + "\r\nContent-Length: 0\r\n\r\n");
    const std::string url = first.url("/tq.html?a=1");
    WebRequestOptions options;
    options.method = 1;
    options.body = "k=v";
    // Keeps libcurl from following, which leaves the 301 to the routine's own handling.
    options.no_redirect = 1;
    options.cookies = "a=1";
    options.redirects = Redirects::any_web;  // a move to another origin is allowed only so
    HttpResult result;

    EXPECT_EQ(web_request(url, options, &result), "moved here");
    // Same arguments: the completed block (Referer still the first address, without its
    // query; cookie line appended once more with the merged text) and the same body.
    EXPECT_EQ(target.only_request(), "POST /tq.html?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(target.port()) +
                                         "\r\nUser-Agent: " + kAgent + "\r\n" + default_block(first.url("/tq.html")) +
                                         "\r\nCookie: a=1\r\nCookie: a=1\r\n"
                                         "Content-Length: 3\r\n\r\nk=v");
    // The cookie from the second answer is merged once, even though the second request carried the
    // cookie line twice.
    EXPECT_EQ(options.cookies, "c=3; a=1");
    EXPECT_EQ(result.response_cookies, "c=3");
}

TEST(WebRequest, OnlyAHttp11MovedWith301IsFollowedByTheRoutine) {
    RawServer target(answer("", "target"));
    struct Case {
        const char* name;
        std::string status_line;
    };
    // Each case misses one condition: the first has "Moved" without 301, the second 301 without
    // "Moved", the third both but under HTTP/1.0.
    const Case cases[] = {
        {"302", "HTTP/1.1 302 Moved Temporarily"},
        {"301 without Moved", "HTTP/1.1 301 Permanently Relocated"},
        {"HTTP/1.0", "HTTP/1.0 301 Moved Permanently"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer first(c.status_line + "\r\nLocation: " + target.url("/x") + "\r\nContent-Length: 4\r\n\r\nstay");
        WebRequestOptions options;
        options.no_redirect = 1;
        HttpResult result;
        EXPECT_EQ(web_request(first.url("/p"), options, &result), "stay");
        // A redirect that is not followed is still reported, so the caller can act on it.
        EXPECT_EQ(result.redirect_target, target.url("/x"));
    }
    // One target serves all the cases, so a single check at the end covers them.
    EXPECT_TRUE(target.requests().empty());
}

TEST(WebRequest, RedirectsFollowedByLibcurlReportTheLastResponse) {
    RawServer target(answer("X-Last: yes\r\n", "landed"));
    RawServer first("HTTP/1.1 302 Found\r\nLocation: " + target.url("/land?z=9") +
                    "\r\nSet-Cookie: early=1\r\nContent-Length: 0\r\n\r\n");
    WebRequestOptions options;
    options.method = 1;
    options.body = "k=v";
    options.redirects = Redirects::any_web;  // a body stays on its origin unless told so
    HttpResult result;

    EXPECT_EQ(web_request(first.url("/start"), options, &result), "landed");
    // On a 302 libcurl turns the POST into a GET, so the second request carries no body.
    EXPECT_TRUE(target.only_request().starts_with("GET /land?z=9 HTTP/1.1\r\n"));
    // The headers of the 302 are dropped when the next response starts; its early=1 cookie
    // therefore does not appear in response_cookies either.
    EXPECT_EQ(result.raw_headers, "HTTP/1.1 200 OK\r\nX-Last: yes\r\nContent-Length: 6\r\n");
    EXPECT_EQ(result.response_cookies, "");
}

TEST(WebRequest, RedirectLoopsEndWithTheEmptyText) {
    // Each server sends the client back to itself, named by the Host line it was asked for.
    auto back_to_self = [](const std::string& status_line) {
        return [status_line](const std::string& request) {
            const size_t at = request.find("\r\nHost: ") + 8;
            return status_line + "\r\nLocation: http://" + request.substr(at, request.find("\r\n", at) - at) +
                   "/\r\nContent-Length: 0\r\n\r\n";
        };
    };
    RawServer moved(back_to_self("HTTP/1.1 301 Moved Permanently"));
    RawServer found(back_to_self("HTTP/1.1 302 Found"));
    WebRequestOptions own;
    own.no_redirect = 1;

    // The first loop is followed by the routine itself, the second by libcurl. Both end after the
    // same number of hops.
    EXPECT_EQ(web_request(moved.url("/"), own), "");
    EXPECT_EQ(web_request(found.url("/")), "");
    EXPECT_EQ(moved.requests().size(), 11u);  // the request and ten follow-ups
    EXPECT_EQ(found.requests().size(), 11u);
}

TEST(WebRequest, AnAnswerThatEndsInsideItsHeaderBlockIsBrokenWhateverItsStatus) {
    // The peer hangs up before the blank line that ends its headers: nothing of it is taken,
    // not even a Location (here a relative one that leads back to the same server, whose
    // request line then holds a "Content-Length:" of its own).
    const std::string cut = "\r\nLocation: h/next-T\xB1:Content-Length:1/x\r\n\0\0\0\0\0C; tt";
    for (const std::string status : {"HTTP/1.1 301 M", "HTTP/1.1 302 Found", "HTTP/1.1 200 OK"}) {
        SCOPED_TRACE(status);
        RawServer server(status + cut);
        for (const int no_redirect : {0, 1}) {
            WebRequestOptions options;
            options.no_redirect = no_redirect;
            HttpResult result;
            EXPECT_EQ(web_request(server.url("/"), options, &result), "");
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(result.raw_headers, std::string(5000, ' '));
        }
        EXPECT_EQ(server.requests().size(), 2u) << "one request each, nothing followed";
    }
}

TEST(WebRequest, AHeaderBlockThatDoesNotFitTheBufferIsNotLookedAt) {
    // The block counts every line with its CR LF and the empty line that ends it; with a
    // terminating zero it must fit 5000 bytes.
    const std::string utf8_body = "全国";  // UTF-8 source bytes
    const std::string blanks(5000, ' ');
    // The limit lies between 4999 and 5000: 4999 bytes plus the zero make exactly 5000, while 5000
    // plus the zero make 5001.
    for (const size_t block : {4998u, 4999u, 5000u, 5001u, 5002u}) {
        SCOPED_TRACE(block);
        std::string head =
            "HTTP/1.1 200 OK\r\nSet-Cookie: big=1; path=/\r\nLocation: /else\r\n"
            "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 6\r\n";
        const std::string pad_line = "X-Pad: \r\n";
        // The padding fills what is left after the closing CR LF, the lines so far and the nine
        // fixed bytes of the X-Pad line, so the head comes to exactly block bytes.
        head += "X-Pad: " + std::string(block - 2 - head.size() - pad_line.size(), 'p') + "\r\n";
        ASSERT_EQ(head.size() + 2, block);
        RawServer server(head + "\r\n" + utf8_body);
        WebRequestOptions options;
        options.cookies = "a=1";
        HttpResult result;

        const std::string body = web_request(server.url("/big"), options, &result);
        if (block <= 4999) {
            EXPECT_EQ(result.raw_headers, head);
            EXPECT_EQ(result.redirect_target, "/else");
            EXPECT_EQ(result.response_cookies, "big=1");
            EXPECT_EQ(options.cookies, "big=1; a=1");
            EXPECT_EQ(body, "全国"_gbk);
        } else {
            // The buffer keeps its initial 5000 blanks. Nothing can be read from it, so no cookie
            // is merged, and the charset goes unseen, which leaves the body in UTF-8.
            EXPECT_EQ(result.raw_headers, blanks);
            EXPECT_EQ(result.redirect_target, blanks);
            EXPECT_EQ(result.response_cookies, "");
            EXPECT_EQ(options.cookies, "a=1");
            EXPECT_EQ(body, utf8_body);
        }
    }
}

TEST(WebRequest, ConvertsUtf8AnswersToGbk) {
    const std::string chinese = "全国";  // UTF-8 source bytes
    const std::string gbk = "全国"_gbk;
    struct Case {
        const char* name;
        std::string head_lines;
        std::string body;
        std::string expected;
    };
    // Counted from one, "utf-8" begins at position 499 here and at 500 in the next text, the first
    // place that is no longer searched.
    const std::string at499 = std::string(498, 'x') + "utf-8 ";
    const std::string at500 = std::string(499, 'x') + "utf-8 ";
    // The declaration in the body must be in lower case, while the header may use capitals. The
    // header case has its body declaration out of reach, so the header alone causes the
    // conversion. The last two cases show that the search looks past a zero byte although the
    // returned text ends there; their explicit lengths keep the zero inside the string.
    const Case cases[] = {
        {"declared at the start", "", "charset=utf-8 " + chinese, "charset=utf-8 " + gbk},
        {"declared at position 499", "", at499 + chinese, at499 + gbk},
        {"declared at position 500", "", at500 + chinese, at500 + chinese},
        {"declared in capitals", "", "charset=UTF-8 " + chinese, "charset=UTF-8 " + chinese},
        {"named by the headers", "Content-Type: text/html; charset=UTF-8\r\n", at500 + chinese, at500 + gbk},
        {"not declared", "", chinese, chinese},
        {"cut at a zero byte", "", std::string("ab\0cd", 5), "ab"},
        {"declared after a zero byte", "", chinese + std::string("\0", 1) + "utf-8", gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(answer(c.head_lines, c.body));
        EXPECT_EQ(web_request(server.url("/page")), c.expected);
    }
}

TEST(WebRequest, ALargeUtf8AnswerConvertsLikeASmallOne) {
    // Several MB of multi-byte characters with now and then a broken sequence, a stray byte and
    // a letter with a combining mark.
    std::string body = "charset=utf-8\n";
    // An ordinary piece has 7 bytes. Each 150th, starting with the first, holds a three-byte
    // character cut after two bytes, the byte FF, which is not valid UTF-8, and a "u" with a
    // combining diaeresis.
    for (int i = 0; body.size() < 3'500'000; ++i) body += i % 150 ? "全国x" : "全\xE5\x85y\xFFu\xCC\x88";
    RawServer server(answer("", body));
    const std::string converted = web_request(server.url("/large"));
    // An ordinary piece shrinks from 7 bytes to 5, so about 2.5 million are expected. The bound
    // rules out that both sides of the next comparison are empty or cut short.
    EXPECT_GT(converted.size(), 2'000'000u);
    EXPECT_TRUE(converted == utf8_to_gbk_bytes(body));  // no megabyte diff on failure
}

TEST(WebRequest, FailuresGiveTheEmptyText) {
    // A bound port nobody listens on refuses the connection.
    const int unused = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket stays bound until the call is over, so no other program can take the port and
    // answer.
    ASSERT_EQ(bind(unused, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(unused, reinterpret_cast<sockaddr*>(&addr), &len);
    WebRequestOptions options;
    HttpResult result;
    EXPECT_EQ(web_request("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", options, &result), "");
    // No header arrived, so the buffer is handed back as it was filled at the start.
    EXPECT_EQ(result.raw_headers, std::string(5000, ' '));
    close(unused);

    // A peer that hangs up without answering, and one that sends less than it announced.
    RawServer silent("");
    EXPECT_EQ(web_request(silent.url("/")), "");
    // Nine bytes of the announced 100 arrive; the part received is discarded and not returned as
    // an answer.
    RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
    EXPECT_EQ(web_request(truncated.url("/")), "");
}

TEST(WebRequest, AStopRequestEndsAnExchangeInFlight) {
    // The long delay makes the two outcomes easy to tell apart: without a working stop, the call
    // would last about 20 seconds.
    RawServer slow(answer("", "late"), 20s);
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point stopped_at;
    std::thread stopper([&] {
        // Once the peer has the request and holds its answer back, the exchange is in flight.
        EXPECT_TRUE(slow.wait_for_requests(1, 10s));
        // Stored before the flag is raised. The main thread reads it after the join, so it needs
        // no lock.
        stopped_at = std::chrono::steady_clock::now();
        stop = true;
    });
    EXPECT_EQ(web_request(slow.url("/tqdx.html"), 1, "a=b", &stop), "");
    // Taken before the join, so the time covers the call alone.
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_LT(ended - stopped_at, 3s) << "the stop reached the exchange, far from the 20-s answer";
    EXPECT_EQ(slow.requests().size(), 1u);

    // Already stopped: nothing is sent.
    RawServer idle(answer("", "x"));
    // stop is still true from the first half, so the call must return before it connects.
    EXPECT_EQ(web_request(idle.url("/"), 0, "", &stop), "");
    EXPECT_TRUE(idle.requests().empty());
}

TEST(WebRequest, AnHttpsAddressInAnyLetterCaseSpeaksTls) {
    // The plain peer cannot complete the handshake, so the call fails; what matters is that
    // it opened with a TLS handshake record.
    RawServer plain(answer("", "plain"));
    EXPECT_EQ(web_request("HTTPS://127.0.0.1:" + std::to_string(plain.port()) + "/s"), "");
    const std::string hello = plain.only_request();
    // 0x16 marks a handshake record and 0x03 is the major version of the TLS record layer.
    // read_request returns at that first byte, which is why the hello is recorded at all.
    EXPECT_TRUE(hello.starts_with("\x16\x03"));
}

TEST(WebRequest, AGivenProxyCarriesPlainHttpRequests) {
    RawServer proxy(answer("", "via proxy"));
    WebRequestOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    // The proxy answers by itself, so nothing has to listen on port 9. The full address in the
    // request line is the form meant for a proxy.
    EXPECT_EQ(web_request("http://127.0.0.1:9/path?q=1", options), "via proxy");
    EXPECT_TRUE(proxy.only_request().starts_with("GET http://127.0.0.1:9/path?q=1 HTTP/1.1\r\n"));
}

TEST(WebRequest, ConcurrentCallsEachGetTheirOwnAnswer) {
    // Answers with the path it was asked for, so an answer that reaches the wrong caller shows up
    // as a mismatch.
    RawServer echo([](const std::string& request) {
        const size_t start = request.find(' ') + 1;
        return answer("", request.substr(start, request.find(' ', start) - start));
    });
    constexpr int kThreads = 6;
    constexpr int kCalls = 20;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                if (web_request(echo.url(path), 1, "n=" + std::to_string(i)) != path) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    // 6 threads with 20 calls make 120 requests: none was lost and none was sent twice.
    EXPECT_EQ(echo.requests().size(), static_cast<size_t>(kThreads * kCalls));
}

}  // namespace
}  // namespace quorvel
