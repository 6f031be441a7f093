// The one HTTP routine of the client, on libcurl. It sends what the service expects of a
// browser-era client (fixed User-Agent, Referer, Accept, Accept-Language, Content-Type),
// reads the whole answer, follows a "301 Moved" itself, converts UTF-8 answers to GBK and
// returns the body. Every failure is the empty text. Safe to call from several threads.
// A connect that takes over 15 s, an answer that stalls (under 1 byte/s for 30 s), or an
// exchange that is not over within its time limit (120 s unless told), fails; a stop request
// ends an exchange in flight within about a second. Callers that bring no cookie text share
// one cookie store (http/cookie_store.h).
// Redirects are followed here, hop by hop, each target checked before anything is sent to it:
// an exchange that carries a password or token never leaves its host and port.
// Every exchange goes through the proxy in force (http/proxy.h) unless its caller names one.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "http/proxy.h"

namespace quorvel {

// How an exchange ended: an answer came (its body may still be empty), it failed (no
// connection, a time-out, a broken or refused answer), or a stop request ended it.
enum class Outcome { done, failed, stopped };

// Why an exchange failed: what the person can be told about it.
enum class Failure {
    none,                 // it did not fail (or it was stopped)
    connect,              // the service could not be reached, or gave no usable answer
    proxy_connect,        // the proxy could not be reached, or is no proxy of its kind
    proxy_refused,        // the proxy was reached but could not (or would not) reach the service
    proxy_auth_missing,   // the proxy asks for a user name and password, and none were given
    proxy_auth_rejected,  // the proxy refused the user name or password
    proxy_or_service,     // through the proxy no usable answer came: the proxy or the service behind it
    service_error,        // an answer came, but not the service's own text: an error status or a web page
    redirect_refused,     // the service redirected where the exchange may not go, or in a loop
    header_limit,         // the answer's header block is longer than libcurl takes
};

// The three out-values of an exchange, written only once the request was sent, and how the
// exchange ended, always written.
struct HttpResult {
    std::string response_cookies;
    std::string redirect_target;
    std::string raw_headers;
    Outcome outcome = Outcome::failed;
    Failure failure = Failure::connect;  // none unless the outcome is `failed`
    std::string proxy;                   // "host:port" of the proxy the last request went to; empty: direct
    int status = 0;                      // HTTP status of the answer; 0 when none came
};

// Where an exchange may be redirected to (by the server's Location, or by the "301 Moved" rule).
// Any target outside the scope ends the exchange as a failure.
enum class Redirects {
    by_content,   // same_origin when the request has a body or a query, any_web otherwise
    same_origin,  // the same host and port only; http to https on the same host too
    any_web,      // any http or https address
};

struct WebRequestOptions {
    int method = 0;                      // 1 = POST, otherwise GET
    std::string body;                    // form body, sent unchanged
    std::optional<std::string> cookies;  // given: handled by hand and merged (in/out)
    std::string extra_headers;           // CR LF separated; completed in place (in/out)
    int no_redirect = 0;                 // non-zero: no automatic redirects
    std::string body_bytes;              // raw POST body; filled from `body` when empty (in/out)
    // Given: plain http requests go through this HTTP proxy ("host:port"), https ones direct,
    // whatever proxy is in force otherwise; given empty: no proxy at all.
    std::optional<std::string> proxy;
    // The proxy settings for this exchange; unset: the ones in force (set_proxy_config).
    std::optional<ProxyConfig> proxy_config;
    // Set by the caller: same_origin for anything that carries a password, token or session.
    Redirects redirects = Redirects::by_content;
    // The whole exchange, redirects and "301 Moved" follow-ups included.
    std::chrono::milliseconds time_limit = std::chrono::seconds(120);
    // Set from another thread to abandon the exchange; the call then returns the empty text.
    const std::atomic<bool>* stop = nullptr;
};

std::string web_request(const std::string& url, WebRequestOptions& options, HttpResult* result = nullptr);
// The client's own calls: URL, method and body only.
std::string web_request(const std::string& url, int method = 0, const std::string& body = {},
                        const std::atomic<bool>* stop = nullptr);
// Whether an exchange sent to `from` may go on to `to` (both absolute addresses) under `scope`;
// `to` must be http or https in every scope, and by_content counts as same_origin here.
bool redirect_allowed(std::string_view from, std::string_view to, Redirects scope);

}  // namespace quorvel
