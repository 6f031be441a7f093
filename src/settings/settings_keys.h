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

// The section of the options beyond the first client's: what happens when a code arrives,
// how a code is found without the keyword, the proxy, the history, the interface's language.
const std::string& extended_section();  // 扩展设置

enum ExtendedKey : std::size_t {
    kNotify,           // 到码通知: a desktop notification when a code arrives
    kSound,            // 到码提示音: a short sound then
    kSoundFile,        // 提示音文件: a WAV file of the person's own; empty: the client's
    kCopyOnArrival,    // 到码自动复制: copy at once, by the click's rules
    kCodePattern,      // 验证码规则: a pattern of the person's own for a code without the keyword
    kProxyMode,        // 代理方式: 无 / 系统 / 手动
    kProxyType,        // 代理类型: HTTP / HTTPS / SOCKS5
    kProxyHost,        // 代理地址
    kProxyPort,        // 代理端口
    kProxyUser,        // 代理用户名 (the password lives in the desktop's password store)
    kHistoryDays,      // 历史保留天数
    kLanguage,         // 界面语言: 跟随系统 / 中文 / English, the same words whatever the language
    kPollAfterRental,  // 租到号码自动获取验证码: the code poll starts by itself for new and restored rows
    kKeepFilter,  // 切换项目时保留归属地筛选: 筛选归属地, region and operator stay when the project changes
    kExtendedKeyCount
};
// Indexed by ExtendedKey.
const std::array<Setting, kExtendedKeyCount>& extended_table();
const std::string& extended_key(ExtendedKey key);
const std::string& extended_default(ExtendedKey key);
std::array<std::string, kExtendedKeyCount> extended_keys();

// Where the person left the windows (not a setting: kept when a window closes).
const std::string& window_section();      // 窗口位置
const std::string& history_window_key();  // 历史记录窗口
const std::string& main_window_key();     // 主窗口
const std::string& export_folder_key();   // 导出文件夹: the history's last CSV folder

// Stored booleans; a reader counts a value as true only when it is exactly true_text().
const std::string& true_text();   // 真
const std::string& false_text();  // 假

}  // namespace quorvel::settings_keys
