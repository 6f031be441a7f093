// The settings file "quorvelconfig.ini" beside the executable: a private-profile (INI) file
// of GBK bytes with CR LF line ends. Every access opens the file afresh; nothing is cached.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class SettingsFile {
public:
    // The file in the program directory; its path is formed afresh at every access.
    SettingsFile();
    // A file at an explicit path (tests, tools).
    explicit SettingsFile(std::string path);

    // Empty when the program directory cannot be found; every access then does nothing.
    std::string path() const;

    // At most 10239 bytes; the empty text when the file, section or key is missing.
    std::string read_value(std::string_view section, std::string_view key) const;
    // Creates file, section or key as needed; replaces the file through a temporary file
    // and a rename. False when the file could not be written (it is then left as it was).
    bool write_value(std::string_view section, std::string_view key, std::string_view value) const;
    // Writes the default content when no file exists at the path.
    void create_default_file() const;

    // The 178 bytes create_default_file writes.
    static std::string default_content();

private:
    std::optional<std::string> explicit_path_;
};

// Section and key names used by the client.
namespace settings_keys {
std::string verification_section();  // 验证设置
std::string account_section();       // 账号设置

std::string user_name_key();  // 用户名
std::string password_key();   // 密码

// The keys of 验证设置, in the order the settings window saves them.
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
std::string verification_key(VerificationKey key);
std::array<std::string, kVerificationKeyCount> verification_keys();

// Stored booleans; a reader counts a value as true only when it is exactly true_text().
std::string true_text();   // 真
std::string false_text();  // 假
}  // namespace settings_keys

}  // namespace quorvel
