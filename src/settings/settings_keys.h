// The one table of the settings file's section and key names and of the values the client
// falls back on: every reader and writer of the file takes its names from here, and the
// default file is made from the same table. Texts are GBK.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quorvel::settings_keys {

const std::string& verification_section();  // 验证设置
const std::string& account_section();       // 账号设置

const std::string& user_name_key();  // 用户名
const std::string& password_key();   // 密码

// The keys of 验证设置, in the order the default file holds them and the settings window
// saves them.
enum VerificationKey : std::size_t {
    kAutoCopyNumber,     // 自动复制手机号
    kAutoCopyCode,       // 自动复制验证码
    kAutoPoll,           // 自动获取验证码
    kPollInterval,       // 获取验证码间隔时间
    kPollDuration,       // 持续验证码时间
    kAutoExtract,        // 自动提取验证码
    kKeyword,            // 关键字
    kCodeBeforeKeyword,  // 单选择框1
    kCodeAfterKeyword,   // 单选择框2
    kCodeLength,         // 几位
    kVerificationKeyCount
};

struct Setting {
    std::string key;
    std::string default_value;
};
// Indexed by VerificationKey.
const std::array<Setting, kVerificationKeyCount>& verification_table();

const std::string& verification_key(VerificationKey key);
const std::string& verification_default(VerificationKey key);
std::array<std::string, kVerificationKeyCount> verification_keys();

// Stored booleans; a reader counts a value as true only when it is exactly true_text().
const std::string& true_text();   // 真
const std::string& false_text();  // 假

}  // namespace quorvel::settings_keys
