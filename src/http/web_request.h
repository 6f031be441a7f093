// The one HTTP routine of the client, on libcurl. It sends what the service expects of a
// browser-era client (fixed User-Agent, Referer, Accept, Accept-Language, Content-Type),
// reads the whole answer, follows a "301 Moved" itself, converts UTF-8 answers to GBK and
// returns the body. Every failure is the empty text. Safe to call from several threads.
// A connect that takes over 15 s, or an answer that stalls (under 1 byte/s for 30 s), fails;
// a stop request ends an exchange in flight within about a second. Callers that bring no
// cookie text share one in-memory cookie store for the life of the process.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace quorvel {

// How an exchange ended: an answer came (its body may still be empty), it failed (no
// connection, a time-out, a broken or refused answer), or a stop request ended it.
enum class Outcome { done, failed, stopped };

// The three out-values of an exchange, written only once the request was sent, and how the
// exchange ended, always written.
struct HttpResult {
    std::string response_cookies;
    std::string redirect_target;
    std::string raw_headers;
    Outcome outcome = Outcome::failed;
};

struct WebRequestOptions {
    int method = 0;                      // 1 = POST, otherwise GET
    std::string body;                    // form body, sent unchanged
    std::optional<std::string> cookies;  // given: handled by hand and merged (in/out)
    std::string extra_headers;           // CR LF separated; completed in place (in/out)
    int no_redirect = 0;                 // non-zero: no automatic redirects
    std::string body_bytes;              // raw POST body; filled from `body` when empty (in/out)
    std::optional<std::string> proxy;    // "host:port"
    // Set from another thread to abandon the exchange; the call then returns the empty text.
    const std::atomic<bool>* stop = nullptr;
};

std::string web_request(const std::string& url, WebRequestOptions& options, HttpResult* result = nullptr);
// The client's own calls: URL, method and body only.
std::string web_request(const std::string& url, int method = 0, const std::string& body = {},
                        const std::atomic<bool>* stop = nullptr);

}  // namespace quorvel
