// Starts quorvel-sim (QUORVEL_SIM_PATH) for a test, on 127.0.0.1 and a free port unless told
// otherwise, reads its port from the first line it prints, collects its request log, and
// ends it on destruction. Also a raw one-shot HTTP exchange for tests that look at bytes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

// Sends `request` as it is to 127.0.0.1:port and returns every byte received until the server
// closes the connection or `timeout_ms` passes without data. Empty when nobody listens.
inline std::string raw_exchange(int port, const std::string& request, int timeout_ms = 5000) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// A request of HTTP/1.1 with "Connection: close", so that raw_exchange ends with the answer.
inline std::string raw_request(const std::string& method, const std::string& target, const std::string& body = {}) {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST")
        r += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n";
    return r + "\r\n" + body;
}

class SimProcess {
public:
    // `args` are quorvel-sim's switches, e.g. {"--code-delay-ms", "200"}; port 0 picks a free one.
    explicit SimProcess(std::vector<std::string> args = {}, int port = 0) : args_(std::move(args)) { start(port); }
    ~SimProcess() {
        stop();
        release_port();
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The lines printed after the first: the account line, then one line per request.
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t count_log(const std::string& needle) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& line : lines_)
            if (line.find(needle) != std::string::npos) ++n;
        return n;
    }
    // Waits until at least `count` log lines contain `needle`.
    bool wait_for_log(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& line : lines_)
                if (line.find(needle) != std::string::npos) ++n;
            return n >= count;
        });
    }

    // Requests of `path` that have come in, their answers perhaps still on the way (a delay or
    // a slow fault); needs the switch --log-arrivals. A window test polls this with
    // QTest::qWaitFor, so that its event loop keeps running meanwhile.
    std::size_t arrivals(const std::string& path) const { return count_log("arrived " + path); }
    // Waits until `count` requests of `path` have come in (blocks the calling thread).
    bool wait_for_arrival(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                          std::size_t count = 1) {
        return wait_for_log("arrived " + path, timeout, count);
    }
    // Every line the stand-in logged before this call: a control request is logged after them
    // all and comes through the same pipe, so once its line is here, so are theirs.
    std::vector<std::string> settled_log() {
        const std::size_t before = count_log("POST /_sim/config");
        if (!configure("")) return log();
        wait_for_log("POST /_sim/config", std::chrono::seconds(10), before + 1);
        return log();
    }

    // count_log over settled_log: exact for every request answered before the call.
    std::size_t settled_count(const std::string& needle) {
        settled_log();
        return count_log(needle);
    }

    // Changes the running stand-in: a form such as "fault=drop@/tq.html#2&delay_ms=100".
    bool configure(const std::string& form) {
        std::string answer = raw_exchange(port_, raw_request("POST", "/_sim/config", form));
        return answer.rfind("HTTP/1.1 200", 0) == 0;
    }

    // Ends the stand-in (the service is down) ...
    void stop() {
        const int port = port_;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        // While it is down its port stays bound here, not listened on: connections are refused,
        // as by a service that is down, and no other test's server can take the port meanwhile.
        release_port();
        if (port > 0) held_ = hold(port);
    }
    // ... and brings it back on the same port with the same switches (its state starts afresh).
    bool restart() {
        int port = port_;
        stop();
        start(port);
        return running() && port_ == port;
    }

private:
    // A socket bound to 127.0.0.1:`port` without listening, or -1.
    static int hold(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    void release_port() {
        if (held_ >= 0) ::close(held_);
        held_ = -1;
    }

    void start(int port) {
        release_port();
        port_ = -1;
        pending_.clear();
        std::vector<std::string> args{QUORVEL_SIM_PATH, "--port", std::to_string(port)};
        args.insert(args.end(), args_.begin(), args_.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test program
            if (::getppid() != parent) ::_exit(127);
            ::dup2(fds[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        out_ = fds[0];
        std::string first = read_line(10000);
        const std::string marker = "listening on 127.0.0.1:";
        if (size_t at = first.find(marker); at != std::string::npos)
            port_ = std::atoi(first.c_str() + at + marker.size());
        if (port_ <= 0) {
            stop();
            return;
        }
        reader_ = std::thread([this] {
            for (;;) {
                std::string line = read_line(-1);
                if (line.empty() && eof_) return;
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
                changed_.notify_all();
            }
        });
    }

    // One line from the stand-in's output (without its LF); empty at the end or on time-out.
    std::string read_line(int timeout_ms) {
        eof_ = false;
        for (;;) {
            if (size_t lf = pending_.find('\n'); lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) return {};
            char buffer[4096];
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                eof_ = true;
                return {};
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int port_ = -1;
    int held_ = -1;  // the port of a stand-in that is down
    int out_ = -1;
    bool eof_ = false;
    std::string pending_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace quorvel::test
