#include "settings/extended_settings.h"

#include <algorithm>
#include <new>

#include "settings/settings_write_lock.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

namespace {

using namespace settings_keys;

// The choice whose stored word is `text` (ASCII letters in any case, blanks around), or the
// first one.
template <typename Choice, std::size_t N>
Choice choice_of(const std::string& text, const std::array<Choice, N>& choices, const std::string& (*word)(Choice)) {
    const std::string wanted = ascii_lower(trim(text));
    for (Choice c : choices)
        if (ascii_lower(word(c)) == wanted) return c;
    return choices.front();
}

// The first element is what choice_of gives for an unknown word, so the order matters. A choice
// left out here could be saved but would read back as the first.
constexpr std::array<ProxyMode, 3> kModes{ProxyMode::none, ProxyMode::system, ProxyMode::manual};
constexpr std::array<ProxyType, 3> kTypes{ProxyType::http, ProxyType::https, ProxyType::socks5};
constexpr std::array<LanguageChoice, 3> kLanguages{LanguageChoice::system, LanguageChoice::chinese,
                                                   LanguageChoice::english};

}  // namespace

const std::string& proxy_mode_text(ProxyMode mode) {
    // Static, because callers get references that must outlive the call.
    static const std::string none = "无"_gbk, system = "系统"_gbk, manual = "手动"_gbk;
    switch (mode) {
    case ProxyMode::system: return system;
    case ProxyMode::manual: return manual;
    case ProxyMode::none: break;
    }
    return none;
}

const std::string& proxy_type_text(ProxyType type) {
    static const std::string http = "HTTP", https = "HTTPS", socks5 = "SOCKS5";
    switch (type) {
    case ProxyType::https: return https;
    case ProxyType::socks5: return socks5;
    case ProxyType::http: break;
    }
    return http;
}

const std::string& language_choice_text(LanguageChoice choice) {
    static const std::string system = "跟随系统"_gbk, chinese = "中文"_gbk, english = "English";
    switch (choice) {
    case LanguageChoice::chinese: return chinese;
    case LanguageChoice::english: return english;
    case LanguageChoice::system: break;
    }
    return system;
}

ExtendedSettings load_extended_settings(const SettingsFile& file) {
    ExtendedSettings s;
    try {
        const auto found = file.load().find_values(extended_section(), extended_keys());
        if (found.size() != kExtendedKeyCount) return s;
        auto text = [&](ExtendedKey k) { return found[k].value_or(extended_default(k)); };
        auto flag = [&](ExtendedKey k) { return text(k) == true_text(); };

        s.notify = flag(kNotify);
        s.sound = flag(kSound);
        s.sound_file = text(kSoundFile);
        s.copy_on_arrival = flag(kCopyOnArrival);
        s.code_pattern = text(kCodePattern);
        s.proxy_mode = choice_of(text(kProxyMode), kModes, proxy_mode_text);
        s.proxy_type = choice_of(text(kProxyType), kTypes, proxy_type_text);
        s.proxy_host = trim(text(kProxyHost));
        const std::int32_t port = text_to_int(text(kProxyPort));
        s.proxy_port = port >= 1 && port <= 65535 ? port : 0;
        s.proxy_user = text(kProxyUser);
        const std::int32_t days = text_to_int(text(kHistoryDays));
        s.history_days =
            days < kMinHistoryDays ? text_to_int(extended_default(kHistoryDays)) : std::min(days, kMaxHistoryDays);
        s.language = choice_of(text(kLanguage), kLanguages, language_choice_text);
        s.poll_after_rental = flag(kPollAfterRental);
        s.keep_filter = flag(kKeepFilter);
    } catch (const std::bad_alloc&) {
        return ExtendedSettings();
    }
    return s;
}

bool save_extended_settings(const SettingsFile& file, const ExtendedSettings& s) {
    auto word = [](bool on) -> const std::string& { return on ? true_text() : false_text(); };
    const std::array<std::string, kExtendedKeyCount> values{
        word(s.notify),
        word(s.sound),
        s.sound_file,
        word(s.copy_on_arrival),
        s.code_pattern,
        proxy_mode_text(s.proxy_mode),
        proxy_type_text(s.proxy_type),
        s.proxy_host,
        s.proxy_port > 0 ? std::to_string(s.proxy_port) : std::string(),
        s.proxy_user,
        std::to_string(s.history_days),
        language_choice_text(s.language),
        word(s.poll_after_rental),
        word(s.keep_filter),
    };
    SettingsWriteLock lock(file);
    bool ok = true;
    for (std::size_t k = 0; k < kExtendedKeyCount; ++k)
        ok = file.write_value(extended_section(), extended_key(static_cast<ExtendedKey>(k)), values[k]).ok() && ok;
    return ok;
}

std::string proxy_password_key(const ExtendedSettings& s) {
    // User "u", host "h" and port 8080 give "proxy:u@h:8080"; changing any of them leads to
    // another entry.
    return "proxy:" + s.proxy_user + "@" + s.proxy_host + ":" + std::to_string(s.proxy_port);
}

}  // namespace quorvel
