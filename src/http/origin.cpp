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

ProxyAddress proxy_address_of(const std::string& value) {
    ProxyAddress out;
    CURLU* u = curl_url();
    if (!u) return out;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* user = nullptr;
    // libcurl takes a proxy without scheme for http (its URL parser would guess https).
    const std::string address = value.find("://") == std::string::npos ? "http://" + value : value;
    if (curl_url_set(u, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string port_text;
        if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK)
            port_text = port;
        else
            port_text = ascii_lower(scheme) == "https" ? "443" : "1080";
        out.name = std::string(host) + ":" + port_text;
        out.user = curl_url_get(u, CURLUPART_USER, &user, 0) == CURLUE_OK && user && *user;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(user);
    curl_url_cleanup(u);
    if (out.name.empty()) {
        // Not an address libcurl's parser takes; libcurl will say so. Named without whatever
        // credentials it may carry.
        const std::size_t at = value.rfind('@');
        out.name = at == std::string::npos ? value : value.substr(at + 1);
    }
    return out;
}

bool same_origin(const Origin& a, const Origin& b) {
    return a.ok && b.ok && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace quorvel
