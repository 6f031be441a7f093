// Real proxies for tests, on 127.0.0.1 and a free port: tinyproxy (HTTP, optionally with Basic
// credentials) and microsocks (SOCKS5, optionally with a user name and password). Each runs in
// the foreground as a child of the test, writes its own log into a temporary folder, and ends
// with the object. TINYPROXY_PATH and MICROSOCKS_PATH name the programs (scripts/setup
// installs them).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

// A port on 127.0.0.1 that nobody listened on a moment ago: the kernel's pick for a socket
// that is closed again at once.
inline int unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// A port on 127.0.0.1 held bound but never listened on, for as long as this lives: every
// connection to it is refused at once, and no other server can take it meanwhile (a port
// merely free a moment ago may be any other test's by the time the client connects).
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = -1;
};

// Whether process `pid` holds the socket that listens on 127.0.0.1:`port` (that socket's inode in
// /proc/net/tcp among the process's descriptors). Another program may take a port picked for a
// proxy before the proxy binds it: then merely accepting connections would let something else
// stand in for the proxy.
inline bool listens_on(pid_t pid, int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream tcp("/proc/net/tcp");
    std::string line, inode;
    std::getline(tcp, line);  // the column names
    while (inode.empty() && std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
        if (address == local && state == "0A") inode = node;  // 0A: listening
    }
    if (inode.empty()) return false;
    const std::string socket = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (std::filesystem::read_symlink(fd.path(), link_ec).string() == socket) return true;
    }
    return false;
}

// One proxy program: started on a free port (another one when that port was taken meanwhile),
// ready once it accepts connections.
class ProxyProcess {
public:
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;
    virtual ~ProxyProcess() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Why it did not start, for the test's failure message.
    const std::string& problem() const { return problem_; }

    // The proxy's log as written so far.
    std::vector<std::string> log() const {
        std::ifstream in(log_path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::size_t count_log(const std::string& needle) const {
        std::size_t n = 0;
        for (const std::string& line : log())
            if (line.find(needle) != std::string::npos) ++n;
        return n;
    }
    // Waits until at least `count` lines of the log contain `needle` (the proxy writes a line
    // as it handles a request, which may be a moment after the answer went out).
    bool wait_for_log(const std::string& needle, std::size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (count_log(needle) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::string log_text() const {
        std::ostringstream out;
        for (const std::string& line : log()) out << line << '\n';
        return out.str();
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

protected:
    explicit ProxyProcess(std::string name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "proxy";
        dir_ = std::filesystem::temp_directory_path() /
               ("quorvel_" + name + "_" + test + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()));
        std::filesystem::create_directories(dir_);
        log_path_ = (dir_ / (name + ".log")).string();
    }
    // Tries a few free ports: another process may take the one picked before the proxy binds it.
    void start(const std::string& program, const std::string& what) {
        if (program.empty()) {
            problem_ = what + " is not installed (scripts/setup installs it)";
            return;
        }
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = unused_port();
            if (port_ <= 0) continue;
            std::filesystem::remove(log_path_);
            launch(program, arguments(port_));
            if (pid_ <= 0) continue;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!listens_on(pid_, port_)) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
                    if (::waitpid(pid_, &status, WNOHANG) == 0) stop();
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (pid_ <= 0) problem_ = what + " did not start; its log:\n" + log_text();
    }

    virtual std::vector<std::string> arguments(int port) = 0;

    std::filesystem::path dir_;
    std::string log_path_;

private:
    static int& serial() {
        static int n = 0;
        return n;
    }

    // Runs the program with its output (and anything it logs there) appended to the log file.
    void launch(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test program
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
    }

    pid_t pid_ = -1;
    int port_ = -1;
    std::string problem_;
};

// tinyproxy as an HTTP proxy; it logs each request line, e.g.
// "Request (file descriptor 5): POST http://127.0.0.1:4000/api.html HTTP/1.1".
class TinyProxy : public ProxyProcess {
public:
    // With a user name, the proxy asks for it and `password` (Basic).
    explicit TinyProxy(std::string user = {}, std::string password = {})
        : ProxyProcess("tinyproxy"), user_(std::move(user)), password_(std::move(password)) {
        start(TINYPROXY_PATH, "tinyproxy");
    }
    ~TinyProxy() override { stop(); }

    // The request lines it handled that start with `request`, e.g. "POST http://127.0.0.1:4000/api.html".
    std::size_t requests(const std::string& request) const { return count_log("): " + request); }
    // How it names itself in the Via header of each request it hands on.
    static constexpr const char* kViaName = "quorvel-test-proxy";

protected:
    std::vector<std::string> arguments(int port) override {
        const std::string conf = (dir_ / "tinyproxy.conf").string();
        std::ofstream out(conf);
        out << "Port " << port << "\n"
            << "Listen 127.0.0.1\n"
            << "Timeout 30\n"
            << "LogFile \"" << log_path_ << "\"\n"
            << "LogLevel Connect\n"
            << "MaxClients 20\n"
            << "Allow 127.0.0.1\n"
            << "ViaProxyName \"" << kViaName << "\"\n";
        if (!user_.empty()) out << "BasicAuth " << user_ << " " << password_ << "\n";
        return {"-d", "-c", conf};
    }

private:
    std::string user_;
    std::string password_;
};

// microsocks as a SOCKS5 proxy; it logs each connection it made for a client, e.g.
// "client[4] 127.0.0.1: connected to localhost:4000".
class MicroSocks : public ProxyProcess {
public:
    // With a user name, the proxy asks for it and `password` (RFC 1929).
    explicit MicroSocks(std::string user = {}, std::string password = {})
        : ProxyProcess("microsocks"), user_(std::move(user)), password_(std::move(password)) {
        start(MICROSOCKS_PATH, "microsocks");
    }
    ~MicroSocks() override { stop(); }

protected:
    std::vector<std::string> arguments(int port) override {
        std::vector<std::string> args{"-i", "127.0.0.1", "-p", std::to_string(port)};
        if (!user_.empty()) args.insert(args.end(), {"-u", user_, "-P", password_});
        return args;
    }

private:
    std::string user_;
    std::string password_;
};

}  // namespace quorvel::test
