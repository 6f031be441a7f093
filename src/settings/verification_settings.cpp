#include "settings/verification_settings.h"

#include <new>

#include "settings/settings_write_lock.h"
#include "text/charset.h"
#include "text/text.h"

namespace quorvel {

namespace {

using settings_keys::VerificationKey;

const std::string& key(VerificationKey k) { return settings_keys::verification_key(k); }

}  // namespace

VerificationSettings load_verification_settings(const SettingsFile& file) {
    using namespace settings_keys;
    VerificationSettings s;
    try {
        // One load for all ten keys.
        const auto values = file.load().find_values(verification_section(), verification_keys());
        if (values.size() != kVerificationKeyCount) return s;
        auto text = [&](VerificationKey k) { return values[k].value_or(std::string()); };
        // A missing key is an empty optional, which never equals the stored true word, so it reads
        // as false.
        auto flag = [&](VerificationKey k) { return values[k] == true_text(); };

        s.copy_number = flag(kAutoCopyNumber);
        s.copy_code = flag(kAutoCopyCode);
        s.auto_poll = flag(kAutoPoll);
        s.interval = text(kPollInterval);
        s.duration = text(kPollDuration);
        s.extract = flag(kAutoExtract);
        s.keyword = text(kKeyword);
        if (flag(kCodeBeforeKeyword)) {
            s.code_before = true;
            s.code_after = false;
        }
        // Tested second so that it overrides the flag before it: with both stored true,
        // code_before is set and then cleared here. With neither true, both stay false.
        if (flag(kCodeAfterKeyword)) {
            s.code_after = true;
            s.code_before = false;
        }
        s.digits = text(kCodeLength);
    } catch (const std::bad_alloc&) {
        // A fresh object, so that running out of memory halfway does not hand back partly filled
        // settings.
        return VerificationSettings();
    }
    return s;
}

bool save_verification_settings(const SettingsFile& file, const VerificationSettings& s) {
    using namespace settings_keys;
    const std::string& section = verification_section();
    auto word = [](bool on) -> const std::string& { return on ? true_text() : false_text(); };
    // Held until the return, so no other writer that takes this lock gets in between the ten
    // replacements.
    SettingsWriteLock lock(file);
    bool ok = true;

    // The write stands left of && so that it runs even after an earlier failure; one failed key
    // turns the result false but does not stop the rest, and keys already written stay written.
    ok = file.write_value(section, key(kAutoCopyNumber), word(s.copy_number)).ok() && ok;
    ok = file.write_value(section, key(kAutoCopyCode), word(s.copy_code)).ok() && ok;
    ok = file.write_value(section, key(kAutoPoll), word(s.auto_poll)).ok() && ok;
    ok = file.write_value(section, key(kPollInterval), s.interval).ok() && ok;
    ok = file.write_value(section, key(kPollDuration), s.duration).ok() && ok;
    ok = file.write_value(section, key(kAutoExtract), word(s.extract)).ok() && ok;
    ok = file.write_value(section, key(kKeyword), s.keyword).ok() && ok;
    ok = file.write_value(section, key(kCodeBeforeKeyword), word(s.code_before)).ok() && ok;
    ok = file.write_value(section, key(kCodeAfterKeyword), word(s.code_after)).ok() && ok;
    ok = file.write_value(section, key(kCodeLength), s.digits).ok() && ok;
    return ok;
}

std::optional<std::string> repair_setting(SettingsBox box, const std::string& text) {
    switch (box) {
    case SettingsBox::interval: {
        const auto seconds = text_to_int(text);
        if (seconds < kMinPollIntervalSeconds) return std::to_string(kMinPollIntervalSeconds);
        if (seconds > kMaxPollIntervalSeconds) return std::to_string(kMaxPollIntervalSeconds);
        break;
    }
    case SettingsBox::duration: {
        const auto minutes = text_to_int(text);
        if (minutes > kMaxPollMinutes || minutes < kMinPollMinutes) return std::to_string(kMaxPollMinutes);
        break;
    }
    case SettingsBox::keyword:
        if (text.size() > 30 || text.size() < 2) return settings_keys::verification_default(settings_keys::kKeyword);
        break;
    case SettingsBox::digits:
        if (text_to_int(text) < 1) return std::string("1");
        break;
    }
    return std::nullopt;
}

ShownText settings_box_name(SettingsBox box) {
    switch (box) {
    case SettingsBox::interval: return ui_text("core", "获取验证码间隔时间");
    case SettingsBox::duration: return ui_text("core", "持续验证码时间");
    case SettingsBox::keyword: return ui_text("core", "关键字");
    // Leaves the switch for the return below, which also keeps a value outside the enum from
    // running off the end.
    case SettingsBox::digits: break;
    }
    return ui_text("core", "提取位数");
}

ShownText repair_notice(SettingsBox box, std::string_view saved) {
    const ShownText value{std::string(saved)};
    switch (box) {
    case SettingsBox::interval:
        return ui_text("core", "获取验证码间隔时间为%1到%2秒, 已改为%3")
            .arg(kMinPollIntervalSeconds)
            .arg(kMaxPollIntervalSeconds)
            .arg(value);
    case SettingsBox::duration:
        return ui_text("core", "持续验证码时间为%1到%2分钟, 已改为%3")
            .arg(kMinPollMinutes)
            .arg(kMaxPollMinutes)
            .arg(value);
    case SettingsBox::keyword:
        return ui_text("core", "关键字为%1到%2个字节(一个汉字两个字节), 已改为%3").arg(2).arg(30).arg(value);
    case SettingsBox::digits: return ui_text("core", "几位至少为%1, 已改为%2").arg(1).arg(value);
    }
    return value;
}

}  // namespace quorvel
