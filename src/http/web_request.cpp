#include "http/web_request.h"

#include "http/base_addresses.h"
#include "http/cookie_store.h"
#include "http/cookies.h"
#include "http/origin.h"
#include "text/charset.h"
#include "text/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace quorvel {

namespace {

const char kDefaultUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; VT5HX; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// Response headers are taken only when the whole block fits a buffer of this size, counted as
// Windows counts it: each line with its CR LF, the empty line that ends the block and a
// terminating zero. A longer block, or none at all, reads as this many blanks and is not
// looked at.
constexpr std::size_t kRawHeaderBuffer = 5000;
constexpr std::size_t kBlockEnd = 3;  // the empty line's CR LF and the zero

// A dead peer must not hold a thread for ever: give up when connecting takes longer than this,
// or when less than kStallBytesPerSecond arrive for kStallSeconds in a row.
constexpr long kConnectTimeoutSeconds = 15;
// Debian's folder of trusted authorities, kept in force when an extra authority's file is named.
constexpr const char* kSystemCertificates = "/etc/ssl/certs";
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 30;
// Redirects followed for the server, and our own "301 Moved" follow-ups, per call.
constexpr int kMaxAutoRedirects = 10;
constexpr int kMaxMovedFollowUps = 10;
// Header bytes past which a failure in the middle of the block is libcurl's limit on it.
constexpr std::size_t kHeaderLimitSeen = 64 * 1024;
// Never reserve more than this up front on the word of a Content-Length line.
constexpr curl_off_t kMaxReserve = 256 * 1024 * 1024;

// libcurl's global state. Set up once, on first use, from whichever thread comes first.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;  // thread-safe initialisation
    return ready;
}

struct EasyHandle {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    EasyHandle() = default;
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
        curl_slist_free_all(headers);
    }
};

// What one exchange delivers.
struct Exchange {
    CURL* handle = nullptr;
    std::string body;
    bool reserved = false;
    std::string raw_headers;  // of the last response only
    bool in_headers = false;  // between a status line and the blank line after it
    bool headers_overflow = false;
    std::size_t header_bytes = 0;  // of the last response, as they came
    bool names_location = false;   // the last response has a Location line with a value
    const std::atomic<bool>* stop = nullptr;
    Failure failure = Failure::connect;  // why it failed, when it did
    std::string proxy;                   // the proxy of the last request, as the person is told it
    long status = 0;                     // HTTP status of the last response
    // The last request was a plain http one handed to an HTTP proxy: whatever came back came
    // from the proxy or through it, so an answer that is no usable one is the proxy's to name.
    bool proxy_answers = false;
    Failure unusable() const { return proxy_answers ? Failure::proxy_refused : Failure::connect; }
    // A redirect that is not followed: the proxy's, when it answers, else the service's.
    Failure refused_redirect() const { return proxy_answers ? Failure::proxy_refused : Failure::redirect_refused; }
    // The proxy has that long to answer at all (proxy_answers only): a silent one is not waited
    // for as long as the stall rule would.
    std::chrono::steady_clock::time_point answer_due{};
    bool answered = false;  // a byte of an answer came
    bool silent = false;    // given up: nothing came in time
};

// A header line's name, the text before its colon, is `name` in any letter case.
bool header_named(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' && ascii_lower(line.substr(0, name.size())) == name;
}

std::string_view header_value(std::string_view line) {
    line.remove_prefix(std::min(line.find(':') + 1, line.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    try {
        if (!ex->reserved) {
            ex->reserved = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(ex->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                ex->body.reserve(static_cast<size_t>(std::min(length, kMaxReserve)));
        }
        ex->body.append(data, n);
    } catch (...) {
        return 0;  // out of memory: libcurl ends the exchange with an error
    }
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    ex->answered = true;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response (after a redirect, a 1xx or a proxy's CONNECT answer): only the
        // last one counts.
        ex->raw_headers.clear();
        ex->headers_overflow = false;
        ex->header_bytes = 0;
        ex->names_location = false;
        ex->in_headers = true;
    } else if (line.empty()) {
        ex->in_headers = false;
        return n;
    }
    ex->header_bytes += n;
    if (ex->in_headers && header_named(line, "location") && !header_value(line).empty()) ex->names_location = true;
    if (!ex->in_headers || ex->headers_overflow) return n;  // trailers, or already too long
    if (ex->raw_headers.size() + line.size() + 2 + kBlockEnd > kRawHeaderBuffer) {
        ex->headers_overflow = true;
        return n;
    }
    try {
        ex->raw_headers.append(line);
        ex->raw_headers.append("\r\n");
    } catch (...) {
        return 0;
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->proxy_answers && !ex->answered && std::chrono::steady_clock::now() > ex->answer_due) {
        ex->silent = true;
        return 1;
    }
    return ex->stop && ex->stop->load() ? 1 : 0;
}

bool stop_requested(const std::atomic<bool>* stop) { return stop && stop->load(); }

// The address libcurl is given: scheme, host and port as the service is reached, and the path
// as it goes into the request line. A blank or control byte cannot stand in a request line,
// so it travels percent-escaped.
std::string curl_address(const std::string& url) {
    const bool secure = ascii_lower(std::string_view(url).substr(0, 5)) == "https";
    std::string address = secure ? "https://" : "http://";
    address += host_of(url);
    const std::int32_t port = port_of(url);
    if (port < 0 || port > 65535) return {};
    if (port != 0) address += ":" + std::to_string(port);  // 0 means the scheme's own port
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path_of(url)) {
        if (c <= 0x20 || c == 0x7F) {
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 0x0F];
        } else {
            address += static_cast<char>(c);
        }
    }
    return address;
}

// find_text, case-sensitive, for a needle of ASCII bytes, without stepping through every
// character: the first plain byte match is the answer when no double-byte character comes
// before it (it then lies on a character boundary); otherwise the stepping search decides.
std::size_t find_ascii(std::string_view text, std::string_view needle) {
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos) return 0;
    const auto single = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), single)) return at + 1;
    return find_text(text, needle);
}

bool has(std::string_view text, std::string_view needle) { return find_ascii(text, needle) != 0; }

// The pieces of split(text, CR LF) in one pass: each piece starts right after a separator,
// which is a character boundary, so searching only the rest finds the same separators.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t at = find_ascii(text, "\r\n");
        if (at == 0) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, at - 1));
        text.remove_prefix(at + 1);
    }
    return lines;
}

std::string user_agent_of(const std::string& extra_headers) {
    if (!contains_text(extra_headers, "User-Agent:", true)) return kDefaultUserAgent;
    std::string agent = trim(text_between(extra_headers, "User-Agent:", "\r\n"));
    if (agent.empty()) agent = text_after_colon(extra_headers);
    return agent;
}

void complete_headers(std::string& headers, const std::string& url, const std::optional<std::string>& cookies) {
    if (!has(headers, "Referer:")) headers += (headers.empty() ? "Referer: " : "\r\nReferer: ") + url;
    if (!has(headers, "Accept:")) headers += "\r\nAccept: */*";
    if (!has(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (!has(headers, "Content-Type:")) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (cookies) {
        const std::string value = cookie_header_value(*cookies);
        if (!value.empty()) headers += "\r\nCookie: " + value;
    }
}

// A form body, a query or a body of bytes is where the client's password and token travel.
Redirects scope_of(const std::string& url, const WebRequestOptions& options) {
    if (options.redirects != Redirects::by_content) return options.redirects;
    const bool query = url.find('?') != std::string::npos;
    const bool body = options.method != 0 && !(options.body.empty() && options.body_bytes.empty());
    return query || body ? Redirects::same_origin : Redirects::any_web;
}

// The target of the "301 Moved" rule: the value of a Location line, when it is an absolute
// http or https address; otherwise nothing (the rule then ends the exchange).
std::string moved_target(std::string_view raw_headers) {
    std::string target;
    for (const std::string_view line : lines_of(raw_headers))
        if (header_named(line, "location")) target = header_value(line);
    const std::string scheme = ascii_lower(std::string_view(target).substr(0, 8));
    if (!scheme.starts_with("http://") && scheme != "https://") return {};
    return origin_of(target).web() ? target : std::string();
}

enum class Sent {
    not_sent,  // the request could not even be set up
    failed,    // sent, but no complete answer came back (or a redirect went out of scope)
    answered,
};

using Clock = std::chrono::steady_clock;

// One request on the wire.
struct Hop {
    std::string address;        // as libcurl is given it
    bool post = false;          // the body bytes go with it
    bool custom_get = false;    // a method other than 0 and 1: "GET" with the body
    bool redirected = false;    // sent because of a redirect
    bool other_origin = false;  // not where the exchange began
};

// The header lines of one hop. After a redirect the Referer loses its query (it names the
// first address, and the query is where the token travels); away from the first origin the
// Cookie and Authorization lines stay home, as libcurl itself does for lines it is given.
std::vector<std::string> hop_lines(const std::string& header_block, const Hop& hop) {
    std::vector<std::string> lines;
    for (const std::string_view line : lines_of(header_block)) {
        if (hop.other_origin && (header_named(line, "cookie") || header_named(line, "authorization"))) continue;
        if (hop.redirected && header_named(line, "referer")) {
            lines.emplace_back(line.substr(0, line.find_first_of("?#")));
            continue;
        }
        lines.emplace_back(line);
    }
    return lines;
}

struct Performed {
    bool ok = false;
    long status = 0;
    std::string next;  // where libcurl would go for a redirect, resolved against the hop
    Failure failure = Failure::connect;
};

// The way a hop goes out: the caller's own proxy (plain http only, as it always was), or the
// proxy in force.
ProxyRoute route_of(const Hop& hop, const WebRequestOptions& options, const ProxyConfig& config) {
    if (!options.proxy) return proxy_route(config, hop.address);
    ProxyRoute route;
    const bool secure = hop.address.compare(0, 8, "https://") == 0;
    if (!options.proxy->empty() && !secure) {
        route.url = "http://" + *options.proxy;
        route.name = *options.proxy;
        route.http_proxy = true;
    }
    return route;
}

// A plain request handed whole to an HTTP proxy, answered with the proxy's refusal of the
// credentials (the service itself asks for none). Some proxies (tinyproxy) answer wrong
// credentials with 401 rather than 407.
bool refused_credentials(CURL* h, const ProxyRoute& route, bool secure) {
    if (!route.http_proxy || secure) return false;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status == 407 || (status == 401 && route.credentials);
}

// Why a hop that went through a proxy failed.
Failure proxy_failure(CURLcode code, CURL* h, const ProxyRoute& route, bool secure) {
    const Failure auth = route.credentials ? Failure::proxy_auth_rejected : Failure::proxy_auth_missing;
    // The proxy may answer before the request's body is through, and close.
    if (refused_credentials(h, route, secure)) return auth;
    long connect_code = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (connect_code == 407 || connect_code == 401) return auth;
    if (connect_code >= 300) return Failure::proxy_refused;
    // An HTTP proxy asked for a tunnel to an https service gave no answer to that at all.
    const bool tunnel_unanswered = route.http_proxy && secure && connect_code == 0;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Failure::proxy_connect;
    case CURLE_PROXY: {
        long why = CURLPX_OK;
        curl_easy_getinfo(h, CURLINFO_PROXY_ERROR, &why);
        switch (static_cast<CURLproxycode>(why)) {
        case CURLPX_NO_AUTH:
        case CURLPX_USER_REJECTED: return auth;
        case CURLPX_REQUEST_FAILED:
        case CURLPX_RESOLVE_HOST:
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_NOT_ALLOWED:
        case CURLPX_REPLY_TTL_EXPIRED:
        case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
        case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
        case CURLPX_REPLY_UNASSIGNED: return Failure::proxy_refused;
        default: return Failure::proxy_connect;  // not a SOCKS proxy, or it broke off
        }
    }
    case CURLE_OPERATION_TIMEDOUT: {
        // No connection ever stood, or the tunnel was never answered: the proxy did not take
        // the call in time.
        curl_off_t connected = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        return connected == 0 || tunnel_unanswered ? Failure::proxy_connect : Failure::proxy_or_service;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: {
        // TLS with an HTTPS proxy itself, or with the service behind it.
        if (tunnel_unanswered) return Failure::proxy_connect;
        if (route.url.compare(0, 8, "https://") != 0) return Failure::proxy_or_service;
        long verify = 0;
        curl_easy_getinfo(h, CURLINFO_PROXY_SSL_VERIFYRESULT, &verify);
        return verify != 0 || !secure ? Failure::proxy_connect : Failure::proxy_or_service;
    }
    // Garbage, nothing, or a broken answer: for a plain http request an HTTP proxy is the only
    // peer, and so it is before it opened a tunnel; later the service behind it may be at fault.
    default:
        return (route.http_proxy && !secure) || tunnel_unanswered ? Failure::proxy_connect : Failure::proxy_or_service;
    }
}

Performed perform_hop(const Hop& hop, const std::string& header_block, const std::string& agent,
                      const WebRequestOptions& options, const ProxyRoute& route, Exchange& ex, long timeout_ms) {
    Performed performed;
    if (!route.usable) {
        performed.failure = Failure::proxy_connect;
        return performed;
    }
    EasyHandle easy;
    if (!easy.h) return performed;
    CURL* h = easy.h;
    ex.handle = h;

    for (const std::string& line : hop_lines(header_block, hop)) {
        curl_slist* next = curl_slist_append(easy.headers, line.c_str());
        if (!next) return performed;
        easy.headers = next;
    }
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
    if (curl_slist* next = curl_slist_append(easy.headers, "Expect:"))
        easy.headers = next;
    else
        return performed;

    curl_easy_setopt(h, CURLOPT_URL, hop.address.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // The peer's chain and its name, for every exchange; an extra authority is trusted beside
    // the system's (its folder of certificates stays in force).
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const std::string ca = extra_ca_file(); !ca.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCertificates);
    }
    // Redirects are followed by web_request, one checked hop at a time; libcurl only says
    // where a redirect would go.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);

    // The route decides alone: libcurl reads no proxy variable of the environment (an empty
    // no-proxy list keeps it from reading that one too).
    const bool secure = hop.address.compare(0, 8, "https://") == 0;
    curl_easy_setopt(h, CURLOPT_PROXY, route.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (route.credentials && !route.user.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, route.user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, route.password.c_str());
    }

    if (!options.cookies) cookie_store::attach(h);

    if (hop.post) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body_bytes.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.body_bytes.data());
        if (hop.custom_get) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    }

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    ex.stop = options.stop;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    char why[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, why);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    performed.ok = code == CURLE_OK;
    if (!options.cookies) cookie_store::keep(h);
    ex.handle = nullptr;
    if (!performed.ok) {
        performed.failure = route.direct() ? Failure::connect
                            : ex.silent    ? Failure::proxy_or_service
                                           : proxy_failure(code, h, route, secure);
        // libcurl gives up on a header block past its limit in the middle of it.
        if (performed.failure == Failure::connect && ex.in_headers &&
            (ex.header_bytes >= kHeaderLimitSeen || contains_text(why, "header", true)))
            performed.failure = Failure::header_limit;
        return performed;
    }
    // The peer hung up inside its header block: a broken answer, whatever its status line
    // said, and nothing in it (a Location above all) is taken.
    if (ex.in_headers) {
        performed.ok = false;
        performed.failure = ex.unusable();
        return performed;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &performed.status);
    if (refused_credentials(h, route, secure)) {
        performed.ok = false;
        performed.failure = route.credentials ? Failure::proxy_auth_rejected : Failure::proxy_auth_missing;
        return performed;
    }
    char* next = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) performed.next = next;
    return performed;
}

// Completes the header block and sends the request, following the server's redirects within
// `scope` unless told not to; the answer that ends it is read into `ex`.
Sent exchange_once(const std::string& url, WebRequestOptions& options, const ProxyConfig& proxy, Exchange& ex,
                   Redirects scope, bool after_redirect, Clock::time_point deadline) {
    if (!curl_ready()) return Sent::not_sent;
    const std::string address = curl_address(url);
    if (address.empty()) return Sent::not_sent;

    const std::string agent = user_agent_of(options.extra_headers);
    complete_headers(options.extra_headers, url, options.cookies);
    if (options.method != 0 && options.body_bytes.empty()) options.body_bytes = options.body;

    const Origin first = origin_of(address);
    Hop hop{address, options.method != 0, options.method != 0 && options.method != 1, after_redirect, false};
    // A broken, timed-out, stopped or refused exchange yields nothing, not a truncated answer.
    auto failed = [&ex](Failure why = Failure::connect) {
        ex.body = std::string();
        ex.raw_headers.clear();
        ex.failure = why;
        return Sent::failed;
    };
    for (int redirects = 0;; ++redirects) {
        ex = Exchange{};
        if (stop_requested(options.stop)) return failed();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return failed();
        const ProxyRoute route = route_of(hop, options, proxy);
        ex.proxy = route.name;
        ex.proxy_answers = route.http_proxy && !route.url.empty() && hop.address.compare(0, 7, "http://") == 0;
        ex.answer_due = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
        const Performed performed =
            perform_hop(hop, options.extra_headers, agent, options, route, ex, static_cast<long>(left));
        if (!performed.ok) return failed(performed.failure);
        ex.status = performed.status;
        const bool redirect = performed.status >= 300 && performed.status < 400;
        if (options.no_redirect != 0 || !redirect) return Sent::answered;
        if (performed.next.empty()) {
            // libcurl names no target for a Location it cannot read; it would not follow one.
            return ex.names_location ? failed(ex.refused_redirect()) : Sent::answered;
        }
        if (redirects == kMaxAutoRedirects) return failed(ex.refused_redirect());
        if (!redirect_allowed(hop.address, performed.next, scope)) return failed(ex.refused_redirect());
        // As browsers and libcurl do: 301 and 302 turn a POST into a GET, 303 anything; 307
        // and 308 repeat the request as it was.
        if (performed.status == 303 || ((performed.status == 301 || performed.status == 302) && hop.post)) {
            hop.post = false;
            hop.custom_get = false;
        }
        hop.address = performed.next;
        hop.redirected = true;
        hop.other_origin = !same_origin(first, origin_of(hop.address));
    }
}

// Converts in slices so that a large answer never needs the converter's working memory for
// all of it at once. A slice ends before an ASCII byte: that always starts a character of its
// own, so no character, broken sequence or letter with its combining mark is split.
std::string utf8_body_to_gbk(std::string_view body) {
    constexpr std::size_t kSlice = 1 << 20;
    if (body.size() <= kSlice) return utf8_to_gbk_bytes(body);
    std::string out;
    out.reserve(body.size());
    while (!body.empty()) {
        std::size_t end = std::min(kSlice, body.size());
        while (end < body.size() && static_cast<unsigned char>(body[end]) >= 0x80) ++end;
        out += utf8_to_gbk_bytes(body.substr(0, end));
        body.remove_prefix(end);
    }
    return out;
}

bool names_utf8(std::string_view body, std::string_view raw_headers) {
    // "utf-8" starting at a 1-based position below 500 of the body, exact bytes; or anywhere
    // in the headers, any letter case. The body is searched byte by byte: it may be UTF-8,
    // where the double-byte stepping of GBK texts would skip a match after a Chinese letter.
    const std::size_t at = body.substr(0, 499 + 4).find("utf-8");
    return (at != std::string_view::npos && at + 1 < 500) || contains_text(raw_headers, "utf-8", true);
}

}  // namespace

std::string web_request(const std::string& url, WebRequestOptions& options, HttpResult* result) {
    // Every way out says how the exchange ended, and why when it failed; the body is empty on
    // all but `done`.
    std::string proxy_name;
    auto end = [&](Outcome outcome, std::string body = {}, Failure why = Failure::connect) {
        if (stop_requested(options.stop) && outcome != Outcome::done) outcome = Outcome::stopped;
        if (result) {
            result->outcome = outcome;
            result->failure = outcome == Outcome::failed ? why : Failure::none;
            result->proxy = proxy_name;
        }
        return body;
    };
    try {
        const Clock::time_point deadline = Clock::now() + options.time_limit;
        const Redirects scope = scope_of(url, options);
        // One choice of proxy for the whole exchange, even if the settings change meanwhile.
        const ProxyConfig proxy = options.proxy_config ? *options.proxy_config : proxy_config();
        std::string address = url;
        for (int follow_ups = 0;; ++follow_ups) {
            if (stop_requested(options.stop)) return end(Outcome::stopped);
            Exchange ex;
            const Sent sent = exchange_once(address, options, proxy, ex, scope, follow_ups > 0, deadline);
            proxy_name = ex.proxy;
            if (sent == Sent::not_sent) return end(Outcome::failed);

            // Headers that do not fit, or none at all, read as the blank-filled buffer.
            HttpResult out;
            if (sent == Sent::failed || ex.headers_overflow || ex.raw_headers.empty())
                out.raw_headers.assign(kRawHeaderBuffer, ' ');
            else
                out.raw_headers = std::move(ex.raw_headers);

            for (const std::string_view line : lines_of(out.raw_headers)) {
                if (has(line, "Location:")) out.redirect_target = text_after_colon(line);
                if (has(line, "Set-Cookie")) {
                    out.response_cookies += trim(text_between(line, "Set-Cookie:", ";"));
                    out.response_cookies += "; ";
                }
            }
            if (!out.response_cookies.empty()) out.response_cookies.resize(out.response_cookies.size() - 2);
            if (options.cookies) cookie_merge(*options.cookies, out.response_cookies);
            if (out.redirect_target.empty()) out.redirect_target = out.raw_headers;

            if (text_between(out.raw_headers, "HTTP/1.1 ", " Moved") == "301") {
                // The new origin comes from a Location line that holds a web address, nowhere
                // else (not a Content-Location, not the header text), and stays within scope.
                const std::string target = moved_target(out.raw_headers);
                std::string next = target.empty() ? std::string() : target + path_of(address);
                out.redirect_target.clear();
                if (result) *result = std::move(out);
                if (next.empty() || !redirect_allowed(curl_address(address), curl_address(next), scope))
                    return end(Outcome::failed, {}, ex.refused_redirect());
                if (follow_ups == kMaxMovedFollowUps)
                    return end(Outcome::failed, {}, ex.refused_redirect());  // a loop of moves ends here
                address = std::move(next);
                continue;
            }

            const Outcome ended = sent == Sent::answered ? Outcome::done : Outcome::failed;
            if (ended == Outcome::done) out.status = static_cast<int>(ex.status);
            std::string body = std::move(ex.body);
            const bool convert = names_utf8(body, out.raw_headers);
            if (const auto zero = body.find('\0'); zero != std::string::npos) body.resize(zero);
            if (convert) body = utf8_body_to_gbk(body);
            if (result) *result = std::move(out);
            return end(ended, std::move(body), ex.failure);
        }
    } catch (...) {
        return end(Outcome::failed);
    }
}

bool redirect_allowed(std::string_view from, std::string_view to, Redirects scope) {
    const Origin target = origin_of(to);
    if (!target.web()) return false;
    if (scope == Redirects::any_web) return true;
    const Origin origin = origin_of(from);
    if (!origin.web() || origin.host != target.host) return false;
    if (origin.scheme == target.scheme) return origin.port == target.port;
    // Up to TLS on the same host: the same port, or the one scheme's port to the other's.
    return origin.scheme == "http" && (target.port == origin.port || (origin.port == 80 && target.port == 443));
}

std::string web_request(const std::string& url, int method, const std::string& body, const std::atomic<bool>* stop) {
    WebRequestOptions options;
    options.method = method;
    options.body = body;
    options.stop = stop;
    return web_request(url, options, nullptr);
}

}  // namespace quorvel
