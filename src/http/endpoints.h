// Every exchange with the service: the addresses, the exact form bodies and queries.
// User name, password and token are percent-encoded from their GBK bytes so that a "&",
// "=", "+" or "%" in them reaches the service as typed; the user's texts (search word,
// region, operator, SMS text) go as percent-encoded UTF-8.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "http/base_addresses.h"
#include "http/web_request.h"
#include "text/shown_text.h"

namespace quorvel {

// What one exchange with the service brought: the service's text, empty on any failure as
// the rules of every answer expect, how the exchange ended and, when it failed, why. An
// answer that is not the service's own text (an HTTP status of 400 or above, or a web page
// such as a proxy's or a server's error page) counts as failed, `service_error`.
struct ServiceAnswer {
    std::string text;
    Outcome outcome = Outcome::failed;
    Failure failure = Failure::connect;
    std::string proxy = {};  // the proxy it went through ("host:port", GBK); empty: direct
    int status = 0;          // the answer's HTTP status; 0 when none came
    // An answer came from the service (its text may still be empty).
    bool reached() const { return outcome == Outcome::done; }
};

struct Credentials {
    std::string user_name;  // GBK
    std::string token;
};

namespace endpoints {

// What the person is told when an exchange did not reach the service.
ShownText unreachable_text();
// A web page rather than the service's text: markup at its start.
bool looks_like_web_page(std::string_view text);
// The service's word that the login (its token) is no longer valid: 登录已失效.
bool login_expired(std::string_view text);
// What the person is told about an exchange that did not reach the service: what went wrong
// with the proxy, naming it; that the service is not available now (with the HTTP status); or
// unreachable_text().
ShownText failure_text(const ServiceAnswer& answer);
// The exchange failed at the proxy (it could not be reached, could not reach the service, or
// refused or asked for credentials): the proxy settings are what the person has to mend.
bool failed_at_proxy(const ServiceAnswer& answer);
// The text the rules of an answer read: the service's text (empty when the exchange failed, as
// those rules expect), but failure_text() when it failed at the proxy or brought an error page,
// which the person has to be told of rather than have it taken for an empty answer and asked
// again in vain.
std::string text_or_proxy_failure(const ServiceAnswer& answer);
// The text a message box shows for an answer: the service's own words unchanged (verbatim),
// or failure_text() when the exchange failed or brought no text at all.
ShownText shown_answer(const ServiceAnswer& answer);

// Bodies and addresses (pure; tested byte for byte).
std::string login_body(const std::string& user_name, const std::string& password);
std::string catalogue_body(const Credentials& c);
std::string search_body(const Credentials& c, const std::string& keyword);
std::string number_body(const Credentials& c, const std::string& region, const std::string& operator_name,
                        const std::string& project_id, bool send_sms_project);
std::string code_body(const Credentials& c, const std::string& number, const std::string& project_id);
std::string send_sms_body(const Credentials& c, const std::string& number, const std::string& project_id,
                          const std::string& message);
std::string blacklist_body(const Credentials& c, const std::string& number, const std::string& project_id);
std::string balance_url(const Credentials& c);
std::string points_url(const Credentials& c);
std::string update_url();
std::string registration_page_url();
std::string site_url();

// The exchanges (blocking; run them off the window thread). Empty text on failure, also
// when `stop` is set during the exchange (the outcome then says `stopped`).
ServiceAnswer login(const std::string& user_name, const std::string& password, const std::atomic<bool>* stop = nullptr);
ServiceAnswer load_catalogue(const std::string& body, const std::atomic<bool>* stop = nullptr);
ServiceAnswer request_number(const std::string& body, const std::atomic<bool>* stop = nullptr);
ServiceAnswer query_code(const Credentials& c, const std::string& number, const std::string& project_id,
                         const std::atomic<bool>* stop = nullptr);
ServiceAnswer send_sms(const Credentials& c, const std::string& number, const std::string& project_id,
                       const std::string& message, const std::atomic<bool>* stop = nullptr);
ServiceAnswer blacklist_number(const Credentials& c, const std::string& number, const std::string& project_id,
                               const std::atomic<bool>* stop = nullptr);
ServiceAnswer balance(const Credentials& c, const std::atomic<bool>* stop = nullptr);
ServiceAnswer points(const Credentials& c, const std::atomic<bool>* stop = nullptr);
ServiceAnswer fetch_update_file(const std::atomic<bool>* stop = nullptr);

}  // namespace endpoints
}  // namespace quorvel
