// web_request against a loopback server that answers every connection with the fuzzer's bytes
// and then closes. The answer may name any address (a Location, a 301 follow-up made of the
// header block): this program resolves no name and connects to nothing but 127.0.0.1.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_check.h"
#include "http/web_request.h"

using namespace quorvel;

// ---- the loopback-only guard ---------------------------------------------------------------
// libcurl calls these through the dynamic linker, so the definitions here take their place.

static std::atomic<unsigned long> refused_names{0};
static std::atomic<unsigned long> refused_connections{0};

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    // Only the loopback address itself, never a name: no query leaves the machine.
    if (node == nullptr || std::strcmp(node, "127.0.0.1") != 0) {
        ++refused_names;
        return EAI_NONAME;
    }
    struct addrinfo numeric {};
    if (hints) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    numeric.ai_family = AF_INET;
    return real(node, service, &numeric, result);
}

extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
    using Real = int (*)(int, const struct sockaddr*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "connect"));
    if (address == nullptr || address->sa_family != AF_INET || length < sizeof(sockaddr_in) ||
        reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
        ++refused_connections;
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, address, length);
}

namespace {

// ---- the server ------------------------------------------------------------------------------

class Server {
public:
    Server() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(listener_ >= 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        FUZZ_CHECK(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        FUZZ_CHECK(::listen(listener_, 64) == 0);
        socklen_t length = sizeof address;
        FUZZ_CHECK(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();  // lives as long as the process
    }

    int port() const { return port_; }

    void set_answer(std::string answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }

private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            read_request(fd);
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                answer = answer_;
            }
            std::string_view rest = answer;
            while (!rest.empty()) {
                const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::shutdown(fd, SHUT_WR);
            drain(fd);
            ::close(fd);
        }
    }

    // Up to the blank line and the body its Content-Length announces (the client sends GET and
    // small POST requests), or until the client stops sending for a moment.
    static void read_request(int fd) {
        std::string request;
        char buffer[4096];
        for (;;) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t body = 0;
                const std::size_t field = request.find("\r\nContent-Length:");
                if (field != std::string::npos && field < end)
                    body = std::strtoul(request.c_str() + field + 17, nullptr, 10);
                if (request.size() >= end + 4 + body) return;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Whatever the client still sends, so that closing does not reset the connection early.
    static void drain(int fd) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

Server& server() {
    static Server instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] {
        std::fprintf(stderr, "web_request fuzzer: refused %lu name look-ups and %lu connections off loopback\n",
                     refused_names.load(), refused_connections.load());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned switches = data[0];
    Server& s = server();
    s.set_answer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    WebRequestOptions options;
    options.method = switches & 1 ? 1 : 0;
    options.body = "user=demo&pass=%26";
    if (switches & 2) options.cookies = std::string("sid=1; lang=zh");
    options.no_redirect = switches & 4 ? 1 : 0;
    HttpResult result;
    const std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + (switches & 8 ? "/tq.html?a=1" : "/");
    const std::string body = web_request(url, options, &result);

    // A zero byte ends the answer; the header block is the last response's, and fits the
    // 5000-byte buffer with its last empty line and a zero, or reads as 5000 blanks.
    FUZZ_CHECK(body.find('\0') == std::string::npos);
    FUZZ_CHECK(result.raw_headers.size() + 3 <= 5000 || result.raw_headers == std::string(5000, ' '));
    return 0;
}
