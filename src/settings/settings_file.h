// The settings file "quorvelconfig.ini" beside the executable: a private-profile (INI) file
// of GBK bytes with CR LF line ends. Every access opens the file afresh; nothing is cached.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

class SettingsFile {
public:
    // The file in the program directory.
    SettingsFile();
    // A file at an explicit path (tests, tools).
    explicit SettingsFile(std::string path);

    const std::string& path() const { return path_; }

    // At most 10239 bytes; the empty text when the file, section or key is missing.
    std::string read_value(std::string_view section, std::string_view key) const;
    // Creates file, section or key as needed; replaces the file through a temporary file
    // and a rename. A failure is not reported.
    void write_value(std::string_view section, std::string_view key, std::string_view value) const;
    // Writes the default content when no file exists at the path.
    void create_default_file() const;

    // The directory of the running executable.
    static std::string program_directory();

private:
    std::string path_;
};

// Section and key names used by the client.
namespace settings_keys {
std::string verification_section();  // 验证设置
std::string account_section();       // 账号设置
}  // namespace settings_keys

}  // namespace quorvel
