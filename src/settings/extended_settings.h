// The options of the section "扩展设置" as the extended settings page edits them and the
// client uses them. A file without the section, or with a value that makes no sense, gives
// the defaults of the key table. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_file.h"

namespace quorvel {

enum class ProxyMode { none, system, manual };
enum class ProxyType { http, https, socks5 };
// The interface's language: the system's (Chinese unless it names another language), or one
// chosen.
enum class LanguageChoice { system, chinese, english };

struct ExtendedSettings {
    bool notify = true;            // a desktop notification when a code arrives
    bool sound = true;             // and a short sound
    std::string sound_file;        // a WAV file of the person's own; empty: the client's own
    bool copy_on_arrival = false;  // copy number and code at once, by the click's rules
    std::string code_pattern;      // a pattern (JScript dialect) for a code without the keyword
    ProxyMode proxy_mode = ProxyMode::none;
    ProxyType proxy_type = ProxyType::http;
    std::string proxy_host;
    std::int32_t proxy_port = 0;  // 0: none given
    std::string proxy_user;
    std::int32_t history_days = 90;                    // records older than this go at start
    LanguageChoice language = LanguageChoice::system;  // in force from the next start
    bool poll_after_rental = true;  // the code poll starts by itself when rows are rented or come back
    bool keep_filter = false;       // 筛选归属地 and its region and operator stay across project changes
};

inline constexpr std::int32_t kMinHistoryDays = 1;
inline constexpr std::int32_t kMaxHistoryDays = 3650;

// One load of the file.
ExtendedSettings load_extended_settings(const SettingsFile& file);
// Writes every key of the section; nothing else in the file changes. False when any of them
// could not be written.
bool save_extended_settings(const SettingsFile& file, const ExtendedSettings& settings);

// The key under which the proxy's password is kept in the password store (GBK).
std::string proxy_password_key(const ExtendedSettings& settings);

// The stored words of the choices (GBK), as the file holds them.
const std::string& proxy_mode_text(ProxyMode mode);              // 无 / 系统 / 手动
const std::string& proxy_type_text(ProxyType type);              // HTTP / HTTPS / SOCKS5
const std::string& language_choice_text(LanguageChoice choice);  // 跟随系统 / 中文 / English

}  // namespace quorvel
