#include "http/endpoints.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <mutex>
#include <sstream>

#include "http/charset.h"
#include "http/web_request.h"

#ifndef QUORVEL_SERVICE_BASE
#define QUORVEL_SERVICE_BASE "http://127.0.0.1:18080"
#endif
#ifndef QUORVEL_UPDATE_BASE
#define QUORVEL_UPDATE_BASE "http://127.0.0.1:18080"
#endif

namespace quorvel {
namespace {

constexpr int kGet = 0;
constexpr int kPost = 1;

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// An http:// or https:// address with a host and nothing that would break a URL; "" otherwise.
// A trailing "/" is dropped because every path is appended with its own "/".
std::string checked_base(std::string_view value) {
    size_t scheme = starts_with_ignoring_case(value, "http://")    ? 7
                    : starts_with_ignoring_case(value, "https://") ? 8
                                                                   : 0;
    if (scheme == 0) return {};
    for (unsigned char c : value)
        if (c <= 0x20 || c == 0x7F) return {};
    while (value.size() > scheme && value.back() == '/') value.remove_suffix(1);
    if (value.size() == scheme) return {};
    return std::string(value);
}

std::string executable_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

struct BaseState {
    std::mutex mutex;
    BaseAddresses addresses;
};

BaseState& base_state() {
    static BaseState* state = [] {
        auto* s = new BaseState;
        BaseAddresses defaults{checked_base(QUORVEL_SERVICE_BASE), checked_base(QUORVEL_UPDATE_BASE)};
        if (defaults.service.empty()) defaults.service = QUORVEL_SERVICE_BASE;
        if (defaults.update.empty()) defaults.update = QUORVEL_UPDATE_BASE;
        std::string dir = executable_directory();
        s->addresses = dir.empty() ? defaults : read_base_config_file(dir + "/quorvel.conf", defaults);
        return s;
    }();
    return *state;
}

// User name, password and token: their GBK bytes percent-encoded, letters, digits, "-" and "."
// as they are, so that no byte of them can change the form.
std::string credential(const std::string& text) { return url_encode(text, true, false); }
// What the user chose or typed (search word, region, operator, SMS text): UTF-8, percent-encoded.
std::string user_text(const std::string& text) { return url_encode(text, true, true); }

std::string post(const std::string& path, const std::string& body, const std::atomic<bool>* stop) {
    return web_request(service_base() + path, kPost, body, stop);
}

}  // namespace

BaseAddresses read_base_config(std::string_view text, BaseAddresses addresses) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a BOM left by an editor
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim_line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim_line(line.substr(0, eq));
        std::string value = checked_base(trim_line(line.substr(eq + 1)));
        if (value.empty()) continue;
        if (key == "service") addresses.service = value;
        else if (key == "update") addresses.update = value;
    }
    return addresses;
}

BaseAddresses read_base_config_file(const std::string& path, BaseAddresses addresses) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return addresses;
    std::ostringstream text;
    text << in.rdbuf();
    return read_base_config(text.str(), std::move(addresses));
}

std::string service_base() {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    return s.addresses.service;
}

std::string update_base() {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    return s.addresses.update;
}

void set_base_addresses(std::string service, std::string update) {
    BaseState& s = base_state();
    std::lock_guard lock(s.mutex);
    s.addresses = {std::move(service), std::move(update)};
}

namespace endpoints {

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
    return "name=" + credential(c.user_name) + "&diqu=" + user_text(region) + "&fuwushan=" +
           user_text(operator_name) + "&quhaoxm=" + project_id + (send_sms_project ? "&fy=1&MD5=" : "&MD5=") +
           credential(c.token);
}

std::string code_body(const Credentials& c, const std::string& number, const std::string& project_id) {
    return "name=" + credential(c.user_name) + "&sjhaoma=" + number + "&xmid=" + project_id + "&jixu=0&MD5=" +
           credential(c.token);
}

std::string send_sms_body(const Credentials& c, const std::string& number, const std::string& project_id,
                          const std::string& message) {
    return "name=" + credential(c.user_name) + "&sjhaoma=" + number + "&xmid=" + project_id + "&jixu=0&fsnr=" +
           user_text(message) + "&MD5=" + credential(c.token);
}

std::string blacklist_body(const Credentials& c, const std::string& number, const std::string& project_id) {
    // Project id before the number here, the reverse of the code request.
    return "name=" + credential(c.user_name) + "&xmid=" + project_id + "&sjhaoma=" + number + "&shifan=1&MD5=" +
           credential(c.token);
}

std::string balance_url(const Credentials& c) {
    return service_base() + "/jf.html?yh=" + credential(c.user_name) + "&md5=" + credential(c.token);
}

std::string points_url(const Credentials& c) {
    return service_base() + "/zhjf.html?yh=" + credential(c.user_name) + "&md5=" + credential(c.token);
}

std::string update_url() { return update_base() + "/kh.txt"; }
std::string registration_page_url() { return service_base() + "/zhuce2.html"; }
std::string site_url() { return service_base() + "/"; }

std::string login(const std::string& user_name, const std::string& password, const std::atomic<bool>* stop) {
    return post("/api.html", login_body(user_name, password), stop);
}

std::string load_catalogue(const std::string& body, const std::atomic<bool>* stop) {
    return post("/tqxm.html", body, stop);
}

std::string request_number(const std::string& body, const std::atomic<bool>* stop) {
    return post("/tq.html", body, stop);
}

std::string query_code(const Credentials& c, const std::string& number, const std::string& project_id,
                       const std::atomic<bool>* stop) {
    return post("/tqdx.html", code_body(c, number, project_id), stop);
}

std::string send_sms(const Credentials& c, const std::string& number, const std::string& project_id,
                     const std::string& message, const std::atomic<bool>* stop) {
    return post("/tqdx.html", send_sms_body(c, number, project_id, message), stop);
}

std::string blacklist_number(const Credentials& c, const std::string& number, const std::string& project_id,
                             const std::atomic<bool>* stop) {
    return post("/sf.html", blacklist_body(c, number, project_id), stop);
}

std::string balance(const Credentials& c, const std::atomic<bool>* stop) {
    return web_request(balance_url(c), kGet, {}, stop);
}

std::string points(const Credentials& c, const std::atomic<bool>* stop) {
    return web_request(points_url(c), kGet, {}, stop);
}

std::string fetch_update_file(const std::atomic<bool>* stop) { return web_request(update_url(), kGet, {}, stop); }

}  // namespace endpoints
}  // namespace quorvel
