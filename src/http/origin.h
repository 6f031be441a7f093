// Scheme, host and port of an absolute address, read by libcurl's own parser so that what is
// checked is what libcurl will connect to.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

struct Origin {
    std::string scheme;  // lower-cased
    std::string host;    // lower-cased
    long port = 0;       // the scheme's default when the address names none
    bool ok = false;
    bool web() const { return ok && (scheme == "http" || scheme == "https"); }
};

Origin origin_of(std::string_view address);

bool same_origin(const Origin& a, const Origin& b);

// "host:port" of a proxy address as an environment variable holds it (no scheme means http;
// no port means libcurl's default: 443 for an https proxy, 1080 otherwise), and whether it
// carries a user name; read by the same parser.
struct ProxyAddress {
    std::string name;
    bool user = false;
};

ProxyAddress proxy_address_of(const std::string& value);

}  // namespace quorvel
