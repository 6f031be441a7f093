/*
 * Answers the "handler_api" requests from built-in tables of countries, services and prices plus
 * the activations kept in memory. A request passes the forced faults first, then the key and the
 * switched-off actions, and then reaches the code of its action. getNumber makes an activation,
 * and later requests find it by id. No timer delivers codes: each request that looks at an
 * activation first calls arrive, which makes the code if its time has come. Stock, spending and
 * the changed flag move together with the activations, and save and load carry the account across
 * a restart.
 */
#include "activate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "service.h"
#include "state_file.h"

namespace sim {
namespace {

enum class Language { ru, en, zh };

// One country that numbers can be rented in. The id is what requests send as "country", and the
// language picks the wording of the messages its numbers receive. A phone is built up to length
// digits, prefix included: "79" with length 11 gets 9 random digits.
struct Country {
    const char* id;
    const char* rus;
    const char* eng;
    const char* chn;
    Language language;
    std::vector<const char*> operators;
    std::vector<const char*> prefixes;  // the number is a prefix and random digits
    int length;                         // digits of the whole international number
};
// Built once, on the first call, and never changed afterwards, so pointers into the list, such as
// those find_country returns, stay valid for the whole run.
const std::vector<Country>& countries() {
    static const std::vector<Country> list = {
        {"0", "Россия", "Russia", "俄罗斯", Language::ru, {"megafon", "mts", "beeline", "tele2"}, {"79"}, 11},
        {"2",
         "Казахстан",
         "Kazakhstan",
         "哈萨克斯坦",
         Language::ru,
         {"tele2", "beeline", "activ", "altel"},
         {"77"},
         11},
        {"3", "Китай", "China", "中国", Language::zh, {"chinamobile", "unicom", "chinatelecom"}, {"861"}, 13},
        {"16",
         "Великобритания",
         "United Kingdom",
         "英国",
         Language::en,
         {"ee", "o2", "three", "vodafone"},
         {"447"},
         12},
        {"187", "США", "USA", "美国", Language::en, {"att", "tmobile", "verizon"}, {"1202", "1415", "1646"}, 11},
    };
    return list;
}

// A service that numbers can be rented for. code_length is the number of digits arrive puts into
// each code, so "tg" gets 5 and "wa" gets 6.
struct ServiceInfo {
    const char* code;
    const char* name;
    int code_length;
};
const ServiceInfo kServices[] = {
    {"tg", "Telegram", 5}, {"wa", "WhatsApp", 6}, {"go", "Google", 6}, {"vk", "VKontakte", 6}};

// Price and stock of one service in one country. A pair without a row, such as "vk" in "3", is
// left out of getPrices and gets NO_NUMBERS from getNumber, while a row with stock 0 is still
// listed with count 0.
struct Offer {
    const char* service;
    const char* country;
    long long cost_cents;
    long long stock;
};
// WhatsApp in China is listed but has no numbers.
const Offer kOffers[] = {
    {"tg", "0", 18, 120}, {"tg", "2", 15, 40}, {"tg", "3", 35, 25}, {"tg", "16", 45, 30}, {"tg", "187", 60, 50},
    {"wa", "0", 25, 80},  {"wa", "2", 20, 15}, {"wa", "3", 50, 0},  {"wa", "16", 55, 20}, {"wa", "187", 70, 60},
    {"go", "0", 12, 200}, {"go", "2", 10, 30}, {"go", "3", 30, 10}, {"go", "16", 30, 40}, {"go", "187", 40, 90},
    {"vk", "0", 10, 300}, {"vk", "2", 8, 50},
};

// The actions sa_off may switch off. The error text in apply_activate_setting spells out the same
// names, so a change here needs one there too.
const char* const kOptional[] = {"getOperators", "getServicesList", "getActiveActivations", "getFullSms"};
// The words sa_fault accepts. Most are sent as the answer's text; "429" and "lost" are handled
// apart in handle, the first as an HTTP status and the second as a dropped connection.
const char* const kWords[] = {"BAD_KEY",         "NO_NUMBERS", "NO_BALANCE",         "NO_ACTIVATION", "BAD_SERVICE",
                              "BAD_STATUS",      "BAD_ACTION", "WRONG_ACTION",       "ERROR_SQL",     "TRY_AGAIN_LATER",
                              "WRONG_MAX_PRICE", "BANNED",     "STATUS_WAIT_RESEND", "429",           "lost"};

const Country* find_country(std::string_view id) {
    for (const Country& c : countries())
        if (id == c.id) return &c;
    return nullptr;
}
const ServiceInfo* find_service(std::string_view code) {
    for (const ServiceInfo& s : kServices)
        if (code == s.code) return &s;
    return nullptr;
}
const Offer* find_offer(std::string_view service, std::string_view country) {
    for (const Offer& o : kOffers)
        if (service == o.service && country == o.country) return &o;
    return nullptr;
}

// The sign is written apart from the digits because whole-number division would lose it: -5 cents
// gives 0 and 5 and prints as "-0.05". 1250 prints as "12.50".
std::string money(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return text;
}

// "0.5", "12.50", "3": whole cents, rounded; false for anything else.
bool parse_money(std::string_view text, long long& cents) {
    // strtod needs text that ends in a zero byte, which a string_view does not promise, hence the
    // copy.
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // The end pointer must reach the end of the copy, so "12x" is refused. The upper bound keeps
    // value * 100 well inside a long long. On failure cents is left alone, which callers rely on
    // when they pass a live setting.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0 || value > 1e12)
        return false;
    // Rounding matters because most decimal fractions are inexact in binary: 0.29 * 100 comes out
    // just below 29 and cutting it off would give 28.
    cents = std::llround(value * 100);
    return true;
}

// Returns the text with its quotes, ready to be put into JSON. Bytes from 0x80 up pass unchanged,
// so UTF-8 survives.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    // The bytes are read as unsigned: as signed chars, those of UTF-8 letters would be negative,
    // fall below 0x20 and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Empty parts are dropped, so "a,,b," gives a and b, and an empty list gives no parts at all.
std::vector<std::string> split_commas(std::string_view list) {
    std::vector<std::string> parts;
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (std::string_view part = list.substr(0, comma); !part.empty()) parts.emplace_back(part);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return parts;
}

// The texts of the services' messages, in the language of the number's country.
std::string sms_text(std::string_view service, Language language, const std::string& code) {
    // In each language the last return, without a test, serves "vk". A service added to kServices
    // would get that text too until it has a line of its own here.
    if (language == Language::ru) {
        if (service == "tg") return "Код для входа в Telegram: " + code + ". Никому не давайте этот код.";
        if (service == "wa") return "Ваш код WhatsApp: " + code + ". Не сообщайте этот код другим.";
        if (service == "go") return "G-" + code + " — ваш код подтверждения Google.";
        return "VK: " + code + " — код подтверждения. Не говорите код никому.";
    }
    if (language == Language::zh) {
        if (service == "tg") return "Telegram 验证码：" + code + "。请勿将此验证码告诉任何人。";
        if (service == "wa") return "您的 WhatsApp 验证码：" + code + "，请勿与他人分享。";
        if (service == "go") return "【Google】G-" + code + " 是您的验证码。";
        return "VK 验证码：" + code;
    }
    if (service == "tg") return "Telegram code: " + code + ". Do not give this code to anyone.";
    if (service == "wa") return "Your WhatsApp code: " + code + ". Don't share this code with others.";
    if (service == "go") return "G-" + code + " is your Google verification code.";
    return "VK: " + code + " is your confirmation code.";
}

// A plain-text answer whose log line is the same as its body. The body takes a copy first, since
// the text is then moved into the log.
Reply word(std::string text) {
    Reply r;
    r.body = text;
    r.content_type = "text/plain; charset=utf-8";
    r.log = std::move(text);
    return r;
}

// A JSON answer. The log gets a short tag from the caller instead of the whole body, which can be
// long.
Reply json(std::string text, std::string log) {
    Reply r;
    r.body = std::move(text);
    r.content_type = "application/json; charset=utf-8";
    r.log = std::move(log);
    return r;
}

// Formats in the machine's local time zone. localtime_r fills a buffer of the caller's, where
// localtime would share one between threads.
std::string wall_time(std::chrono::system_clock::time_point at, const char* format) {
    std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

// Every branch checks the value before it stores it, so a refused setting leaves the old one in
// force. The text returned on failure is the message for the user.
std::string apply_activate_setting(ActivateSettings& s, std::string_view key, std::string_view value) {
    if (key == "sa_key") {
        if (value.empty()) return "sa_key cannot be empty";
        s.key = std::string(value);
        return {};
    }
    if (key == "sa_balance") {
        if (!parse_money(value, s.balance_cents)) return "sa_balance is an amount such as 12.50";
        return {};
    }
    if (key == "sa_early_cancel_minutes") {
        std::string copy(value);
        char* end = nullptr;
        double minutes = std::strtod(copy.c_str(), &end);
        // Written as !(minutes >= 0) so that "nan" is refused too, as each comparison with NaN is
        // false. 0 is allowed and lets a number be cancelled at once.
        if (copy.empty() || end != copy.c_str() + copy.size() || !(minutes >= 0) || minutes > 24 * 60)
            return "sa_early_cancel_minutes is between 0 and 1440";
        s.early_cancel_minutes = minutes;
        return {};
    }
    if (key == "sa_off") {
        // The list replaces the former one as a whole, so an empty value switches all the optional
        // actions on again.
        std::vector<std::string> off = split_commas(value);
        for (const std::string& action : off)
            if (std::find(std::begin(kOptional), std::end(kOptional), action) == std::end(kOptional))
                return "sa_off takes getOperators, getServicesList, getActiveActivations, getFullSms";
        s.off = std::move(off);
        return {};
    }
    if (key == "sa_off_answer") {
        if (value != "BAD_ACTION" && value != "WRONG_ACTION") return "sa_off_answer is BAD_ACTION or WRONG_ACTION";
        s.off_answer = std::string(value);
        return {};
    }
    if (key == "sa_fault") {
        // Faults add up: each further sa_fault goes to the end of the list, and "none" or an empty
        // value is the way to clear them.
        if (value.empty() || value == "none") {
            s.faults.clear();
            return {};
        }
        ActivateFault fault;
        std::string_view spec = value;
        // The parts are cut off from the end: the count after the last '#', the actions after the
        // first '@', the argument after the first ':'. "WRONG_MAX_PRICE:0.30@getNumber#2" leaves
        // remaining 2, the action getNumber, the argument "0.30" and the word WRONG_MAX_PRICE.
        // Without '#' remaining keeps its -1, no end.
        if (size_t hash = spec.rfind('#'); hash != std::string_view::npos) {
            std::string_view count = spec.substr(hash + 1);
            auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), fault.remaining);
            if (count.empty() || ec != std::errc() || end != count.data() + count.size() || fault.remaining < 1)
                return "bad count in sa_fault '" + std::string(value) + "'";
            spec = spec.substr(0, hash);
        }
        if (size_t at = spec.find('@'); at != std::string_view::npos) {
            fault.actions = split_commas(spec.substr(at + 1));
            spec = spec.substr(0, at);
        }
        if (size_t colon = spec.find(':'); colon != std::string_view::npos) {
            fault.arg = std::string(spec.substr(colon + 1));
            spec = spec.substr(0, colon);
        }
        fault.word = std::string(spec);
        if (std::find(std::begin(kWords), std::end(kWords), fault.word) == std::end(kWords))
            return "unknown sa_fault word '" + fault.word + "'";
        // The number is parsed just to check it. The argument stays as text, which is how handle
        // puts it into the Retry-After header.
        long long seconds = 0;
        if (fault.word == "429" && !fault.arg.empty() &&
            (std::from_chars(fault.arg.data(), fault.arg.data() + fault.arg.size(), seconds).ec != std::errc() ||
             seconds < 0))
            return "sa_fault 429 takes the seconds of Retry-After, e.g. 429:2";
        s.faults.push_back(std::move(fault));
        return {};
    }
    return "unknown setting '" + std::string(key) + "'";
}

// Faults come before the key check, so a forced word is sent even to a request with a wrong key. A
// missing action counts as an empty one: faults for every action still match it, and otherwise it
// ends as an unknown action.
Reply Activate::handle(const Form& f, ActivateSettings& s, const CodeDelay& delay) {
    const std::string* given = form_value(f, "action");
    const std::string action = given ? *given : std::string();

    const ActivateFault* forced = nullptr;
    // The first fault in the list that matches wins, and only that one is used up. With "#2"
    // remaining goes 2, 1, 0, and the third request passes on to the next fault or to the real
    // answer. A used-up fault stays in the list but is skipped; -1 is never counted down.
    for (ActivateFault& fault : s.faults) {
        if (fault.remaining == 0) continue;
        if (!fault.actions.empty() &&
            std::find(fault.actions.begin(), fault.actions.end(), action) == fault.actions.end())
            continue;
        if (fault.remaining > 0) --fault.remaining;
        forced = &fault;
        break;
    }
    if (forced && forced->word == "429") {
        Reply r = word("TOO_MANY_REQUESTS");
        r.status = 429;
        r.headers.emplace_back("Retry-After", forced->arg.empty() ? "1" : forced->arg);
        r.log = "429 (Retry-After " + r.headers.back().second + ")";
        return r;
    }
    // Any word but "lost" ends the request here, before activations, stock or balance are touched.
    // "lost" goes on, so that the work is done and only the answer is missing.
    if (forced && forced->word != "lost") {
        std::string arg = forced->arg;
        // BANNED without an argument gets a time 24 hours ahead. Its hours and minutes are joined
        // by dashes, which keeps the colon as the mark between word and argument.
        if (arg.empty() && forced->word == "BANNED")
            arg = wall_time(std::chrono::system_clock::now() + std::chrono::hours(24), "%Y-%m-%d %H-%M-%S");
        // The price named is that of the service and country asked for, as in a real refusal. If
        // there is no such offer, 100 cents stand in and the answer ends in "1.00".
        if (arg.empty() && forced->word == "WRONG_MAX_PRICE") {
            const std::string* service = form_value(f, "service");
            const std::string* country = form_value(f, "country");
            const Offer* offer = service ? find_offer(*service, country ? *country : "0") : nullptr;
            arg = money(offer ? offer->cost_cents : 100);
        }
        return word(arg.empty() ? forced->word : forced->word + ":" + arg);
    }

    const std::string* key = form_value(f, "api_key");
    if (!key || *key != s.key) return word("BAD_KEY");
    if (std::find(s.off.begin(), s.off.end(), action) != s.off.end()) return word(s.off_answer);

    Reply r;
    if (action == "getBalance") {
        // The setting itself is never lowered by rentals. The balance is worked out as the setting
        // less what activations have cost.
        r = word("ACCESS_BALANCE:" + money(s.balance_cents - spent_cents_));
    } else if (action == "getNumber") {
        r = get_number(f, s, delay);
    } else if (action == "getStatus") {
        r = get_status(f, delay);
    } else if (action == "setStatus") {
        r = set_status(f, s, delay);
    } else if (action == "getPrices") {
        // An empty filter counts as none. An unknown service is an error, but an unknown country
        // just matches nothing and gives "{}".
        const std::string* service = form_value(f, "service");
        const std::string* country = form_value(f, "country");
        if (service && !service->empty() && !find_service(*service)) return word("BAD_SERVICE");
        std::string out = "{";
        for (const Country& c : countries()) {
            if (country && !country->empty() && *country != c.id) continue;
            std::string inner;
            for (const Offer& o : kOffers) {
                // The string_view makes this compare the texts; two plain char pointers would be
                // compared by address.
                if (o.country != std::string_view(c.id) || (service && !service->empty() && *service != o.service))
                    continue;
                // taken_ has no entry for a pair that was never rented, and the lookup then makes
                // one with 0. The count shown is kept from falling below 0.
                long long left = o.stock - taken_[std::string(o.service) + "/" + c.id];
                if (!inner.empty()) inner += ",";
                inner += json_string(o.service) + ":{\"cost\":" + money(o.cost_cents) +
                         ",\"count\":" + std::to_string(std::max(0LL, left)) + "}";
            }
            if (inner.empty()) continue;
            if (out.size() > 1) out += ",";
            out += json_string(c.id) + ":{" + inner + "}";
        }
        r = json(out + "}", "<prices>");
    } else if (action == "getCountries") {
        std::string out = "{";
        for (const Country& c : countries()) {
            if (out.size() > 1) out += ",";
            out += json_string(c.id) + ":{\"id\":" + c.id + ",\"rus\":" + json_string(c.rus) +
                   ",\"eng\":" + json_string(c.eng) + ",\"chn\":" + json_string(c.chn) +
                   ",\"visible\":1,\"retry\":1,\"rent\":0,\"multiService\":0}";
        }
        r = json(out + "}", "<countries>");
    } else if (action == "getOperators") {
        const std::string* country = form_value(f, "country");
        std::string out;
        for (const Country& c : countries()) {
            if (country && !country->empty() && *country != c.id) continue;
            std::string list;
            for (const char* op : c.operators) list += (list.empty() ? "" : ",") + json_string(op);
            out += (out.empty() ? "" : ",") + json_string(c.id) + ":[" + list + "]";
        }
        if (out.empty()) return json("{\"status\":\"error\",\"error\":\"OPERATORS_NOT_FOUND\"}", "<no operators>");
        r = json("{\"status\":\"success\",\"countryOperators\":{" + out + "}}", "<operators>");
    } else if (action == "getServicesList") {
        std::string out;
        for (const ServiceInfo& service : kServices)
            out += (out.empty() ? "" : ",") + std::string("{\"code\":") + json_string(service.code) +
                   ",\"name\":" + json_string(service.name) + "}";
        r = json("{\"status\":\"success\",\"services\":[" + out + "]}", "<services>");
    } else if (action == "getActiveActivations") {
        r = active_activations(delay);
    } else if (action == "getFullSms") {
        r = full_sms(f, delay);
    } else {
        return word(s.off_answer);
    }
    if (forced) r.drop_connection = true;  // "lost": done, but the answer never leaves
    return r;
}

// The country must be known, as the pointer is used without a test; get_number checks it first.
// Numbers of finished and cancelled activations are compared too, since those stay in
// activations_, so no phone is handed out twice.
std::string Activate::new_phone(std::string_view country_id) {
    const Country* c = find_country(country_id);
    for (;;) {
        std::string phone = c->prefixes[random_() % c->prefixes.size()];
        while (static_cast<int>(phone.size()) < c->length) phone += static_cast<char>('0' + random_() % 10);
        if (std::none_of(activations_.begin(), activations_.end(),
                         [&](const auto& entry) { return entry.second.phone == phone; }))
            return phone;
    }
}

// All refusals come before the first change to id, stock or spending, so a refused request costs
// nothing. When several reasons apply, the first one checked is the answer: service, country,
// operator, price, stock, then balance.
Reply Activate::get_number(const Form& f, const ActivateSettings& s, const CodeDelay& delay) {
    const std::string* service = form_value(f, "service");
    if (!service || !find_service(*service)) return word("BAD_SERVICE");
    const std::string* given_country = form_value(f, "country");
    const std::string country = given_country && !given_country->empty() ? *given_country : "0";
    const Country* c = find_country(country);
    const Offer* offer = find_offer(*service, country);
    // A country or an operator the service does not have has no numbers to give.
    if (!c || !offer) return word("NO_NUMBERS");
    std::vector<std::string> wanted;
    if (const std::string* op = form_value(f, "operator")) wanted = split_commas(*op);
    // "any" sets no condition. If nothing else remains, the operator is drawn from all of the
    // country's, otherwise from those asked for. One unknown name refuses the whole request, even
    // next to valid ones.
    wanted.erase(std::remove(wanted.begin(), wanted.end(), "any"), wanted.end());
    for (const std::string& op : wanted)
        if (std::find(c->operators.begin(), c->operators.end(), op) == c->operators.end()) return word("NO_NUMBERS");
    if (const std::string* max_price = form_value(f, "maxPrice"); max_price && !max_price->empty()) {
        long long max_cents = 0;
        // A limit equal to the price is enough. "tg" in "0" costs 18 cents, so a maxPrice of 0.18
        // passes and 0.17 gets WRONG_MAX_PRICE:0.18.
        if (!parse_money(*max_price, max_cents) || max_cents < offer->cost_cents)
            return word("WRONG_MAX_PRICE:" + money(offer->cost_cents));
    }
    long long& taken = taken_[*service + "/" + country];
    if (taken >= offer->stock) return word("NO_NUMBERS");
    // With 1250 cents and a price of 18, 69 rentals cost 1242. The 70th finds 8 cents left and is
    // refused.
    if (s.balance_cents - spent_cents_ < offer->cost_cents) return word("NO_BALANCE");

    Activation a;
    a.service = *service;
    a.country = country;
    a.op = wanted.empty() ? c->operators[random_() % c->operators.size()] : wanted[random_() % wanted.size()];
    a.phone = new_phone(country);
    a.cost_cents = offer->cost_cents;
    a.rented_at = a.waiting_since = std::chrono::steady_clock::now();
    a.rented_wall = std::chrono::system_clock::now();
    // The delay is drawn once, from lo to hi with both ends included, and stays with the
    // activation. It needs hi to be no less than lo. Without a range own_delay_ms stays at -2, and
    // arrive uses the fixed delay.
    if (delay.lo >= 0) a.own_delay_ms = std::uniform_int_distribution<long long>(delay.lo, delay.hi)(random_);
    const long long id = next_id_++;
    ++taken;
    spent_cents_ += offer->cost_cents;
    // The answer is put together before the activation is moved into the map, because the move may
    // leave a.phone empty.
    Reply r = word("ACCESS_NUMBER:" + std::to_string(id) + ":" + a.phone);
    if (a.own_delay_ms >= 0) r.log += " (code after " + std::to_string(a.own_delay_ms) + " ms)";
    activations_[id] = std::move(a);
    changed_ = true;
    return r;
}

// The whole id must be digits that from_chars takes. An empty or overflowing id leaves value at 0,
// which finds nothing because ids are handed out from 1000001 up. The pointer goes into the map
// and stays valid while the entry exists.
Activate::Activation* Activate::find(const Form& f) {
    const std::string* id = form_value(f, "id");
    long long value = 0;
    if (!id || std::from_chars(id->data(), id->data() + id->size(), value).ptr != id->data() + id->size())
        return nullptr;
    auto it = activations_.find(value);
    return it == activations_.end() ? nullptr : &it->second;
}

// Adds at most one code per call, and only to an open activation that has none yet or was asked
// for another. Callers run it before they read the state, so that a code already due is seen by
// that same request.
void Activate::arrive(Activation& a, const CodeDelay& delay) {
    if (a.end != Activation::End::open || !(a.codes.empty() || a.wants_another)) return;
    // The fixed delay is read now, so that a change at run time reaches activations already made.
    const long long due = a.own_delay_ms >= 0 ? a.own_delay_ms : delay.fixed_ms;
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - a.waiting_since)
            .count();
    // A negative delay means the code never comes. With 5000 ms, a request at 4999 finds nothing
    // and one at 5000 gets the code.
    if (due < 0 || waited < due) return;
    std::string code;
    // The code is kept as text so that leading zeros survive.
    for (int i = 0; i < find_service(a.service)->code_length; ++i) code += static_cast<char>('0' + random_() % 10);
    // The text is made before the code is moved away. Both lists grow together, so codes[i]
    // belongs to texts[i], and active_activations counts on that.
    a.texts.push_back(sms_text(a.service, find_country(a.country)->language, code));
    a.codes.push_back(std::move(code));
    a.wants_another = false;
    changed_ = true;
}

// A finished activation still answers STATUS_OK with its last code; only a cancelled one is told
// apart. While another code is awaited, the previous one is sent along in STATUS_WAIT_RETRY.
Reply Activate::get_status(const Form& f, const CodeDelay& delay) {
    Activation* a = find(f);
    if (!a) return word("NO_ACTIVATION");
    arrive(*a, delay);
    if (a->end == Activation::End::cancelled) return word("STATUS_CANCEL");
    if (a->codes.empty()) return word("STATUS_WAIT_CODE");
    if (a->wants_another) return word("STATUS_WAIT_RETRY:" + a->codes.back());
    return word("STATUS_OK:" + a->codes.back());
}

Reply Activate::set_status(const Form& f, const ActivateSettings& s, const CodeDelay& delay) {
    Activation* a = find(f);
    if (!a) return word("NO_ACTIVATION");
    // A code that fell due before this request arrives first. A cancel sent after that moment is
    // therefore refused, even if no one has asked for the code yet.
    arrive(*a, delay);
    const std::string* status = form_value(f, "status");
    const std::string value = status ? *status : std::string();
    if (a->end != Activation::End::open) return word("BAD_STATUS");
    if (value == "1") {
        a->last_status = 1;
        changed_ = true;
        return word("ACCESS_READY");
    }
    if (value == "3") {
        if (a->codes.empty()) return word("BAD_STATUS");  // nothing to repeat yet
        // Asking again while already waiting is accepted but does not restart the clock, so
        // repeated requests cannot push the next code further away.
        if (!a->wants_another) {
            a->wants_another = true;
            a->waiting_since = std::chrono::steady_clock::now();
        }
        a->last_status = 3;
        changed_ = true;
        return word("ACCESS_RETRY_GET");
    }
    if (value == "6") {
        if (a->codes.empty()) return word("BAD_STATUS");
        // Finishing gives the place in stock back but keeps the cost in spent_cents_. From here on
        // the activation is closed, and every further setStatus gets BAD_STATUS.
        a->end = Activation::End::done;
        a->wants_another = false;
        --taken_[a->service + "/" + a->country];
        changed_ = true;
        return word("ACCESS_ACTIVATION");
    }
    if (value == "8" || value == "-1") {
        // A number that received its code has been used: it is finished, not cancelled.
        if (!a->codes.empty()) return word("BAD_STATUS");
        const auto since = std::chrono::steady_clock::now() - a->rented_at;
        // The limit is a fraction of minutes held in a double, so 0.5 means 30 seconds. With the
        // default of 2, a cancel after 119 seconds is refused and one after 120 is accepted.
        if (since < std::chrono::duration<double, std::ratio<60>>(s.early_cancel_minutes))
            return word("EARLY_CANCEL_DENIED");
        a->end = Activation::End::cancelled;
        --taken_[a->service + "/" + a->country];
        spent_cents_ -= a->cost_cents;  // a cancelled activation costs nothing
        changed_ = true;
        return word("ACCESS_CANCEL");
    }
    return word("BAD_STATUS");
}

namespace {
long long wall_ms(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
}  // namespace

// The wall clock carries the times across a restart; the steady clock does not.
void Activate::save(SavedState& state) const {
    state.next_activation_id = next_id_;
    state.spent_cents = spent_cents_;
    const auto now = std::chrono::steady_clock::now();
    const long long wall_now = wall_ms(std::chrono::system_clock::now());
    // Takes the time elapsed on the steady clock off the present wall time. An activation rented
    // 90 seconds ago is saved as wall_now - 90000.
    auto to_wall = [&](std::chrono::steady_clock::time_point at) {
        return wall_now - std::chrono::duration_cast<std::chrono::milliseconds>(now - at).count();
    };
    // Rows are added to those already in the state. The values follow the field order of
    // SavedActivation, and end is stored as its number, so reordering the End values would change
    // the meaning of saved states.
    for (const auto& [id, a] : activations_)
        state.activations.push_back({id, a.service, a.country, a.op, a.phone, a.cost_cents, to_wall(a.rented_at),
                                     to_wall(a.waiting_since), a.own_delay_ms, a.last_status, a.wants_another,
                                     static_cast<int>(a.end), a.codes, a.texts});
}

// Everything is built in local maps and taken over at the end, so a false return leaves the
// present account as it was. An id counter of 0 means nothing was saved, and the fresh account is
// kept.
bool Activate::load(const SavedState& state) {
    if (state.next_activation_id == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    const long long wall_now = wall_ms(std::chrono::system_clock::now());
    constexpr long long kCenturyMs = 100LL * 366 * 24 * 3600 * 1000;
    // A time in the future, as after the wall clock was set back, counts as now. The limit of a
    // century, about 3.2e12 ms, still fits a 64-bit count of nanoseconds.
    auto to_steady = [&](long long ms) {
        return now - std::chrono::milliseconds(std::clamp(wall_now - ms, 0LL, kCenturyMs));
    };
    std::map<long long, Activation> loaded;
    std::map<std::string, long long> taken;
    for (const SavedActivation& s : state.activations) {
        const Country* c = find_country(s.country);
        // Later code uses the results of find_service and find_country without a test for null, so
        // an unknown name has to be stopped here.
        if (!find_service(s.service) || !c ||
            std::find(c->operators.begin(), c->operators.end(), s.op) == c->operators.end())
            return false;
        Activation a;
        a.service = s.service;
        a.country = s.country;
        a.op = s.op;
        a.phone = s.phone;
        a.cost_cents = s.cost_cents;
        a.rented_at = to_steady(s.rented_at_ms);
        a.waiting_since = to_steady(s.waiting_since_ms);
        a.rented_wall = std::chrono::system_clock::time_point(std::chrono::milliseconds(s.rented_at_ms));
        a.own_delay_ms = s.own_delay_ms;
        a.codes = s.codes;
        a.texts = s.texts;
        a.last_status = s.last_status;
        a.wants_another = s.wants_another;
        a.end = static_cast<Activation::End>(s.end);
        // taken_ is not saved but counted again. Only open activations hold a number, which
        // matches set_status giving it back on finish and cancel.
        if (a.end == Activation::End::open) ++taken[a.service + "/" + a.country];
        loaded[s.id] = std::move(a);
    }
    activations_ = std::move(loaded);
    taken_ = std::move(taken);
    next_id_ = state.next_activation_id;
    spent_cents_ = state.spent_cents;
    return true;
}

// Answers as get_status does, but with the whole message. A wait for another code is not shown:
// the last text is simply sent again.
Reply Activate::full_sms(const Form& f, const CodeDelay& delay) {
    Activation* a = find(f);
    if (!a) return word("NO_ACTIVATION");
    arrive(*a, delay);
    if (a->end == Activation::End::cancelled) return word("STATUS_CANCEL");
    if (a->texts.empty()) return word("STATUS_WAIT_CODE");
    return word("FULL_SMS:" + a->texts.back());
}

Reply Activate::active_activations(const CodeDelay& delay) {
    std::string list;
    std::size_t count = 0;
    // The map is ordered by id, so the oldest rental comes first. Finished and cancelled
    // activations are left out.
    for (auto& [id, a] : activations_) {
        arrive(a, delay);
        if (a.end != Activation::End::open) continue;
        ++count;
        // Without a code both fields are a bare null; with codes they become arrays, even for a
        // single one.
        std::string codes = "null", texts = "null";
        if (!a.codes.empty()) {
            codes = texts = "";
            for (size_t i = 0; i < a.codes.size(); ++i) {
                codes += (i ? "," : "") + json_string(a.codes[i]);
                texts += (i ? "," : "") + json_string(a.texts[i]);
            }
            codes = "[" + codes + "]";
            texts = "[" + texts + "]";
        }
        if (!list.empty()) list += ",";
        list += "{\"activationId\":" + json_string(std::to_string(id)) + ",\"serviceCode\":" + json_string(a.service) +
                ",\"phoneNumber\":" + json_string(a.phone) + ",\"activationCost\":" + json_string(money(a.cost_cents)) +
                ",\"activationStatus\":" + json_string(std::to_string(a.last_status)) + ",\"smsCode\":" + codes +
                ",\"smsText\":" + texts +
                ",\"activationTime\":" + json_string(wall_time(a.rented_wall, "%Y-%m-%d %H:%M:%S")) +
                ",\"countryCode\":" + json_string(a.country) +
                ",\"countryName\":" + json_string(find_country(a.country)->eng) +
                ",\"activationOperator\":" + json_string(a.op) + ",\"canGetAnotherSms\":\"1\"}";
    }
    if (count == 0) return json("{\"status\":\"error\",\"error\":\"NO_ACTIVATIONS\"}", "<no activations>");
    return json("{\"status\":\"success\",\"activeActivations\":[" + list + "]}",
                "<" + std::to_string(count) + " activations>");
}

}  // namespace sim
