#include "settings/settings_keys.h"

#include "text/charset.h"

namespace quorvel::settings_keys {

const std::string& verification_section() {
    static const std::string s = "验证设置"_gbk;
    return s;
}
const std::string& account_section() {
    static const std::string s = "账号设置"_gbk;
    return s;
}
const std::string& user_name_key() {
    static const std::string s = "用户名"_gbk;
    return s;
}
const std::string& password_key() {
    static const std::string s = "密码"_gbk;
    return s;
}
const std::string& window_section() {
    static const std::string s = "窗口位置"_gbk;
    return s;
}
const std::string& history_window_key() {
    static const std::string s = "历史记录窗口"_gbk;
    return s;
}
const std::string& main_window_key() {
    static const std::string s = "主窗口"_gbk;
    return s;
}
const std::string& export_folder_key() {
    static const std::string s = "导出文件夹"_gbk;
    return s;
}
const std::string& true_text() {
    static const std::string s = "真"_gbk;
    return s;
}
const std::string& false_text() {
    static const std::string s = "假"_gbk;
    return s;
}

const std::array<Setting, kVerificationKeyCount>& verification_table() {
    // A row's position is its VerificationKey: kPollInterval is 3, so the fourth row supplies its
    // key and the default "3". A new row must go in at the place of its enumerator; a missing one
    // compiles and leaves an empty Setting at the end.
    static const std::array<Setting, kVerificationKeyCount> table = {{
        {"自动复制手机号"_gbk, true_text()},
        {"自动复制验证码"_gbk, true_text()},
        {"自动获取验证码"_gbk, true_text()},
        {"获取验证码间隔时间"_gbk, "3"},
        {"持续验证码时间"_gbk, "15"},
        {"自动提取验证码"_gbk, false_text()},
        {"关键字"_gbk, "关键字"_gbk},
        {"单选择框1"_gbk, false_text()},
        {"单选择框2"_gbk, true_text()},
        {"几位"_gbk, "4"},
    }};
    return table;
}

const std::string& extended_section() {
    static const std::string s = "扩展设置"_gbk;
    return s;
}

const std::array<Setting, kExtendedKeyCount>& extended_table() {
    static const std::array<Setting, kExtendedKeyCount> table = {{
        {"到码通知"_gbk, true_text()},
        {"到码提示音"_gbk, true_text()},
        {"提示音文件"_gbk, ""},
        {"到码自动复制"_gbk, false_text()},
        {"验证码规则"_gbk, ""},
        {"代理方式"_gbk, "无"_gbk},
        {"代理类型"_gbk, "HTTP"},
        {"代理地址"_gbk, ""},
        {"代理端口"_gbk, ""},
        {"代理用户名"_gbk, ""},
        {"历史保留天数"_gbk, "90"},
        {"界面语言"_gbk, "跟随系统"_gbk},
        {"租到号码自动获取验证码"_gbk, true_text()},
        {"切换项目时保留归属地筛选"_gbk, false_text()},
    }};
    return table;
}

const std::string& extended_key(ExtendedKey key) {
    static const std::string none;
    // kExtendedKeyCount itself or a larger cast value gets the empty static, so the returned
    // reference stays valid.
    return key < kExtendedKeyCount ? extended_table()[key].key : none;
}

const std::string& extended_default(ExtendedKey key) {
    static const std::string none;
    return key < kExtendedKeyCount ? extended_table()[key].default_value : none;
}

std::array<std::string, kExtendedKeyCount> extended_keys() {
    std::array<std::string, kExtendedKeyCount> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = extended_table()[i].key;
    return keys;
}

namespace {
const Setting& entry(VerificationKey key) {
    // Out-of-range keys share this Setting, whose key and default are both empty.
    static const Setting none;
    return key < kVerificationKeyCount ? verification_table()[key] : none;
}
}  // namespace

const std::string& verification_key(VerificationKey key) { return entry(key).key; }
const std::string& verification_default(VerificationKey key) { return entry(key).default_value; }

std::array<std::string, kVerificationKeyCount> verification_keys() {
    std::array<std::string, kVerificationKeyCount> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = verification_table()[i].key;
    return keys;
}

}  // namespace quorvel::settings_keys
