// The stand-in service's own working: accounts and tokens, the project catalogue, rented
// numbers and their codes, sent messages, the blacklist, account figures and the update file.
// Texts are held in UTF-8 (credentials in GBK, as they arrive); answers leave in GBK unless
// the UTF-8 mode says otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "activate.h"
#include "text.h"

namespace sim {

enum class Utf8Mode { off, headers, body };

// A misbehaviour of the service: "KIND[:ARG][@PATH,PATH...][#COUNT]".
struct Fault {
    std::string kind;
    long long arg = 0;
    std::vector<std::string> paths;  // empty: every path of the service
    long long remaining = -1;        // requests left to spoil; -1: no end
    std::string text;                // kind "text": the answer (UTF-8)
    bool matches(std::string_view path) const;
};
std::optional<Fault> parse_fault(std::string_view spec, std::string& error);

struct Settings {
    std::uint64_t seed = 1;
    long long generated_projects = 0;  // 0: the built-in catalogue
    long long retries = 0;             // "请重试" answers before each number
    double retry_probability = 0;
    long long numbers_limit = -1;    // numbers before "余额不足"; -1: no limit
    long long code_delay_ms = 5000;  // -1: the code never arrives
    long long code_delay_lo = -1, code_delay_hi = -1;
    long long delay_ms = 0;
    std::vector<Fault> faults;
    Utf8Mode utf8 = Utf8Mode::off;
    std::string balance = "12.5";
    std::string points = "73";
    std::string version = "3.9";
    std::string download_url;  // empty: this server's /download
    std::optional<std::string> update_text;
    std::vector<std::pair<std::string, std::string>> accounts;  // UTF-8 name, password
    ActivateSettings activate;
};

// Applies one "key=value" setting (command line or control endpoint); empty text on success.
std::string apply_setting(Settings& settings, std::string_view key, std::string_view value);

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type;
    std::string log;  // what the request log shows of the answer
    std::vector<std::pair<std::string, std::string>> headers;
    bool drop_connection = false;  // the request was served, its answer is lost
};

class Service {
public:
    explicit Service(Settings settings);

    // Keeps the numbers and codes in `path` from now on, starting from what it holds. Empty
    // text on success, else why the file was refused.
    std::string keep_state(std::string path);

    void set_origin(std::string origin);  // "http://127.0.0.1:PORT", for default links
    std::string origin() const;

    // Answers a request of the service. `fields` are the query pairs followed by the body pairs.
    Reply handle(std::string_view path, const Form& fields);
    // The control endpoint: key=value pairs applied in order; empty text on success.
    std::string configure(const Form& form);

    // Claims the first fault for this path (counting it down); none when nothing applies.
    std::optional<Fault> take_fault(std::string_view path);
    long long delay_ms() const;
    // A short error page with this HTTP status, in the charset of the moment.
    Reply error_page(int status) const;
    // An answer of exactly `utf8_text`, in the charset of the moment.
    Reply text_reply(std::string_view utf8_text) const;
    std::string garbage(std::size_t size);

private:
    struct Project {
        std::string name, id, price;  // UTF-8
        bool send_sms = false;
    };
    struct Rental {
        std::string account;  // GBK
        std::string project_id;
        std::chrono::steady_clock::time_point rented_at;
        long long own_delay_ms = -2;  // drawn at random; -2: the code delay setting of the moment
        std::string code;
        bool sms_sent = false;
    };

    Reply encode(std::string_view utf8_text, bool declare_in_body = false, bool plain_file = false) const;
    Reply login(const Form& f);
    Reply catalogue(const Form& f);
    Reply number(const Form& f);
    Reply code_or_sms(const Form& f);
    Reply blacklist(const Form& f);
    Reply figure(const Form& f, const std::string& value);
    Reply update_file();
    Reply page(std::string_view path);
    const std::string* authorised(const Form& f, const char* name_key, const char* token_key);
    const Project* find_project(std::string_view id) const;
    std::string render_catalogue(const std::vector<const Project*>& list) const;
    std::string new_number(std::string_view operator_name);
    void build_catalogue();
    // After every change of the rentals; a failure is told on stderr and the service goes on.
    void save_state();

    mutable std::mutex mutex_;
    Settings settings_;
    std::string origin_;
    std::vector<Project> projects_;
    std::map<std::string, std::string> accounts_;  // GBK name -> GBK password
    std::map<std::string, std::string> tokens_;    // token -> GBK name
    std::map<std::string, Rental> rentals_;        // number -> rental
    std::string state_path_;                       // empty: nothing kept
    long long numbers_rented_ = 0;
    long long retries_left_ = 0;
    std::mt19937_64 random_;
    std::random_device token_source_;
    Activate activate_;
    mutable std::string cached_catalogue_;
    mutable Utf8Mode cached_mode_ = Utf8Mode::off;
};

}  // namespace sim
