/*
 * Splits an address into scheme, host and port with libcurl's URL parser; a step that fails leaves
 * the result with ok false, and same_origin then refuses to match it.
 */
#include "http/origin.h"

#include <curl/curl.h>

#include <cstdlib>

#include "text/text.h"

namespace quorvel {

Origin origin_of(std::string_view address) {
    Origin origin;
    CURLU* u = curl_url();
    if (!u) return origin;
    const std::string text(address);
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin.scheme = ascii_lower(scheme);
        origin.host = ascii_lower(host);
        origin.port = std::strtol(port, nullptr, 10);
        origin.ok = !origin.host.empty() && origin.port > 0;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return origin;
}

bool same_origin(const Origin& a, const Origin& b) {
    return a.ok && b.ok && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace quorvel
