// A TLS server on 127.0.0.1 whose certificate nobody can verify: self-signed, made at start
// for "127.0.0.1" (so only the missing trust stands between a client and it); or one whose
// certificate a TestAuthority issued for a name of the test's choice. It counts the
// connections that opened with a TLS handshake and keeps every byte that came through a
// session that was set up; a peer that took the session would get a login's answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quorvel::test {

// A certificate authority made for one test, its certificate written to a PEM file that a
// client may be told to trust.
class TestAuthority {
public:
    explicit TestAuthority(std::string pem_path) : pem_path_(std::move(pem_path)) {
        key_ = EVP_EC_gen("P-256");
        cert_ = make(key_, "Quorvel test authority", nullptr, nullptr, "critical,CA:TRUE", nullptr);
        if (std::FILE* out = std::fopen(pem_path_.c_str(), "w")) {
            PEM_write_X509(out, cert_);
            std::fclose(out);
        }
    }
    ~TestAuthority() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& pem_path() const { return pem_path_; }
    // A certificate for `key` with the subject alternative name `san` ("IP:127.0.0.1",
    // "DNS:other.example"), signed by this authority. The caller frees it.
    X509* issue(EVP_PKEY* key, const char* san) const { return make(key, "peer", cert_, key_, "CA:FALSE", san); }

    static X509* make(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      const char* constraints, const char* san) {
        X509* cert = X509_new();
        if (!cert || !key) return cert;
        X509_set_version(cert, 2);
        static std::atomic<long> serial{1};
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX v3{};
        X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        for (const auto& [nid, value] :
             {std::pair{NID_basic_constraints, constraints}, std::pair{NID_subject_alt_name, san}}) {
            if (!value) continue;
            if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value)) {
                X509_add_ext(cert, ext, -1);
                X509_EXTENSION_free(ext);
            }
        }
        X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
        return cert;
    }

private:
    std::string pem_path_;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

class TlsPeer {
public:
    // Self-signed for 127.0.0.1 without `authority`; else issued by it for `san`.
    explicit TlsPeer(const TestAuthority* authority = nullptr, const char* san = "IP:127.0.0.1") {
        // A client that hangs up while the answer goes out must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = authority ? authority->issue(key, san) : self_signed(key);
        const bool ready =
            ctx_ && key && cert && SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (!ready || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsPeer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Connections whose first byte began a TLS handshake.
    int hellos() const { return hellos_; }
    // Everything a client sent inside a session it accepted.
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    static X509* self_signed(EVP_PKEY* key) {
        return TestAuthority::make(key, "127.0.0.1", nullptr, nullptr, nullptr, "IP:127.0.0.1");
    }

    // Waits in slices of 20 ms so that stopping_ is noticed soon: 5000 ms is at most 250 polls. A
    // hangup or error also gives true, and the caller's next read finds it.
    bool readable(int fd, int timeout_ms) {
        pollfd p{fd, POLLIN, 0};
        for (int waited = 0; !stopping_ && waited < timeout_ms; waited += 20)
            if (::poll(&p, 1, 20) > 0) return true;
        return false;
    }

    void serve() {
        while (!stopping_) {
            if (!readable(fd_, 1 << 30)) continue;
            const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            char first = 0;
            // The peek leaves the byte for SSL_accept to read. 0x16 is the TLS record type for a
            // handshake; counting before the handshake includes clients that then refuse the
            // certificate.
            if (readable(conn, 5000) && ::recv(conn, &first, 1, MSG_PEEK) == 1 && first == '\x16') ++hellos_;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, conn);
            if (SSL_accept(ssl) == 1) {
                std::string request;
                char buffer[4096];
                // Stops at the blank line that ends the headers, after 2 seconds of silence, or
                // when the session ends; what came until then is kept.
                while (request.find("\r\n\r\n") == std::string::npos && readable(conn, 2000)) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                {
                    // Stored before the answer goes out, so a client that has the answer finds its
                    // request in received().
                    std::lock_guard lock(mutex_);
                    received_ += request;
                }
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 32\r\nConnection: close\r\n\r\n0123456789abcdef0123456789abcdef";
                SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(ssl);
            }
            // A refused handshake leaves entries in this thread's error queue, which would
            // otherwise carry over to the next connection.
            ERR_clear_error();
            SSL_free(ssl);
            ::close(conn);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> hellos_{0};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace quorvel::test
