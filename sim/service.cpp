#include "service.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "state_file.h"

namespace sim {
namespace {

// Messages of the service, as it words them.
constexpr const char* kBadLogin = "用户名或密码错误";
constexpr const char* kBadForm = "非法请求";
constexpr const char* kExpired = "登录已失效,请重新登录";
constexpr const char* kBadParam = "参数错误";
constexpr const char* kNoKeyword = "请输入搜索关键字";
constexpr const char* kRetry = "请重试";
constexpr const char* kNoMoney = "余额不足,请充值";
constexpr const char* kNoProject = "项目不存在或已下架";
constexpr const char* kBadRegion = "地区参数错误";
constexpr const char* kBadOperator = "服务商参数错误";
constexpr const char* kNeedSmsForm = "发短信项目请使用发短信方式取号";
constexpr const char* kNotYet = "没有收到短信,请稍后再试";
constexpr const char* kUnknownNumber = "手机号不存在或已释放";
constexpr const char* kWrongProject = "项目编号与手机号不符";
constexpr const char* kSendFirst = "尚未发送短信,请先发送";
constexpr const char* kNoSending = "该项目不支持发送短信";
constexpr const char* kEmptySms = "发送内容不能为空";
constexpr const char* kSmsQueued = "短信已提交,请稍后检测发送状态";
constexpr const char* kBlacklisted = "拉黑成功";
constexpr const char* kNumberMissing = "号码不存在";

// number() compares the requested region with these entries byte for byte, so that field has to
// arrive as UTF-8, whereas login() compares its fields in GBK.
const char* const kRegions[] = {"全国", "上海", "云南", "内蒙古", "北京",   "吉林", "四川", "天津", "宁夏",
                                "安徽", "山东", "山西", "广东",   "广西",   "新疆", "江苏", "江西", "河北",
                                "河南", "浙江", "海南", "湖北",   "湖南",   "甘肃", "福建", "西藏", "贵州",
                                "辽宁", "重庆", "陕西", "青海",   "黑龙江", "澳门", "台湾"};

struct OperatorPrefixes {
    const char* name;
    std::vector<const char*> prefixes;
};
// The list is built on the first call and lives until the program ends, so callers may keep
// references into it. Each prefix has three digits, and new_number() counts on that to reach
// eleven.
const std::vector<OperatorPrefixes>& operators() {
    static const std::vector<OperatorPrefixes> list = {
        {"移动号", {"134", "135", "136", "137", "138", "139", "147", "150", "151", "152",
                    "157", "158", "159", "178", "182", "183", "184", "187", "188", "198"}},
        {"联通号", {"130", "131", "132", "145", "155", "156", "166", "175", "176", "185", "186"}},
        {"电信号", {"133", "149", "153", "173", "177", "180", "181", "189", "191", "199"}},
    };
    return list;
}

struct BuiltIn {
    const char* id;
    const char* name;
    const char* price;
};
// Used when no generated projects are asked for. Whether a project sends texts is read from its
// name in build_catalogue(), so renaming an entry can change how it behaves. Prices stay text and
// reach the client exactly as written here.
const BuiltIn kCatalogue[] = {
    {"1001", "抖音", "0.8"},       {"1002", "快手", "0.8"},       {"1003", "微信", "3.5"},
    {"1004", "QQ", "1.5"},         {"1005", "淘宝", "1"},         {"1006", "京东", "1"},
    {"1007", "拼多多", "0.6"},     {"1008", "美团", "0.8"},       {"1009", "饿了么", "0.7"},
    {"1010", "支付宝", "2.5"},     {"1011", "新浪微博", "0.5"},   {"1012", "小红书", "0.9"},
    {"1013", "哔哩哔哩", "0.6"},   {"1014", "知乎", "0.5"},       {"1015", "滴滴出行", "1.2"},
    {"1016", "携程旅行", "1"},     {"1017", "百度", "0.5"},       {"1018", "网易云音乐", "0.5"},
    {"1019", "唯品会", "0.6"},     {"1020", "闲鱼", "0.8"},       {"1021", "钉钉", "1"},
    {"1022", "陌陌", "0.7"},       {"1023", "探探", "0.7"},       {"1024", "今日头条", "0.5"},
    {"1025", "腾讯视频", "0.6"},   {"1026", "爱奇艺", "0.6"},     {"1027", "高德地图", "0.5"},
    {"1028", "铁路12306", "1.5"},  {"2001", "微信发短信", "4"},   {"2002", "QQ发短信", "2"},
    {"2003", "支付宝发短信", "3"}, {"2004", "抖音发短信", "1.5"},
};

// Accepts a whole decimal number and nothing else: "12a", " 12" and "+12" fail, as does a value
// too large for long long. On failure out may already have been overwritten ("12a" leaves 12), so
// a caller that must keep its old value parses into a temporary.
bool parse_number(std::string_view text, long long& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// strtod needs a terminated string, which a string_view does not promise, hence the copy. The end
// pointer must reach the end of the copy, so "0.5x" is refused.
bool parse_fraction(std::string_view text, double& out) {
    std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

// Cuts a UTF-8 text for the log without splitting a character.
std::string log_text(std::string_view text) {
    if (text.size() <= 80) return std::string(text);
    // Steps back while the first byte to be dropped is a continuation byte. If a three-byte
    // character starts at byte 79, byte 80 is its second byte, so the cut moves to 79 and the
    // whole character goes. Reading text[80] is valid because shorter texts have already returned.
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... <" + std::to_string(text.size()) + " bytes>";
}

// The charset named here has to match the one encode() then picks, so callers derive it from the
// same utf8 setting and call encode() with declare_in_body set.
std::string html_page(const std::string& charset, const std::string& title, const std::string& content) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"" + charset + "\"><title>" + title +
           "</title></head>\n<body>\n" + content + "\n</body></html>\n";
}

}  // namespace

// A count of 0 means used up, while a negative count never runs out because take_fault() lowers
// positive ones only. An empty path list matches every path.
bool Fault::matches(std::string_view path) const {
    if (remaining == 0) return false;
    return paths.empty() || std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::optional<Fault> parse_fault(std::string_view spec, std::string& error) {
    Fault fault;
    if (size_t hash = spec.rfind('#'); hash != std::string_view::npos) {
        if (!parse_number(spec.substr(hash + 1), fault.remaining) || fault.remaining < 1) {
            error = "bad fault count in '" + std::string(spec) + "'";
            return std::nullopt;
        }
        spec = spec.substr(0, hash);
    }
    if (size_t at = spec.find('@'); at != std::string_view::npos) {
        std::string_view list = spec.substr(at + 1);
        spec = spec.substr(0, at);
        while (!list.empty()) {
            size_t comma = list.find(',');
            std::string_view path = list.substr(0, comma);
            if (!path.empty()) fault.paths.emplace_back(path);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    std::string_view arg;
    if (size_t colon = spec.find(':'); colon != std::string_view::npos) {
        arg = spec.substr(colon + 1);
        spec = spec.substr(0, colon);
    }
    fault.kind = std::string(spec);
    if (fault.kind == "text") {
        // Any bytes, "@", "#" and "%" among them, written as percent-escapes.
        fault.text = percent_decode(arg);
        return fault;
    }
    static const char* const with_arg[] = {"slow", "stall", "status", "huge", "bigheaders"};
    static const char* const without_arg[] = {"drop", "reset", "empty", "garbage", "redirect-loop", "badutf8"};
    bool needs_arg = std::find(std::begin(with_arg), std::end(with_arg), fault.kind) != std::end(with_arg);
    bool known =
        needs_arg || std::find(std::begin(without_arg), std::end(without_arg), fault.kind) != std::end(without_arg);
    if (!known) {
        error = "unknown fault '" + fault.kind + "'";
        return std::nullopt;
    }
    if (needs_arg && (!parse_number(arg, fault.arg) || fault.arg < 0)) {
        error = "fault '" + fault.kind + "' needs a number, e.g. " + fault.kind + ":2000";
        return std::nullopt;
    }
    if (!needs_arg && !arg.empty()) {
        error = "fault '" + fault.kind + "' takes no argument";
        return std::nullopt;
    }
    return fault;
}

std::string apply_setting(Settings& s, std::string_view key, std::string_view value) {
    auto number = [&](long long& target, long long min) -> std::string {
        long long v;
        if (!parse_number(value, v) || v < min)
            return "bad value for " + std::string(key) + ": '" + std::string(value) + "'";
        target = v;
        return {};
    };
    if (key == "seed") {
        long long v;
        if (!parse_number(value, v)) return "bad seed";
        s.seed = static_cast<std::uint64_t>(v);
        return {};
    }
    if (key == "projects") {
        std::string e = number(s.generated_projects, 0);
        if (e.empty() && s.generated_projects > 1000000) return "at most 1000000 projects";
        return e;
    }
    if (key == "retries") return number(s.retries, 0);
    if (key == "retry_probability") {
        double p;
        if (!parse_fraction(value, p) || p < 0 || p > 1) return "retry_probability is between 0 and 1";
        s.retry_probability = p;
        return {};
    }
    if (key == "numbers_limit") return number(s.numbers_limit, -1);
    if (key == "code_delay_ms") {
        s.code_delay_lo = s.code_delay_hi = -1;
        return number(s.code_delay_ms, -1);
    }
    if (key == "code_delay_random_ms") {
        size_t colon = value.find(':');
        long long lo, hi;
        if (colon == std::string_view::npos || !parse_number(value.substr(0, colon), lo) ||
            !parse_number(value.substr(colon + 1), hi) || lo < 0 || hi < lo)
            return "code_delay_random_ms is LO:HI";
        s.code_delay_lo = lo;
        s.code_delay_hi = hi;
        return {};
    }
    if (key == "delay_ms") return number(s.delay_ms, 0);
    if (starts_with(key, "sa_")) return apply_activate_setting(s.activate, key, value);
    if (key == "fault") {
        if (value.empty() || value == "none") {
            s.faults.clear();
            return {};
        }
        std::string error;
        auto fault = parse_fault(value, error);
        if (!fault) return error;
        s.faults.push_back(*fault);
        return {};
    }
    if (key == "utf8") {
        if (value == "off")
            s.utf8 = Utf8Mode::off;
        else if (value == "headers")
            s.utf8 = Utf8Mode::headers;
        else if (value == "body")
            s.utf8 = Utf8Mode::body;
        else
            return "utf8 is off, headers or body";
        return {};
    }
    if (key == "balance") {
        s.balance = std::string(value);
        return {};
    }
    if (key == "points") {
        s.points = std::string(value);
        return {};
    }
    if (key == "version") {
        s.version = std::string(value);
        return {};
    }
    if (key == "download_url") {
        s.download_url = std::string(value);
        return {};
    }
    if (key == "update_text") {
        s.update_text = std::string(value);
        return {};
    }
    if (key == "account") {
        size_t colon = value.find(':');
        if (colon == std::string_view::npos || colon == 0) return "account is NAME:PASSWORD";
        s.accounts.emplace_back(std::string(value.substr(0, colon)), std::string(value.substr(colon + 1)));
        return {};
    }
    return "unknown setting '" + std::string(key) + "'";
}

Service::Service(Settings settings)
    : settings_(std::move(settings)), random_(settings_.seed), activate_(settings_.seed) {
    retries_left_ = settings_.retries;
    accounts_[utf8_to_gbk("demo")] = utf8_to_gbk("demo123");
    for (const auto& [name, password] : settings_.accounts) accounts_[utf8_to_gbk(name)] = utf8_to_gbk(password);
    build_catalogue();
}

// Refills projects_ from settings_ and drops the cached text made from the old list. Pointers from
// find_project() are invalid afterwards. It takes no lock itself: it runs in the constructor or
// under the lock of configure().
void Service::build_catalogue() {
    projects_.clear();
    cached_catalogue_.clear();
    if (settings_.generated_projects == 0) {
        for (const auto& p : kCatalogue)
            projects_.push_back(
                {p.name, p.id, p.price, std::string_view(p.name).find("发短信") != std::string_view::npos});
        return;
    }
    projects_.reserve(static_cast<size_t>(settings_.generated_projects));
    // Each project follows from its index alone, so equal counts give equal catalogues whatever
    // the seed. Index 10 becomes id 100010 at price 1.1 and, like every tenth project, sends
    // texts.
    for (long long i = 1; i <= settings_.generated_projects; ++i) {
        char name[64], price[16];
        bool sms = i % 10 == 0;
        std::snprintf(name, sizeof name, "项目%06lld%s", i, sms ? "发短信" : "");
        // Prices cycle through 25 steps from 0.1 to 2.5. %g drops trailing zeros, so index 9 gives
        // "1" rather than "1.0".
        std::snprintf(price, sizeof price, "%g", static_cast<double>(i % 25 + 1) / 10);
        projects_.push_back({name, std::to_string(100000 + i), price, sms});
    }
}

std::string Service::keep_state(std::string path) {
    SavedState saved;
    if (std::string error = read_state(path, saved); !error.empty()) return error;
    std::lock_guard lock(mutex_);
    if (!activate_.load(saved))
        return "state file " + path +
               " is damaged (an activation the stand-in does not know); move it away to start empty";
    state_path_ = std::move(path);
    numbers_rented_ = saved.numbers_rented;
    // The wall clock carries the rental times across the restart; the steady clock does not.
    const auto now = std::chrono::steady_clock::now();
    const long long wall_now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (const SavedRental& r : saved.rentals) {
        Rental rental;
        rental.account = r.account;
        rental.project_id = r.project_id;
        // At most a century back: in nanoseconds of the steady clock that cannot overflow.
        constexpr long long kCenturyMs = 100LL * 366 * 24 * 3600 * 1000;
        rental.rented_at = now - std::chrono::milliseconds(std::clamp(wall_now - r.rented_at_ms, 0LL, kCenturyMs));
        rental.own_delay_ms = r.own_delay_ms;
        rental.code = r.code;
        rental.sms_sent = r.sms_sent;
        rentals_[r.number] = rental;
    }
    return {};
}

void Service::save_state() {
    if (state_path_.empty()) return;
    SavedState state;
    state.numbers_rented = numbers_rented_;
    const auto now = std::chrono::steady_clock::now();
    const long long wall_now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (const auto& [number, rental] : rentals_)
        state.rentals.push_back(
            {number, rental.account, rental.project_id,
             wall_now - std::chrono::duration_cast<std::chrono::milliseconds>(now - rental.rented_at).count(),
             rental.own_delay_ms, rental.code, rental.sms_sent});
    activate_.save(state);
    if (std::string error = write_state(state_path_, state); !error.empty())
        std::fprintf(stderr, "quorvel-sim: %s\n", error.c_str());
}

void Service::set_origin(std::string origin) {
    std::lock_guard lock(mutex_);
    origin_ = std::move(origin);
}

// Returns a copy, because a reference would still be read after the lock is released.
std::string Service::origin() const {
    std::lock_guard lock(mutex_);
    return origin_;
}

long long Service::delay_ms() const {
    std::lock_guard lock(mutex_);
    return settings_.delay_ms;
}

// Gives the first fault in list order that matches and uses up one of its counts. With "drop#2"
// ahead of "empty", two requests get drop and later ones get empty.
std::optional<Fault> Service::take_fault(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (Fault& fault : settings_.faults) {
        if (!fault.matches(path)) continue;
        if (fault.remaining > 0) --fault.remaining;
        // The copy carries the lowered count, so the last use comes back with remaining 0. Calling
        // matches() on it would then say no.
        return fault;
    }
    return std::nullopt;
}

// These bytes come from the same generator as phone numbers and codes, so a call shifts what later
// rentals draw. A seed repeats a run only if the calls come in the same order.
std::string Service::garbage(std::size_t size) {
    std::lock_guard lock(mutex_);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random_() & 0xFF);
    return bytes;
}

std::string Service::configure(const Form& form) {
    std::lock_guard lock(mutex_);
    Settings next = settings_;
    bool expire_tokens = false;
    bool new_balance = false;
    for (const auto& [key, value] : form) {
        if (key == "sa_balance") new_balance = true;
        // Not a setting: every login given so far is no longer valid, as after a long pause.
        if (key == "expire_tokens") {
            expire_tokens = true;
            continue;
        }
        if (std::string error = apply_setting(next, key, value); !error.empty()) return error;
    }
    if (expire_tokens) tokens_.clear();
    if (new_balance) activate_.reset_spent();
    bool rebuild = next.generated_projects != settings_.generated_projects;
    if (next.seed != settings_.seed) random_.seed(next.seed);
    if (next.retries != settings_.retries) retries_left_ = next.retries;
    if (next.utf8 != settings_.utf8) cached_catalogue_.clear();
    for (size_t i = settings_.accounts.size(); i < next.accounts.size(); ++i)
        accounts_[utf8_to_gbk(next.accounts[i].first)] = utf8_to_gbk(next.accounts[i].second);
    settings_ = std::move(next);
    if (rebuild) build_catalogue();
    return {};
}

// Turns UTF-8 text into a reply in the configured charset. In headers mode every text goes out as
// UTF-8 and the header says so. In body mode that holds only for text that names its own charset,
// and the header stays silent; the rest, such as a login token, is still sent as GBK. The log text
// is UTF-8 in every mode. Callers hold the mutex.
Reply Service::encode(std::string_view text, bool declare_in_body, bool plain_file) const {
    Reply r;
    const char* kind = plain_file ? "text/plain" : "text/html";
    Utf8Mode mode = settings_.utf8;
    if (mode == Utf8Mode::headers) {
        r.body = std::string(text);
        r.content_type = std::string(kind) + "; charset=utf-8";
    } else if (mode == Utf8Mode::body && declare_in_body) {
        r.body = std::string(text);
        r.content_type = kind;
    } else {
        r.body = utf8_to_gbk(text);
        r.content_type = std::string(kind) + "; charset=gbk";
    }
    r.log = log_text(text);
    return r;
}

// Takes the lock itself, so it must not be called from a handler, which already runs under it.
Reply Service::error_page(int status) const {
    std::lock_guard lock(mutex_);
    std::string charset = settings_.utf8 == Utf8Mode::off ? "gbk" : "utf-8";
    Reply r =
        encode(html_page(charset, std::to_string(status), "<h1>服务器错误 " + std::to_string(status) + "</h1>"), true);
    r.status = status;
    return r;
}

Reply Service::text_reply(std::string_view utf8_text) const {
    std::lock_guard lock(mutex_);
    return encode(utf8_text);
}

Reply Service::handle(std::string_view path, const Form& fields) {
    std::lock_guard lock(mutex_);
    if (path == "/api.html") return login(fields);
    if (path == "/tqxm.html") return catalogue(fields);
    if (path == "/tq.html") return number(fields);
    if (path == "/tqdx.html") return code_or_sms(fields);
    if (path == "/sf.html") return blacklist(fields);
    if (path == "/jf.html") return figure(fields, settings_.balance);
    if (path == "/zhjf.html") return figure(fields, settings_.points);
    if (path == "/kh.txt") return update_file();
    if (path == "/stubs/handler_api.php") {
        Reply r = activate_.handle(fields, settings_.activate,
                                   {settings_.code_delay_ms, settings_.code_delay_lo, settings_.code_delay_hi});
        if (activate_.take_changed()) save_state();
        return r;
    }
    return page(path);
}

// Returns the account behind a token, or null if a field is missing, the token is unknown or it
// belongs to another name. The name is compared with the bytes sent at login. The pointer refers
// into tokens_ and is valid until the entry is removed, which needs the lock the caller holds.
// Field names are parameters because figure() uses different ones.
const std::string* Service::authorised(const Form& f, const char* name_key, const char* token_key) {
    const std::string* name = form_value(f, name_key);
    const std::string* token = form_value(f, token_key);
    if (!name || !token) return nullptr;
    auto it = tokens_.find(*token);
    if (it == tokens_.end() || it->second != *name) return nullptr;
    return &it->second;
}

Reply Service::login(const Form& f) {
    const std::string* user = form_value(f, "username");
    const std::string* password = form_value(f, "password");
    const std::string* submit = form_value(f, "submit");
    // Checked before the credentials, so a form without the expected button value is called
    // malformed even if the login is right.
    if (!submit || *submit != utf8_to_gbk("登录")) return encode(kBadForm);
    auto account = user ? accounts_.find(*user) : accounts_.end();
    // An unknown name and a wrong password get the same message.
    if (!password || account == accounts_.end() || account->second != *password) return encode(kBadLogin);
    unsigned char raw[16];
    // Uses a separate generator, so logging in does not shift the seeded sequence behind numbers
    // and codes. The 16 bytes become 32 hex digits.
    for (unsigned char& b : raw) b = static_cast<unsigned char>(token_source_() & 0xFF);
    std::string token = hex_lower(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
    // Adds a token without removing earlier ones, so several logins of one account stay valid side
    // by side.
    tokens_[token] = *user;
    Reply r = encode(token);
    // Replaces the text set by encode(), which would put the token itself in the log.
    r.log = "<token>";
    return r;
}

// Searches from the front and returns null for an unknown id. The pointer is good until the
// catalogue is rebuilt.
const Service::Project* Service::find_project(std::string_view id) const {
    for (const Project& p : projects_)
        if (p.id == id) return &p;
    return nullptr;
}

std::string Service::render_catalogue(const std::vector<const Project*>& list) const {
    // The charset named inside the text must agree with what encode() does when declare_in_body is
    // set, so both depend on the utf8 setting.
    std::string out =
        settings_.utf8 == Utf8Mode::off ? "{\"charset\": \"gbk\", \"data\": [" : "{\"charset\": \"utf-8\", \"data\": [";
    bool first = true;
    for (const Project* p : list) {
        if (!first) out += ",";
        first = false;
        out += "\n{\"project\": \"" + p->name + "\", \"pid\":\"" + p->id + "\", \"jine\": \"" + p->price + "\"}";
    }
    out += "\n]}\n";
    return out;
}

Reply Service::catalogue(const Form& f) {
    if (!authorised(f, "name", "MD5")) return encode(kExpired);
    const std::string* what = form_value(f, "qbxm");
    if (what && *what == "scxm") {
        // The full list can hold up to a million projects, so its text is kept and rendered again
        // only after a rebuild or a change of mode. The mode matters because the text names its
        // charset.
        if (cached_catalogue_.empty() || cached_mode_ != settings_.utf8) {
            std::vector<const Project*> all;
            for (const Project& p : projects_) all.push_back(&p);
            cached_catalogue_ = render_catalogue(all);
            cached_mode_ = settings_.utf8;
        }
        Reply r = encode(cached_catalogue_, true);
        r.log = "<catalogue of " + std::to_string(projects_.size()) + " projects>";
        return r;
    }
    if (what && *what == "ssxm") {
        const std::string* word = form_value(f, "ssm");
        if (!word || word->empty()) return encode(kNoKeyword);
        // Both sides are lowered for ASCII letters, so "qq" finds the two built-in QQ projects. No
        // match still yields a well-formed answer with an empty list.
        std::string needle = ascii_lower(*word);
        std::vector<const Project*> found;
        for (const Project& p : projects_)
            if (ascii_lower(p.name).find(needle) != std::string::npos) found.push_back(&p);
        Reply r = encode(render_catalogue(found), true);
        r.log = "<" + std::to_string(found.size()) + " projects found>";
        return r;
    }
    return encode(kBadParam);
}

// The name must be a known operator or the word for all of them, as number() checks first;
// otherwise prefixes stays empty and the modulo below divides by zero.
std::string Service::new_number(std::string_view operator_name) {
    std::vector<const char*> prefixes;
    for (const auto& op : operators())
        if (operator_name == "全部号" || operator_name == op.name)
            prefixes.insert(prefixes.end(), op.prefixes.begin(), op.prefixes.end());
    for (;;) {
        std::string number = prefixes[random_() % prefixes.size()];
        for (int i = 0; i < 8; ++i) number += static_cast<char>('0' + random_() % 10);
        // Draws again while the number is rented, since reusing it would overwrite that rental. A
        // number removed by blacklist() may come up again.
        if (!rentals_.count(number)) return number;
    }
}

// Checks the request first, then the money, then the planned retries, and changes the rentals only
// when all have passed. A bad request therefore uses up no retry.
Reply Service::number(const Form& f) {
    const std::string* account = authorised(f, "name", "MD5");
    if (!account) return encode(kExpired);
    const std::string* region = form_value(f, "diqu");
    const std::string* op = form_value(f, "fuwushan");
    if (!region || std::find(std::begin(kRegions), std::end(kRegions), *region) == std::end(kRegions))
        return encode(kBadRegion);
    if (!op || (*op != "全部号" &&
                std::none_of(operators().begin(), operators().end(), [&](const auto& o) { return *op == o.name; })))
        return encode(kBadOperator);
    const std::string* id = form_value(f, "quhaoxm");
    const Project* project = id ? find_project(*id) : nullptr;
    if (!project) return encode(kNoProject);
    const std::string* sms_form = form_value(f, "fy");
    // A project that sends texts must be rented with fy set to 1. Other projects ignore the field.
    if (project->send_sms && !(sms_form && *sms_form == "1")) return encode(kNeedSmsForm);
    // The limit counts all numbers rented so far, including earlier runs restored from the file,
    // and blacklisting does not lower it. The balance is never reduced by a rental; text that does
    // not start with a number reads as 0 and is refused.
    if ((settings_.numbers_limit >= 0 && numbers_rented_ >= settings_.numbers_limit) ||
        std::strtod(settings_.balance.c_str(), nullptr) <= 0)
        return encode(kNoMoney);
    // With retries at 2, two valid requests are told to try again and the third gets a number,
    // after which the count is refilled. The count is shared by all accounts.
    if (retries_left_ > 0) {
        --retries_left_;
        return encode(kRetry);
    }
    // Nothing is drawn at probability 0, so the seeded sequence is the same as without this step.
    if (settings_.retry_probability > 0 &&
        std::uniform_real_distribution<double>(0, 1)(random_) < settings_.retry_probability)
        return encode(kRetry);

    Rental rental;
    rental.account = *account;
    rental.project_id = project->id;
    rental.rented_at = std::chrono::steady_clock::now();
    // A delay from the range is drawn once and kept with the rental, so polling or changing the
    // range later does not move it.
    if (settings_.code_delay_lo >= 0)
        rental.own_delay_ms =
            std::uniform_int_distribution<long long>(settings_.code_delay_lo, settings_.code_delay_hi)(random_);
    for (int i = 0; i < 6; ++i) rental.code += static_cast<char>('0' + random_() % 10);
    std::string number = new_number(*op);
    rentals_[number] = rental;
    ++numbers_rented_;
    retries_left_ = settings_.retries;
    save_state();
    Reply r = encode(number);
    // A benchmark learns from the log when each code becomes available.
    if (rental.own_delay_ms >= 0) r.log = number + " (code after " + std::to_string(rental.own_delay_ms) + " ms)";
    return r;
}

Reply Service::code_or_sms(const Form& f) {
    const std::string* account = authorised(f, "name", "MD5");
    if (!account) return encode(kExpired);
    const std::string* number = form_value(f, "sjhaoma");
    const std::string* id = form_value(f, "xmid");
    auto it = number ? rentals_.find(*number) : rentals_.end();
    if (it == rentals_.end() || it->second.account != *account) return encode(kUnknownNumber);
    Rental& rental = it->second;
    if (!id || *id != rental.project_id) return encode(kWrongProject);
    const Project* project = find_project(rental.project_id);
    if (const std::string* text = form_value(f, "fsnr")) {
        if (!project || !project->send_sms) return encode(kNoSending);
        if (text->empty()) return encode(kEmptySms);
        rental.sms_sent = true;
        save_state();
        return encode(kSmsQueued);
    }
    if (project && project->send_sms) return encode(rental.sms_sent ? "success发送成功" : kSendFirst);
    // A fixed delay is read now, so that a change at run time also reaches numbers already rented.
    long long delay = rental.own_delay_ms >= 0 ? rental.own_delay_ms : settings_.code_delay_ms;
    // Compared as the time gone by: a delay near the end of the range cannot overflow the clock.
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - rental.rented_at)
            .count();
    if (delay < 0 || waited < delay) return encode(kNotYet);
    return encode("success您的验证码" + rental.code + "【" + (project ? project->name : std::string()) + "】");
}

// Gives a number back: the rental is erased and the change saved, so later polls find it unknown.
// The project id must match, so a wrong pairing removes nothing.
Reply Service::blacklist(const Form& f) {
    const std::string* account = authorised(f, "name", "MD5");
    if (!account) return encode(kExpired);
    const std::string* flag = form_value(f, "shifan");
    if (!flag || *flag != "1") return encode(kBadParam);
    const std::string* number = form_value(f, "sjhaoma");
    const std::string* id = form_value(f, "xmid");
    auto it = number ? rentals_.find(*number) : rentals_.end();
    if (it == rentals_.end() || it->second.account != *account) return encode(kNumberMissing);
    if (!id || *id != it->second.project_id) return encode(kWrongProject);
    rentals_.erase(it);
    save_state();
    return encode(kBlacklisted);
}

// Sends the setting as stored, without reading it as a number, so any text can be served.
Reply Service::figure(const Form& f, const std::string& value) {
    if (!authorised(f, "yh", "md5")) return encode(kExpired);
    return encode(value);
}

// Needs no login. A set update_text, even an empty one, replaces the whole "version|link" line.
// The text names no charset, so in body mode it is still sent as GBK.
Reply Service::update_file() {
    std::string link = settings_.download_url.empty() ? origin_ + "/download" : settings_.download_url;
    return encode(settings_.update_text ? *settings_.update_text : settings_.version + "|" + link, false, true);
}

// Receives every path that handle() does not know, whatever the form holds. Posting the
// registration form therefore shows the same page again and creates no account.
Reply Service::page(std::string_view path) {
    std::string charset = settings_.utf8 == Utf8Mode::off ? "gbk" : "utf-8";
    if (path == "/")
        return encode(html_page(charset, "Quorvel平台",
                                "<h1>Quorvel平台</h1>\n<p>专业短信验证码接收平台</p>\n"
                                "<p><a href=\"/zhuce2.html\">注册账号</a></p>"),
                      true);
    if (path == "/zhuce2.html")
        return encode(html_page(charset, "注册 - Quorvel平台",
                                "<h1>注册账号</h1>\n<form method=\"post\" action=\"/zhuce2.html\">\n"
                                "用户名:<input name=\"username\"><br>\n密码:<input name=\"password\" "
                                "type=\"password\"><br>\n<input type=\"submit\" value=\"注册\">\n</form>"),
                      true);
    if (path == "/download")
        return encode(html_page(charset, "下载客户端",
                                "<h1>Quorvel客户端 V" + settings_.version + "</h1>\n<p>最新版客户端下载</p>"),
                      true);
    // encode() leaves the status at its default, so the 404 has to be set afterwards.
    Reply r = encode(html_page(charset, "404", "<h1>页面不存在</h1>"), true);
    r.status = 404;
    return r;
}

}  // namespace sim
