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

}  // namespace quorvel
