#include "settings/verification_settings.h"

#include "settings/settings_write_lock.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

namespace {

struct Keys {
    std::string copy_number = "自动复制手机号"_gbk;
    std::string copy_code = "自动复制验证码"_gbk;
    std::string auto_poll = "自动获取验证码"_gbk;
    std::string interval = "获取验证码间隔时间"_gbk;
    std::string duration = "持续验证码时间"_gbk;
    std::string extract = "自动提取验证码"_gbk;
    std::string keyword = "关键字"_gbk;
    std::string code_before = "单选择框1"_gbk;
    std::string code_after = "单选择框2"_gbk;
    std::string digits = "几位"_gbk;
    std::string yes = "真"_gbk;
    std::string no = "假"_gbk;
};

const Keys& keys() {
    static const Keys k;
    return k;
}

}  // namespace

VerificationSettings load_verification_settings(const SettingsFile& file) {
    const Keys& k = keys();
    const std::string section = settings_keys::verification_section();
    auto flag = [&](const std::string& key) { return file.read_value(section, key) == k.yes; };

    VerificationSettings s;
    s.copy_number = flag(k.copy_number);
    s.copy_code = flag(k.copy_code);
    s.auto_poll = flag(k.auto_poll);
    s.interval = file.read_value(section, k.interval);
    s.duration = file.read_value(section, k.duration);
    s.extract = flag(k.extract);
    s.keyword = file.read_value(section, k.keyword);
    if (flag(k.code_before)) {
        s.code_before = true;
        s.code_after = false;
    }
    if (flag(k.code_after)) {
        s.code_after = true;
        s.code_before = false;
    }
    s.digits = file.read_value(section, k.digits);
    return s;
}

bool save_verification_settings(const SettingsFile& file, const VerificationSettings& s) {
    const Keys& k = keys();
    const std::string section = settings_keys::verification_section();
    auto word = [&](bool on) -> const std::string& { return on ? k.yes : k.no; };
    std::lock_guard lock(settings_write_mutex());
    bool ok = true;

    ok = file.write_value(section, k.copy_number, word(s.copy_number)) && ok;
    ok = file.write_value(section, k.copy_code, word(s.copy_code)) && ok;
    ok = file.write_value(section, k.auto_poll, word(s.auto_poll)) && ok;
    ok = file.write_value(section, k.interval, s.interval) && ok;
    ok = file.write_value(section, k.duration, s.duration) && ok;
    ok = file.write_value(section, k.extract, word(s.extract)) && ok;
    ok = file.write_value(section, k.keyword, s.keyword) && ok;
    ok = file.write_value(section, k.code_before, word(s.code_before)) && ok;
    ok = file.write_value(section, k.code_after, word(s.code_after)) && ok;
    ok = file.write_value(section, k.digits, s.digits) && ok;
    return ok;
}

std::optional<std::string> repair_setting(SettingsBox box, const std::string& text) {
    switch (box) {
    case SettingsBox::interval:
        if (text_to_int(text) < 3) return std::string("3");
        break;
    case SettingsBox::duration: {
        const auto minutes = text_to_int(text);
        if (minutes > 15 || minutes < 2) return std::string("15");
        break;
    }
    case SettingsBox::keyword:
        if (text.size() > 30 || text.size() < 2) return keys().keyword;
        break;
    case SettingsBox::digits:
        if (text_to_int(text) < 1) return std::string("1");
        break;
    }
    return std::nullopt;
}

}  // namespace quorvel
