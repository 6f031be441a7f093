#include "http/cookie_store.h"

#include "files/durable_file.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include <sys/stat.h>

namespace quorvel::cookie_store {
namespace {

// Far more than any service sets; a larger file is not read (and is replaced at the next save).
constexpr std::size_t kFileLimit = 1024 * 1024;
const char kFileHeader[] = "# Netscape HTTP Cookie File\n";
const std::string_view kHttpOnly = "#HttpOnly_";

// A cookie-file line: domain, subdomains flag, path, secure flag, expiry (seconds since 1970;
// 0 for a session cookie), name and value, separated by tabs; "#HttpOnly_" may precede the
// domain.
struct Cookie {
    std::string_view domain;
    std::string_view path;
    std::string_view name;
    std::time_t expires = 0;
    auto key() const { return std::tie(domain, path, name); }
};

std::optional<Cookie> cookie_of(std::string_view line) {
    std::array<std::string_view, 7> field;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        field[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    field[6] = line;
    Cookie cookie{field[0], field[2], field[5]};
    if (cookie.domain.starts_with(kHttpOnly)) cookie.domain.remove_prefix(kHttpOnly.size());
    if (cookie.domain.empty() || cookie.domain.front() == '#' || cookie.name.empty() || field[4].empty()) {
        return std::nullopt;
    }
    std::time_t expires = 0;
    for (const char c : field[4]) {
        if (c < '0' || c > '9' || expires > (std::time_t{1} << 56)) return std::nullopt;
        expires = expires * 10 + (c - '0');
    }
    cookie.expires = expires;
    return cookie;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_comment(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos ||
           (line.starts_with('#') && !line.starts_with(kHttpOnly));
}

// The one store, and the file that keeps its lasting cookies. Kept for the life of the
// process: workers may still be in an exchange at exit.
class Store {
public:
    Store() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        share_ = curl_share_init();
        if (!share_) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Store::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Store::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    void attach(CURL* easy) const {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, reading no file
    }

    void start_from(const std::string& path) {
        std::lock_guard lock(file_mutex_);
        CURL* easy = curl_easy_init();
        if (!easy) return;
        attach(easy);
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        path_ = path;
        seen_.clear();
        kept_.clear();
        if (!path_.empty()) {
            const std::time_t now = std::time(nullptr);
            const FileRead read = read_file(path_, kFileLimit);
            if (read.state == ReadState::ok) seen_ = lines_of(read.text);
            const std::vector<std::string> lasting = file_lines(seen_, {}, {}, now);
            for (const std::string& line : lasting) curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
            kept_ = file_lines(listed(easy), {}, {}, now);
            std::size_t cookie_lines = 0;
            for (const std::string& line : seen_) cookie_lines += is_comment(line) ? 0 : 1;
            // Lines that expired meanwhile go now. (Reading made the file private.)
            if (cookie_lines != lasting.size()) save(kept_, now);
        }
        curl_easy_cleanup(easy);
    }

    std::string path() {
        std::lock_guard lock(file_mutex_);
        return path_;
    }

    void keep(CURL* easy) {
        std::lock_guard lock(file_mutex_);
        if (path_.empty()) return;
        const std::time_t now = std::time(nullptr);
        std::vector<std::string> held = file_lines(listed(easy), {}, {}, now);
        if (held != kept_) save(std::move(held), now);
    }

private:
    // What the store holds now, as libcurl lists it.
    static std::vector<std::string> listed(CURL* easy) {
        curl_slist* list = nullptr;
        std::vector<std::string> lines;
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
        for (const curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
        curl_slist_free_all(list);
        return lines;
    }

    // Writes the file from what the store holds and what other processes saved meanwhile. A
    // write that fails is tried again after the next exchange.
    void save(std::vector<std::string> held, std::time_t now) {
        const FileRead read = read_file(path_, kFileLimit);
        std::vector<std::string> lines = file_lines(
            held, seen_, read.state == ReadState::ok ? lines_of(read.text) : std::vector<std::string>{}, now);
        std::string text = kFileHeader;
        for (const std::string& line : lines) text += line + "\n";
        if (!replace_file(path_, text, 0600)) return;
        seen_ = std::move(lines);
        kept_ = std::move(held);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Store*>(self)->mutex_for(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Store*>(self)->mutex_for(data).unlock(); }
    std::mutex& mutex_for(curl_lock_data data) {
        const auto i = static_cast<std::size_t>(data);
        return share_mutexes_[i < share_mutexes_.size() ? i : 0];
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_mutexes_;

    std::mutex file_mutex_;
    std::string path_;
    std::vector<std::string> seen_;  // the file's lines as last read or written
    std::vector<std::string> kept_;  // the store's lasting cookies when the file last had them
};

Store& store() {
    static Store instance;  // thread-safe initialisation
    return instance;
}

}  // namespace

void attach(void* easy) { store().attach(static_cast<CURL*>(easy)); }

void keep(void* easy) { store().keep(static_cast<CURL*>(easy)); }

std::vector<std::string> file_lines(const std::vector<std::string>& held, const std::vector<std::string>& seen,
                                    const std::vector<std::string>& on_disk, std::time_t now) {
    std::set<std::string> lines;  // sorted, each once
    std::set<std::tuple<std::string_view, std::string_view, std::string_view>> held_keys;
    for (const std::string& line : held) {
        const auto cookie = cookie_of(line);
        if (!cookie || cookie->expires <= now) continue;
        lines.insert(line);
        held_keys.insert(cookie->key());
    }
    const std::set<std::string_view> seen_lines(seen.begin(), seen.end());
    for (const std::string& line : on_disk) {
        const auto cookie = cookie_of(line);
        if (!cookie || cookie->expires <= now || seen_lines.contains(line) || held_keys.contains(cookie->key()))
            continue;
        lines.insert(line);
    }
    return {lines.begin(), lines.end()};
}

}  // namespace quorvel::cookie_store

namespace quorvel {

void set_cookie_file(const std::string& path) { cookie_store::store().start_from(path); }

std::string cookie_file() { return cookie_store::store().path(); }

void use_cookie_file_beside(const std::string& settings_path) {
    if (settings_path.empty()) return;
    set_cookie_file(settings_path.substr(0, settings_path.rfind('/') + 1) + kCookieFileName);
}

}  // namespace quorvel
