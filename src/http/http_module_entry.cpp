// quorvel-http.so's one exported name: the table of its exchanges.
#include "http/cookie_store.h"
#include "http/http_module.h"

namespace {

const quorvel::HttpModuleApi api = {
    quorvel::kHttpModuleVersion,
    [](const std::string& url, quorvel::WebRequestOptions& options, quorvel::HttpResult* result) {
        return quorvel::web_request(url, options, result);
    },
    &quorvel::redirect_allowed,
    &quorvel::origin_of,
    &quorvel::proxy_address_of,
    &quorvel::set_cookie_file,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const quorvel::HttpModuleApi* quorvel_http_api() { return &api; }
