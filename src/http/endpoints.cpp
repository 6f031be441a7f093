#include "http/endpoints.h"

#include "http/web_request.h"
#include "text/charset.h"
#include "text/text.h"
#include "text/url_encode.h"

namespace quorvel {
namespace {

constexpr int kGet = 0;
constexpr int kPost = 1;

// User name, password and token: their GBK bytes percent-encoded, letters, digits, "-" and "."
// as they are, so that no byte of them can change the form.
std::string credential(const std::string& text) { return url_encode(text, true, false); }
// What the user chose or typed (search word, region, operator, SMS text): UTF-8, percent-encoded.
std::string user_text(const std::string& text) { return url_encode(text, true, true); }

// Every service call carries the user name with the password or the token, in its body or its
// query: it never follows the service to another host or port. Only the update file, which
// carries nothing, may come from wherever its host sends the client.
ServiceAnswer exchange(const std::string& url, int method, const std::string& body, const std::atomic<bool>* stop,
                       Redirects redirects = Redirects::same_origin) {
    WebRequestOptions options;
    options.method = method;
    options.body = body;
    options.stop = stop;
    options.redirects = redirects;
    HttpResult result;
    ServiceAnswer answer;
    answer.text = web_request(url, options, &result);
    answer.outcome = result.outcome;
    answer.failure = result.failure;
    answer.proxy = std::move(result.proxy);
    answer.status = result.status;
    // A reply that did arrive can still be an error. Status 503, or status 200 with a body
    // starting "<html>", becomes Outcome::failed with Failure::service_error and an empty text, so
    // markup is never taken for an answer. The status stays as received, because failure_text
    // chooses its wording by it.
    if (answer.reached() && (answer.status >= 400 || endpoints::looks_like_web_page(answer.text))) {
        answer.text.clear();
        answer.outcome = Outcome::failed;
        answer.failure = Failure::service_error;
    }
    return answer;
}

// The path is joined straight onto the base, so it must begin with "/".
ServiceAnswer post(const std::string& path, const std::string& body, const std::atomic<bool>* stop) {
    return exchange(service_base() + path, kPost, body, stop);
}

}  // namespace

namespace endpoints {

ShownText unreachable_text() { return ui_text("core", "无法连接服务器，请检查网络后重试"); }

bool looks_like_web_page(std::string_view text) {
    // The service answers in short plain texts; a page begins with its markup.
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // Markup further on does not count: "ok <html>" is an ordinary answer, as its first character
    // after any blanks is not "<".
    if (start == std::string_view::npos || text[start] != '<') return false;
    // Only the first 512 bytes from the "<" are searched, which bounds the work on a long text.
    const std::string_view head = text.substr(start, 512);
    for (const char* tag : {"<!doctype", "<html", "<head", "<body"})
        if (find_text(head, tag, 1, true) > 0) return true;
    return false;
}

bool login_expired(std::string_view text) {
    // Built once, at the first call. The literal is in GBK because the answer's bytes are compared
    // as they came.
    static const std::string expired = "登录已失效"_gbk;
    return contains_text(text, expired, true);
}

ShownText failure_text(const ServiceAnswer& answer) {
    const std::string proxy = answer.proxy.empty() ? std::string() : " " + answer.proxy;
    switch (answer.reached() ? Failure::none : answer.failure) {
    case Failure::proxy_connect:
        if (answer.proxy.empty()) return ui_text("core", "代理服务器的地址或端口没有设置，请检查代理设置");
        return ui_text("core", "无法连接代理服务器%1，请检查代理设置").arg(proxy);
    case Failure::proxy_refused:
        return ui_text("core", "代理服务器%1 无法连接到服务器，请检查网络或代理设置").arg(proxy);
    case Failure::proxy_auth_missing:
        return ui_text("core", "代理服务器%1 要求用户名和密码，请检查代理设置").arg(proxy);
    case Failure::proxy_auth_rejected:
        return ui_text("core", "代理服务器%1 拒绝了用户名或密码，请检查代理设置").arg(proxy);
    case Failure::proxy_or_service:
        return ui_text("core", "代理服务器%1 或其后的服务没有正常应答，请检查代理设置或稍后再试").arg(proxy);
    case Failure::service_error:
        if (answer.status >= 400)
            return ui_text("core", "服务暂时不可用(HTTP %1)，请稍后再试").arg(std::int64_t{answer.status});
        return ui_text("core", "服务暂时不可用，请稍后再试");
    case Failure::none:
    case Failure::connect:
    case Failure::redirect_refused:
    case Failure::header_limit: break;
    }
    return unreachable_text();
}

bool failed_at_proxy(const ServiceAnswer& answer) {
    if (answer.outcome != Outcome::failed) return false;
    switch (answer.failure) {
    case Failure::proxy_connect:
    case Failure::proxy_refused:
    case Failure::proxy_auth_missing:
    case Failure::proxy_auth_rejected:
    case Failure::proxy_or_service: return true;
    case Failure::service_error:
    case Failure::none:
    case Failure::connect:
    case Failure::redirect_refused:
    case Failure::header_limit: break;
    }
    return false;
}

// For callers that handle plain GBK text. A failed plain connection is not replaced by a message:
// its answer.text is returned as it stands, and the caller has to deal with it.
std::string text_or_proxy_failure(const ServiceAnswer& answer) {
    const bool error_page = answer.outcome == Outcome::failed && answer.failure == Failure::service_error;
    return failed_at_proxy(answer) || error_page ? failure_text(answer).gbk() : answer.text;
}

ShownText shown_answer(const ServiceAnswer& answer) {
    return answer.reached() && !answer.text.empty() ? ShownText(answer.text) : failure_text(answer);
}

std::string login_body(const std::string& user_name, const std::string& password) {
    // The fixed tail is the GBK percent-encoding of the login button's word 登录.
    return "username=" + credential(user_name) + "&password=" + credential(password) + "&submit=%B5%C7%C2%BC";
}

std::string catalogue_body(const Credentials& c) {
    return "name=" + credential(c.user_name) + "&qbxm=scxm&MD5=" + credential(c.token);
}

std::string search_body(const Credentials& c, const std::string& keyword) {
    return "name=" + credential(c.user_name) + "&qbxm=ssxm&ssm=" + user_text(keyword) + "&MD5=" + credential(c.token);
}

std::string number_body(const Credentials& c, const std::string& region, const std::string& operator_name,
                        const std::string& project_id, bool send_sms_project) {
    // The choice includes the name of the next field, so both branches end in "&MD5=". Project 12
    // gives "&quhaoxm=12&fy=1&MD5=" when an SMS is to be sent and "&quhaoxm=12&MD5=" otherwise.
    return "name=" + credential(c.user_name) + "&diqu=" + user_text(region) + "&fuwushan=" + user_text(operator_name) +
           "&quhaoxm=" + project_id + (send_sms_project ? "&fy=1&MD5=" : "&MD5=") + credential(c.token);
}

std::string code_body(const Credentials& c, const std::string& number, const std::string& project_id) {
    return "name=" + credential(c.user_name) + "&sjhaoma=" + number + "&xmid=" + project_id +
           "&jixu=0&MD5=" + credential(c.token);
}

std::string send_sms_body(const Credentials& c, const std::string& number, const std::string& project_id,
                          const std::string& message) {
    // Goes to the same path as code_body; the fsnr field with the message is the only difference
    // between the two forms.
    return "name=" + credential(c.user_name) + "&sjhaoma=" + number + "&xmid=" + project_id +
           "&jixu=0&fsnr=" + user_text(message) + "&MD5=" + credential(c.token);
}

std::string blacklist_body(const Credentials& c, const std::string& number, const std::string& project_id) {
    // Project id before the number here, the reverse of the code request.
    return "name=" + credential(c.user_name) + "&xmid=" + project_id + "&sjhaoma=" + number +
           "&shifan=1&MD5=" + credential(c.token);
}

std::string balance_url(const Credentials& c) {
    // The query names differ from those in the forms: yh and lower-case md5 here, name and MD5
    // there.
    return service_base() + "/jf.html?yh=" + credential(c.user_name) + "&md5=" + credential(c.token);
}

std::string points_url(const Credentials& c) {
    return service_base() + "/zhjf.html?yh=" + credential(c.user_name) + "&md5=" + credential(c.token);
}

std::string update_url() { return update_base() + "/kh.txt"; }
std::string registration_page_url() { return service_base() + "/zhuce2.html"; }
std::string site_url() { return service_base() + "/"; }

ServiceAnswer login(const std::string& user_name, const std::string& password, const std::atomic<bool>* stop) {
    return post("/api.html", login_body(user_name, password), stop);
}

// The caller chooses the form: catalogue_body and search_body differ in their qbxm value and the
// added ssm field, and this function posts whatever body it is given.
ServiceAnswer load_catalogue(const std::string& body, const std::atomic<bool>* stop) {
    return post("/tqxm.html", body, stop);
}

ServiceAnswer request_number(const std::string& body, const std::atomic<bool>* stop) {
    return post("/tq.html", body, stop);
}

ServiceAnswer query_code(const Credentials& c, const std::string& number, const std::string& project_id,
                         const std::atomic<bool>* stop) {
    return post("/tqdx.html", code_body(c, number, project_id), stop);
}

ServiceAnswer send_sms(const Credentials& c, const std::string& number, const std::string& project_id,
                       const std::string& message, const std::atomic<bool>* stop) {
    return post("/tqdx.html", send_sms_body(c, number, project_id, message), stop);
}

ServiceAnswer blacklist_number(const Credentials& c, const std::string& number, const std::string& project_id,
                               const std::atomic<bool>* stop) {
    return post("/sf.html", blacklist_body(c, number, project_id), stop);
}

ServiceAnswer balance(const Credentials& c, const std::atomic<bool>* stop) {
    return exchange(balance_url(c), kGet, {}, stop);
}

ServiceAnswer points(const Credentials& c, const std::atomic<bool>* stop) {
    return exchange(points_url(c), kGet, {}, stop);
}

ServiceAnswer fetch_update_file(const std::atomic<bool>* stop) {
    return exchange(update_url(), kGet, {}, stop, Redirects::any_web);
}

}  // namespace endpoints
}  // namespace quorvel
