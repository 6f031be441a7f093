// The verification settings as SettingsWindow edits them: loading, the repairs its four
// boxes apply while the user types, and saving. Texts are GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file.h"
#include "text/shown_text.h"

namespace quorvel {

struct VerificationSettings {
    bool copy_number = false;  // 自动复制手机号
    bool copy_code = false;    // 自动复制验证码
    bool auto_poll = false;    // 自动获取验证码
    std::string interval;      // 获取验证码间隔时间, seconds
    std::string duration;      // 持续验证码时间, minutes
    bool extract = false;      // 自动提取验证码
    std::string keyword;       // 关键字
    bool code_before = false;  // 单选择框1: the code stands before the keyword
    bool code_after = false;   // 单选择框2: the code stands after the keyword
    std::string digits;        // 几位
};

// Missing keys load as empty texts and unchecked boxes. The two position flags exclude each
// other as radio buttons do; when both are stored true, "after" wins.
VerificationSettings load_verification_settings(const SettingsFile& file);
// Writes the ten keys of "验证设置" in their fixed order; nothing else in the file changes.
// False when any of them could not be written.
bool save_verification_settings(const SettingsFile& file, const VerificationSettings& settings);

enum class SettingsBox { interval, duration, keyword, digits };
// The poll interval's bounds in seconds: more than an hour between two asks is no poll at all.
inline constexpr std::int32_t kMinPollIntervalSeconds = 3;
inline constexpr std::int32_t kMaxPollIntervalSeconds = 3600;
// The poll's duration in minutes (持续验证码时间), as its label says.
inline constexpr std::int32_t kMinPollMinutes = 2;
inline constexpr std::int32_t kMaxPollMinutes = 15;
// The text that replaces `text` in `box`, or nothing when it is acceptable.
std::optional<std::string> repair_setting(SettingsBox box, const std::string& text);
// The name a person knows `box` by.
ShownText settings_box_name(SettingsBox box);

// What the person is told of a value the client changed when saving: the values the box
// allows and what was saved (GBK).
ShownText repair_notice(SettingsBox box, std::string_view saved);

}  // namespace quorvel
