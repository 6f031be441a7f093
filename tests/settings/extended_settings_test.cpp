#include "settings/extended_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"
#include "text/charset.h"

namespace quorvel {
namespace {

class ExtendedSettingsTest : public test::TempFolderTest {
protected:
    std::string path() const { return (dir_ / "quorvelconfig.ini").string(); }
    // A new object on each call, so a load after a save does not lean on the object that saved.
    SettingsFile file() const { return SettingsFile(path()); }
};

TEST_F(ExtendedSettingsTest, AFileWithoutTheSectionGivesTheDefaults) {
    put(path(), SettingsFile::default_content());
    const ExtendedSettings s = load_extended_settings(file());
    EXPECT_TRUE(s.notify);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.sound_file, "");
    EXPECT_FALSE(s.copy_on_arrival);
    EXPECT_EQ(s.code_pattern, "");
    EXPECT_EQ(s.proxy_mode, ProxyMode::none);
    EXPECT_EQ(s.proxy_type, ProxyType::http);
    EXPECT_EQ(s.proxy_host, "");
    EXPECT_EQ(s.proxy_port, 0);
    EXPECT_EQ(s.history_days, 90);
    EXPECT_TRUE(s.poll_after_rental);
    EXPECT_FALSE(s.keep_filter);
    // No file at all reads the same.
    EXPECT_EQ(load_extended_settings(SettingsFile(path() + ".none")).history_days, 90);
}

TEST_F(ExtendedSettingsTest, SavedOptionsReadBackAndTheRestOfTheFileStays) {
    put(path(), SettingsFile::default_content());
    ExtendedSettings s;
    s.notify = false;
    s.sound = true;
    s.sound_file = "/home/李/叮.wav"_gbk;
    s.copy_on_arrival = true;
    s.code_pattern = "码(\\d{6})"_gbk;
    s.proxy_mode = ProxyMode::manual;
    s.proxy_type = ProxyType::socks5;
    s.proxy_host = "127.0.0.1";
    s.proxy_port = 1080;
    s.proxy_user = "张三"_gbk;
    s.history_days = 30;
    s.poll_after_rental = false;
    s.keep_filter = true;
    ASSERT_TRUE(save_extended_settings(file(), s));

    const ExtendedSettings back = load_extended_settings(file());
    EXPECT_FALSE(back.notify);
    EXPECT_TRUE(back.sound);
    EXPECT_EQ(back.sound_file, s.sound_file);
    EXPECT_TRUE(back.copy_on_arrival);
    EXPECT_EQ(back.code_pattern, s.code_pattern);
    EXPECT_EQ(back.proxy_mode, ProxyMode::manual);
    EXPECT_EQ(back.proxy_type, ProxyType::socks5);
    EXPECT_EQ(back.proxy_host, "127.0.0.1");
    EXPECT_EQ(back.proxy_port, 1080);
    EXPECT_EQ(back.proxy_user, s.proxy_user);
    EXPECT_EQ(back.history_days, 30);
    EXPECT_FALSE(back.poll_after_rental);
    EXPECT_TRUE(back.keep_filter);

    // GBK like the rest of the file, in a section of its own after the first client's.
    const std::string text = get(path());
    EXPECT_EQ(text.rfind(SettingsFile::default_content(), 0), 0u) << "the first client's section is untouched";
    EXPECT_NE(text.find("[扩展设置]\r\n到码通知=假\r\n"_gbk), std::string::npos);
    EXPECT_NE(text.find("代理方式=手动\r\n"_gbk), std::string::npos);
    EXPECT_NE(text.find("租到号码自动获取验证码=假\r\n"_gbk), std::string::npos);
    EXPECT_EQ(text.find("密码"_gbk, SettingsFile::default_content().size()), std::string::npos)
        << "no password in the file";
}

TEST_F(ExtendedSettingsTest, ValuesThatMakeNoSenseGiveSensibleOnes) {
    struct Case {
        const char* name;
        std::string lines;
        ProxyMode mode;
        ProxyType type;
        std::int32_t port;
        std::int32_t days;
    };
    // Bad values are not all treated alike. A port outside the range, 65536 or -1, becomes 0, and
    // 0 days falls back to 90, but too many days are capped: 99999999999, which does not even fit
    // the 32-bit field, gives 3650. Blanks around a word, as in " socks5 ", do not count.
    const Case cases[] = {
        {"empty values", "代理方式=\r\n代理类型=\r\n代理端口=\r\n历史保留天数=\r\n"_gbk, ProxyMode::none,
         ProxyType::http, 0, 90},
        {"words in another case", "代理方式=系统\r\n代理类型= socks5 \r\n代理端口=8080\r\n历史保留天数=7\r\n"_gbk,
         ProxyMode::system, ProxyType::socks5, 8080, 7},
        {"unknown words", "代理方式=自动\r\n代理类型=FTP\r\n"_gbk, ProxyMode::none, ProxyType::http, 0, 90},
        {"out of range", "代理端口=65536\r\n历史保留天数=0\r\n"_gbk, ProxyMode::none, ProxyType::http, 0, 90},
        {"too many days", "代理端口=-1\r\n历史保留天数=99999999999\r\n"_gbk, ProxyMode::none, ProxyType::http, 0, 3650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file holds just the lines of the case, so a key left out must take its default: "out
        // of range" names no proxy mode and expects none.
        put(path(), "[扩展设置]\r\n"_gbk + c.lines);
        const ExtendedSettings s = load_extended_settings(file());
        EXPECT_EQ(s.proxy_mode, c.mode);
        EXPECT_EQ(s.proxy_type, c.type);
        EXPECT_EQ(s.proxy_port, c.port);
        EXPECT_EQ(s.history_days, c.days);
    }
}

TEST_F(ExtendedSettingsTest, ASaveIntoAReadOnlyFileFailsAndLeavesIt) {
    put(path(), SettingsFile::default_content());
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    ExtendedSettings s;
    s.history_days = 5;
    EXPECT_FALSE(save_extended_settings(file(), s));
    EXPECT_EQ(get(path()), SettingsFile::default_content());
}

}  // namespace
}  // namespace quorvel
