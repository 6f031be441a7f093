// quorvel-cli through its built executable against quorvel-sim: every command, its output for
// people and for machines, its exit status, a wrong password, a service that fails, a time-out
// and Ctrl-C. The program runs under tests/support/with_keyring.sh, so that the password store
// is a real one, shared with the desktop client's KeychainStore in this process.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account/credential_scrambler.h"
#include "client/history_store.h"
#include "platform/keychain_store.h"
#include "settings/extended_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "support/cli_process.h"
#include "support/database_hold.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "text/charset.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::CliRun;

// The value of a field of a flat JSON object line, as written (strings without their quotes);
// nothing when the line has no such field.
std::optional<std::string> field(const std::string& line, const std::string& name) {
    // The quotes and the colon are part of the search text, so asking for "project" passes over
    // "project_name" and finds the field itself. The first match in the line counts.
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + key.size();
    if (line[i] == '"') {
        std::string value;
        // A backslash is dropped and the character after it taken as it stands, so an escaped
        // quote joins the value and does not end it.
        for (++i; i < line.size() && line[i] != '"'; ++i) value += line[i] == '\\' ? line[++i] : line[i];
        return value;
    }
    // A number, a boolean or null runs to the next comma or closing brace: "max_numbers":7} gives
    // "7". A JSON null therefore comes back as the text "null", while nullopt means that the field
    // is absent.
    const std::size_t end = line.find_first_of(",}", i);
    return line.substr(i, end - i);
}

// Every line of a --json output is one object; the lines of one "type".
std::vector<std::string> objects(const std::string& out, const std::string& type) {
    std::vector<std::string> found;
    for (const std::string& line : test::lines_of(out)) {
        // The shape is checked on each line, also those of other types, so text meant for people
        // that slips into --json output fails the test that reads it.
        EXPECT_TRUE(line.size() >= 2 && line.front() == '{' && line.back() == '}') << line;
        if (field(line, "type") == type) found.push_back(line);
    }
    return found;
}

// Every byte percent-escaped, as a form value.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

// The stand-in's configuration that answers `path` with exactly `utf8` (`count` times; 0: always).
std::string answer_with(const std::string& path, const std::string& utf8, int count = 0) {
    return "fault=" + escaped("text:" + escaped(utf8) + "@" + path + (count > 0 ? "#" + std::to_string(count) : ""));
}

// A control byte a terminal would act on (anything below a blank but the line end, and DEL).
std::optional<std::size_t> raw_control(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return i;
    }
    return std::nullopt;
}

// What the store answers for `user`, waited for.
std::string stored(const std::string& user) {
    KeychainStore store;
    std::optional<std::string> answer;
    QEventLoop loop;
    store.load(user, [&](std::string password) {
        answer = std::move(password);
        loop.quit();
    });
    // The callback may already have run inside load(). Its quit() would then have come before
    // exec() and have no effect, and the loop would wait for a second one, so it runs only while
    // the answer is open.
    if (!answer) loop.exec();
    return answer.value_or("<none>");
}

class CliTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_TRUE(std::getenv("QUORVEL_KEYRING_SESSION")) << "run under tests/support/with_keyring.sh";
        // quorvel-cli speaks the locale's language: a locale that names none, Chinese, unless a
        // test names another.
        set_locale("C");
    }
    static void set_locale(const char* locale) {
        for (const char* name : {"LANG", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
        ::setenv("LC_ALL", locale, 1);
    }

    // The stand-in with `args`, and quorvel-cli installed against it with short polls: the
    // settings' interval of 1 s (the window never saves one that short) and their 15 minutes.
    void start(std::vector<std::string> args = {}) {
        // The simulator comes first because its base_url() is what the CLI is installed against.
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        cli_ = std::make_unique<test::CliInstall>(dir_ / "cli", sim_->base_url());
        const SettingsFile settings(cli_->settings_path());
        settings.create_default_file();
        // Only the poll interval is replaced in the file just created; the other settings keep
        // their defaults. It has to be written before the first command runs.
        settings.write_value(settings_keys::verification_section(),
                             settings_keys::verification_key(settings_keys::kPollInterval), "1");
    }

    CliRun cli(const std::vector<std::string>& args, const std::string& input = {}) const {
        return cli_->run(args, input);
    }
    // The command with the demo account's password on stdin.
    CliRun as_demo(std::vector<std::string> args) const {
        // The account options go in front of whatever the test passes, so {"--json", "balance"}
        // becomes --user demo --password-stdin --json balance. No earlier login is needed.
        args.insert(args.begin(), {"--user", "demo", "--password-stdin"});
        return cli_->run(args, "demo123\n");
    }

    // Members are destroyed in reverse order, so the install goes before the simulator it points
    // at.
    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<test::CliInstall> cli_;
};

TEST_F(CliTest, HelpVersionAndWrongCommandLines) {
    start();
    const CliRun help = cli({"--language", "en", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"login", "logout", "balance", "projects", "price", "rent", "wait", "code", "blacklist",
                                "send", "history", "stats"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        const CliRun own = cli({"--language", "en", command, "--help"});
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_EQ(own.out.rfind(std::string("Usage: quorvel-cli ") + command, 0), 0u) << own.out;
    }
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    EXPECT_EQ(cli({"--version"}).out, "quorvel-cli 3.9\n");

    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"rent"}, "rent needs --project ID"},
        {{"rent", "--project", "1001", "--count", "0"}, "--count needs a whole number"},
        {{"rent", "--project", "1001", "--count", "3x"}, "--count needs a whole number"},
        {{"rent", "--project", "1001", "--count", "1001"}, "--count needs a whole number from 1 to 1000"},
        {{"rent", "--project", "1001", "--timeout", "5"}, "--timeout goes with --wait"},
        {{"rent", "--project", "1001", "--wait", "--timeout", "-1"}, "--timeout needs a whole number"},
        {{"rent", "--project", "1001", "--wait", "--timeout", "0"}, "--timeout needs a whole number"},
        {{"rent", "--project", "1001", "--region", "火星"}, "unknown region '火星'"},
        {{"price", "--project", "1001", "--operator", "移动"}, "unknown operator '移动'"},
        {{"wait"}, "wait needs NUMBER"},
        {{"wait", "1380013800"}, "not a rented number: '1380013800'"},
        {{"code", "13800138000", "13800138001"}, "code takes one NUMBER"},
        {{"balance", "--count", "2"}, "unknown option '--count' for balance"},
        {{"history", "--state", "lost"}, "--state is one of"},
        {{"history", "--since", "yesterday"}, "--since needs a date"},
        {{"history", "--since", "2026-02-30"}, "--since needs a date"},
        {{"history", "--since", "2026-13-01"}, "--since needs a date"},
        {{"history", "--since", "2026-1-1"}, "--since needs a date"},
        {{"history", "--since", "2026-01-01 24:00"}, "--since needs a date"},
        {{"history", "--since", "2026-01-01 12:60"}, "--since needs a date"},
        {{"projects", "--search", "四个汉字"}, "关键字越短越好!"},
        {{"send", "13800138000", "--text", ""}, "发短信内容不能为空!"},
        {{"balance", "extra"}, "balance takes no operand"},
        {{"projects", "1001"}, "projects takes no operand"},
        {{"history", "--csv", "now"}, "history takes no operand"},
        {{"wait", "13800138000", "13800138001", "--code-only"}, "--code-only takes one NUMBER"},
        {{"--json", "code", "13800138000", "--code-only"}, "--code-only and --json do not go together"},
        {{"--settings"}, "option --settings needs a value"},
    };
    for (Case c : cases) {
        c.args.insert(c.args.begin(), {"--language", "en"});
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, 2) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.said;
    }
    EXPECT_EQ(sim_->settled_count("/api.html"), 0u) << "a wrong command line asks the service nothing";
}

// One language for everything told to people: --language, else the settings' choice, else
// the locale's (Chinese where it names none); the results for machines stay as they are.
TEST_F(CliTest, SpeaksOneLanguageByTheDesktopsRule) {
    start();
    struct Case {
        const char* locale;
        std::vector<std::string> args;
        int status;
        std::vector<const char*> err;  // each on stderr
        const char* out;               // the start of stdout; null: nothing
    };
    const Case cases[] = {
        {"C", {"frob"}, 2, {"没有这个命令: 'frob'", "请看 'quorvel-cli --help'"}, nullptr},
        {"POSIX", {"rent"}, 2, {"rent 需要 --project ID"}, nullptr},
        {"zh_CN.UTF-8",
         {"rent", "--wait", "--timeout", "x", "--project", "1"},
         2,
         {"--timeout 需要大于 0 的整秒数"},
         nullptr},
        {"en_US.UTF-8", {"frob"}, 2, {"unknown command 'frob'", "Try 'quorvel-cli --help'."}, nullptr},
        {"de_DE.UTF-8", {"rent"}, 2, {"rent needs --project ID"}, nullptr},
        {"en_US.UTF-8", {"--language", "zh", "frob"}, 2, {"没有这个命令: 'frob'"}, nullptr},
        {"C", {"frob", "--language=EN"}, 2, {"unknown command 'frob'"}, nullptr},
        {"C", {"--language", "fr", "balance"}, 2, {"--language 只接受 zh 或 en"}, nullptr},
        {"C", {"--help"}, 0, {}, "用法: quorvel-cli [OPTIONS] COMMAND"},
        {"en_US.UTF-8", {"rent", "--help"}, 0, {}, "Usage: quorvel-cli rent --project ID"},
        {"C", {"--user", "demo", "--password-stdin", "projects"}, 0, {}, "编号  "},
        {"en_US.UTF-8", {"--user", "demo", "--password-stdin", "projects"}, 0, {}, "ID  "},
        {"en_US.UTF-8",
         {"--json", "--user", "demo", "--password-stdin", "price", "--project", "1001"},
         0,
         {},
         "{\"type\":\"price\""},
        {"en_US.UTF-8", {"--user", "demo", "--password-stdin", "balance"}, 0, {}, "Account"},
    };
    for (const Case& c : cases) {
        std::string what = c.locale;
        for (const std::string& a : c.args) what += " " + a;
        set_locale(c.locale);
        const CliRun run = cli(c.args, "demo123\n");
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        for (const char* said : c.err) EXPECT_NE(run.err.find(said), std::string::npos) << what << ": " << run.err;
        if (c.out)
            EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << what << ": " << run.out;
        else
            EXPECT_EQ(run.out, "") << what;
    }
    // The settings' choice wins over the locale, --language over both.
    SettingsFile(cli_->settings_path())
        .write_value(settings_keys::extended_section(), settings_keys::extended_key(settings_keys::kLanguage),
                     language_choice_text(LanguageChoice::english));
    set_locale("zh_CN.UTF-8");
    EXPECT_NE(cli({"frob"}).err.find("unknown command 'frob'"), std::string::npos);
    EXPECT_NE(cli({"--language", "zh", "frob"}).err.find("没有这个命令"), std::string::npos);
    set_locale("C");
}

// Each progress line of a wait counts every number asked for once: received, timed out,
// waiting, or still to rent.
TEST_F(CliTest, TheProgressOfAWaitAddsUpToTheNumbersAskedFor) {
    start({"--code-delay-ms", "-1"});
    for (const char* language : {"zh", "en"}) {
        const CliRun rent =
            as_demo({"--language", language, "rent", "--project", "1002", "--count", "2", "--wait", "--timeout", "2"});
        EXPECT_EQ(rent.status, 5) << rent.err;
        const std::regex line(
            std::string(language) == "zh"
                ? "已收到 (\\d+) 个验证码(?:，(\\d+) 个号码超时)?(?:，还在等 (\\d+) 个号码)?(?:，还要租 (\\d+) 个号码)?$"
                : "(\\d+) codes received(?:, (\\d+) numbers timed out)?(?:, waiting for (\\d+) "
                  "numbers)?(?:, (\\d+) numbers still to rent)?$");
        std::vector<std::array<int, 4>> seen;
        for (const std::string& l : test::lines_of(rent.err)) {
            std::smatch m;
            if (!std::regex_search(l, m, line)) continue;
            std::array<int, 4> counts{};
            for (int i = 0; i < 4; ++i)
                counts[static_cast<std::size_t>(i)] = m[i + 1].matched ? std::stoi(m[i + 1]) : 0;
            EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 2) << l;
            seen.push_back(counts);
        }
        ASSERT_FALSE(seen.empty()) << rent.err;
        EXPECT_EQ(seen.front()[3], 1) << "the second number is still to rent: " << rent.err;
        EXPECT_EQ(seen.back()[1], 2) << "both timed out at the end: " << rent.err;
    }
}

TEST_F(CliTest, LoginKeepsThePasswordInTheDesktopsEntryBothWays) {
    // The name is not ASCII, and the password holds & and =, which separate fields in a form body,
    // so the login works only if both reach the service intact.
    start({"--account", "张三:密码&1=2"});
    // Not logged in yet: nothing remembered.
    EXPECT_EQ(cli({"balance"}).status, 3);

    // The input is UTF-8 and ends in a line break. The entry read back below is GBK without that
    // break, so the CLI has to strip and convert it before saving.
    const CliRun login = cli({"login", "--user", "张三", "--password-stdin"}, "密码&1=2\n");
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.out, "已登录 张三\n");
    // The desktop client's entry, and its file: the scrambled name, no password.
    EXPECT_EQ(stored("张三"_gbk), "密码&1=2"_gbk);
    const SettingsFile settings(cli_->settings_path());
    const std::string& account = settings_keys::account_section();
    EXPECT_EQ(CredentialScrambler::unscramble(settings.read_value(account, settings_keys::user_name_key())),
              "张三"_gbk);
    EXPECT_EQ(settings.read_value(account, settings_keys::password_key()), "");

    // From now on the remembered account and its stored password log in.
    const CliRun balance = cli({"--json", "balance"});
    // No --user is passed, so the account comes from the settings file and the password from the
    // store. The whole line is compared, which also fixes the order of the fields and which values
    // are quoted.
    ASSERT_EQ(balance.status, 0) << balance.err;
    EXPECT_EQ(balance.out,
              "{\"type\":\"balance\",\"account\":\"张三\",\"balance\":\"12.5\",\"points\":\"73\",\"max_numbers\":7}\n");

    // logout forgets the password; the desktop's login then keeps one the CLI uses again.
    ASSERT_EQ(cli({"logout"}).status, 0);
    EXPECT_EQ(stored("张三"_gbk), "");
    EXPECT_EQ(cli({"balance"}).status, 3);
    KeychainStore desktop;
    bool kept = false;
    QEventLoop loop;
    // This process writes the entry, so the next CLI run succeeds only if it finds and reads one
    // it did not make itself.
    desktop.save("张三"_gbk, "密码&1=2"_gbk, [&](bool ok) {
        kept = ok;
        loop.quit();
    });
    loop.exec();
    ASSERT_TRUE(kept);
    const CliRun again = cli({"balance"});
    EXPECT_EQ(again.status, 0) << again.err;
    // The values line up when a Chinese character counts as two columns: 账号 takes 4 and gets 14
    // spaces, 最大获取号码数量 takes 16 and gets 2, and both values begin after column 18.
    EXPECT_EQ(again.out, "账号              张三\n码币              12.5\n积分              73\n最大获取号码数量  7\n");
}

// The password store's module beside the executable or where the package puts it, relative
// to the executable. Without it the password on stdin still logs in, and a command that needs
// the store says why it has none.
TEST_F(CliTest, ThePasswordStoresModuleBesideItOrWhereThePackagePutsIt) {
    start();
    const std::filesystem::path beside = dir_ / "cli" / "quorvel-keyring.so";
    // A password kept before is read from the Secret Service without the module.
    ASSERT_EQ(cli({"login", "--user", "demo", "--password-stdin"}, "demo123\n").status, 0);
    std::filesystem::remove(beside);
    const CliRun stored_balance = cli({"balance"});
    EXPECT_EQ(stored_balance.status, 0) << stored_balance.err;
    EXPECT_EQ(stored_balance.err, "");
    ASSERT_EQ(cli({"--user", "other", "balance"}).status, 3) << "no entry: the module is asked, and is missing";
    const CliRun balance = as_demo({"balance"});
    EXPECT_EQ(balance.status, 0) << balance.err;
    EXPECT_EQ(balance.err, "");

    const CliRun login = cli({"login", "--user", "demo", "--password-stdin"}, "demo123\n");
    EXPECT_EQ(login.status, 1);
    EXPECT_NE(login.err.find("密码库模块无法载入"), std::string::npos) << login.err;
    EXPECT_NE(login.err.find("quorvel-keyring.so"), std::string::npos) << login.err;
    EXPECT_NE(login.err.find("密码没有保存"), std::string::npos) << login.err;

    const std::filesystem::path installed = dir_ / "cli" / QUORVEL_KEYRING_FROM_BIN / "quorvel-keyring.so";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(QUORVEL_KEYRING_PATH, installed);
    const CliRun again = cli({"login", "--user", "demo", "--password-stdin"}, "demo123\n");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(stored("demo"), "demo123");
}

TEST_F(CliTest, NotLoggedInOrAWrongPassword) {
    start();
    const CliRun none = cli({"balance"});
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.err.find("quorvel-cli login"), std::string::npos) << none.err;

    const CliRun wrong = cli({"login", "--user", "demo", "--password-stdin"}, "nope\n");
    EXPECT_EQ(wrong.status, 3);
    EXPECT_NE(wrong.err.find("用户名或密码错误"), std::string::npos) << "the service's own words: " << wrong.err;
    EXPECT_EQ(stored("demo"), "") << "a refused password is not kept";
    EXPECT_EQ(cli({"--user", "demo", "--password-stdin", "balance"}, "nope\n").status, 3);
    // A password file written on Windows: its line ends in CR LF, and the CR is no part of it.
    EXPECT_EQ(cli({"--user", "demo", "--password-stdin", "balance"}, "demo123\r\n").status, 0);

    // No terminal to ask on and no --password-stdin: told, not stuck.
    const CliRun no_terminal = cli({"login", "--user", "demo"});
    EXPECT_EQ(no_terminal.status, 2);
    EXPECT_NE(no_terminal.err.find("--password-stdin"), std::string::npos);
}

TEST_F(CliTest, ServiceDownOrFailing) {
    start();
    ASSERT_EQ(cli({"login", "--user", "demo", "--password-stdin"}, "demo123\n").status, 0);
    sim_->configure("fault=drop@/jf.html");
    const CliRun dropped = cli({"balance"});
    EXPECT_EQ(dropped.status, 4);
    EXPECT_NE(dropped.err.find("无法连接服务器"), std::string::npos) << dropped.err;
    EXPECT_EQ(dropped.out, "");

    sim_->stop();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"balance"},
                                               {"projects"},
                                               {"rent", "--project", "1001"},
                                               {"rent", "--project", "1001", "--count", "1000"}}) {
        const CliRun down = cli(args);
        EXPECT_EQ(down.status, 4) << args[0];
        EXPECT_NE(down.err.find("无法连接服务器"), std::string::npos) << down.err;
    }
}

TEST_F(CliTest, ProjectsAndPriceForPeopleAndMachines) {
    start();
    const CliRun projects = as_demo({"projects"});
    ASSERT_EQ(projects.status, 0) << projects.err;
    const auto rows = test::lines_of(projects.out);
    // Fatal, because the rows are indexed right below.
    ASSERT_GT(rows.size(), 30u);
    EXPECT_EQ(rows[0], "编号  项目          单价");
    EXPECT_EQ(rows[1], "1001  抖音          0.8");
    EXPECT_EQ(projects.err, "");

    const CliRun found = as_demo({"--json", "projects", "--search", "发短信"});
    ASSERT_EQ(found.status, 0) << found.err;
    const auto sms = objects(found.out, "project");
    ASSERT_EQ(sms.size(), 4u);
    for (const std::string& p : sms) {
        EXPECT_NE(field(p, "name")->find("发短信"), std::string::npos) << p;
        EXPECT_EQ(field(p, "send_sms"), "true");
    }

    // The window's surcharges: a region adds 0.5, an operator 0.2, both 1.
    EXPECT_EQ(as_demo({"price", "--project", "1001"}).out, "1001  抖音  全国  全部号  0.8\n");
    // Both choices together add 1 and not 0.5 + 0.2 = 0.7, so the price is 0.8 + 1 = 1.8.
    EXPECT_EQ(as_demo({"price", "--project", "1001", "--region", "上海", "--operator", "移动号"}).out,
              "1001  抖音  上海  移动号  1.8\n");
    const CliRun json = as_demo({"--json", "price", "--project", "1001", "--operator", "电信号"});
    // The operator alone gives 0.8 + 0.2, printed as "1" without decimals, and the price stays a
    // string in JSON.
    EXPECT_EQ(json.out,
              "{\"type\":\"price\",\"project\":\"1001\",\"name\":\"抖音\",\"region\":\"全国\",\"operator\":\"电信号\","
              "\"price\":\"1\"}\n");
    const CliRun unknown = as_demo({"price", "--project", "9999"});
    // The line itself is well formed, so an id that the project list lacks is a failure with
    // status 1, not a usage error with 2.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("没有这个项目: 9999"), std::string::npos);
}

TEST_F(CliTest, RentAndWaitPrintEachCodeTheMomentItArrives) {
    // The delay sets the lower bound for the waiting times checked below: 1500 in code_ms and 1.5
    // in seconds.
    start({"--code-delay-ms", "1500"});
    // A CliProcess and not cli(), because the lines have to be read while the command is still
    // running.
    test::CliProcess rent;
    ASSERT_TRUE(cli_->start(rent,
                            {"--user", "demo", "--password-stdin", "rent", "--project", "1002", "--count", "2",
                             "--region", "上海", "--wait", "--timeout", "30"},
                            "demo123\n"));
    // Each number as soon as it is rented, each code as a line "NUMBER  CODE" when it arrives.
    std::vector<std::string> numbers, codes;
    // The loop ends when read_line() has no further line to give; finish() below then checks the
    // exit status.
    while (auto line = rent.read_line(30s)) {
        if (line->find("  ") == std::string::npos)
            numbers.push_back(*line);
        else
            codes.push_back(*line);
    }
    ASSERT_EQ(rent.finish(10s), 0) << rent.err();
    ASSERT_EQ(numbers.size(), 2u) << rent.out();
    ASSERT_EQ(codes.size(), 2u) << rent.out();
    std::set<std::string> coded;
    // A code line is 11 digits, 2 spaces and a code of 6, 19 characters in all. Its first 11 are
    // the number.
    for (const std::string& c : codes) {
        coded.insert(c.substr(0, 11));
        EXPECT_EQ(c.size(), 11u + 2 + 6) << c;
    }
    // Codes may arrive in any order, so sets are compared. Two codes for the same number would
    // leave one element and fail.
    EXPECT_EQ(coded, std::set<std::string>(numbers.begin(), numbers.end()));
    EXPECT_NE(rent.err().find("已收到 2 个验证码"), std::string::npos) << "the progress, on stderr: " << rent.err();

    // In the history: every number once, with its code, out of any list.
    const auto records = cli_->history();
    ASSERT_EQ(records.size(), 2u);
    for (const HistoryRecord& r : records) {
        EXPECT_EQ(r.account, "demo");
        EXPECT_EQ(r.project_name, "快手"_gbk);
        EXPECT_EQ(r.region, "上海"_gbk);
        EXPECT_EQ(r.state, HistoryState::received);
        EXPECT_FALSE(r.in_list);
        // A missing time counts as 0 and fails the check.
        EXPECT_GE(r.code_ms.value_or(0), 1500);
        EXPECT_EQ(r.code.size(), 6u);
        // The history keeps the number in GBK, so it is converted before the printed line is
        // rebuilt from it.
        EXPECT_NE(std::find(codes.begin(), codes.end(), gbk_to_utf8(r.number) + "  " + r.code), codes.end());
    }

    // For machines: the same, one object per line.
    const CliRun json = as_demo({"--json", "rent", "--project", "1002", "--wait"});
    // Neither --count nor --region was given: the checks below expect one number and the region 全国
    // as the defaults.
    ASSERT_EQ(json.status, 0) << json.err;
    const auto number = objects(json.out, "number");
    const auto code = objects(json.out, "code");
    ASSERT_EQ(number.size(), 1u);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(field(number[0], "project_name"), "快手");
    EXPECT_EQ(field(number[0], "region"), "全国");
    EXPECT_EQ(field(code[0], "number"), field(number[0], "number"));
    EXPECT_EQ(field(code[0], "state"), "received");
    EXPECT_EQ(field(code[0], "sms"), "您的验证码" + *field(code[0], "code") + "【快手】");
    EXPECT_GE(std::stod(*field(code[0], "seconds")), 1.5);
}

TEST_F(CliTest, ATimeoutLeavesTheNumbersWaitingInTheHistory) {
    start({"--code-delay-ms", "-1"});
    const auto started = std::chrono::steady_clock::now();
    const CliRun run = as_demo({"--json", "rent", "--project", "1001", "--count", "2", "--wait", "--timeout", "2"});
    // Far above the 2 s asked for and far below the 15 minutes of the settings, so it shows that
    // --timeout takes precedence.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(objects(run.out, "number").size(), 2u);
    EXPECT_EQ(objects(run.out, "timeout").size(), 2u);
    EXPECT_TRUE(objects(run.out, "code").empty());
    for (const HistoryRecord& r : cli_->history()) {
        EXPECT_EQ(r.state, HistoryState::waiting);
        EXPECT_TRUE(r.in_list) << "the desktop client brings it back";
    }
    EXPECT_GE(sim_->settled_count("POST /tqdx.html"), 2u) << "it was asked for";
}

TEST_F(CliTest, CtrlCEndsAWaitWithEveryNumberInTheHistory) {
    start({"--code-delay-ms", "-1"});
    test::CliProcess rent;
    ASSERT_TRUE(
        cli_->start(rent, {"--user", "demo", "--password-stdin", "rent", "--project", "1001", "--count", "3", "--wait"},
                    "demo123\n"));
    const auto first = rent.read_line(20s);
    ASSERT_TRUE(first) << rent.err();
    // Waiting for a poll request puts the signal in the waiting phase, after at least one number
    // was rented.
    ASSERT_TRUE(sim_->wait_for_log("POST /tqdx.html", 20s)) << "the poll runs";
    rent.signal(SIGINT);
    const auto asked = std::chrono::steady_clock::now();
    // 130 is the shell convention for an end by signal: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(rent.finish(20s), 130) << rent.err();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "ended cleanly and soon";

    // Every number it printed is in the history, still waiting: nothing lost, nothing twice.
    std::vector<std::string> printed = test::lines_of(rent.out());
    const auto records = cli_->history();
    // Compared with what was printed and not with 3, because the signal may arrive before all
    // three are rented.
    ASSERT_EQ(records.size(), printed.size());
    for (const HistoryRecord& r : records) {
        EXPECT_NE(std::find(printed.begin(), printed.end(), r.number), printed.end()) << r.number;
        EXPECT_EQ(r.state, HistoryState::waiting);
        EXPECT_TRUE(r.in_list);
    }
    // Counted from the simulator's own log, independently of the client: a rental request counts
    // when its logged answer begins with 1, as the numbers here do.
    std::size_t handed_out = 0;
    for (const std::string& line : sim_->settled_log())
        if (line.rfind("POST /tq.html", 0) == 0 && line.find(" -> 1") != std::string::npos) ++handed_out;
    // A number handed out just as the signal came would be missing from the output and make the
    // counts differ.
    EXPECT_EQ(handed_out, printed.size()) << "every number the service handed out was printed";
    EXPECT_NE(rent.err().find("还在等验证码，已记入历史"), std::string::npos) << rent.err();
}

TEST_F(CliTest, WaitCodeBlacklistAndSendOnRentedNumbers) {
    start({"--code-delay-ms", "-1"});
    const CliRun rented = as_demo({"rent", "--project", "1001", "--count", "2"});
    ASSERT_EQ(rented.status, 0) << rented.err;
    const auto numbers = test::lines_of(rented.out);
    ASSERT_EQ(numbers.size(), 2u);

    // One ask before the code came: status 5, the service's answer on stderr.
    const CliRun early = as_demo({"code", numbers[0]});
    EXPECT_EQ(early.status, 5);
    EXPECT_EQ(early.out, "");
    EXPECT_NE(early.err.find("没有收到短信"), std::string::npos) << early.err;

    // The codes come; wait finds the project in the history and prints both.
    sim_->configure("code_delay_ms=0");
    const CliRun waited = as_demo({"--json", "wait", numbers[0], numbers[1], "--timeout", "20"});
    ASSERT_EQ(waited.status, 0) << waited.err;
    ASSERT_EQ(objects(waited.out, "code").size(), 2u);
    for (const HistoryRecord& r : cli_->history()) {
        EXPECT_EQ(r.state, HistoryState::received) << r.number;
        EXPECT_FALSE(r.in_list);
    }
    const CliRun one = as_demo({"code", numbers[1]});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.substr(0, 13), numbers[1] + "  ");

    // A number the history does not know needs its project.
    const CliRun unknown = as_demo({"wait", "13900000000"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--project"), std::string::npos);

    // Blacklisting two numbers, the second refused: a partial success.
    sim_->configure("fault=status:500@/sf.html#1");
    const CliRun partial = as_demo({"blacklist", numbers[1], numbers[0]});
    EXPECT_EQ(partial.status, 6) << partial.err;
    const auto lines = test::lines_of(partial.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], numbers[0] + "  拉黑成功");
    for (const HistoryRecord& r : cli_->history())
        EXPECT_EQ(r.state, r.number == numbers[0] ? HistoryState::blacklisted : HistoryState::received);

    // An SMS from a number of a 发短信 project.
    const CliRun sms_number = as_demo({"rent", "--project", "2001"});
    ASSERT_EQ(sms_number.status, 0) << sms_number.err;
    const std::string number = test::lines_of(sms_number.out).at(0);
    const CliRun sent = as_demo({"--json", "send", number, "--text", "你好 world"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(objects(sent.out, "send").size(), 1u);
    EXPECT_TRUE(sim_->wait_for_log("fsnr=你好 world"));
    EXPECT_EQ(as_demo({"code", number}).out, number + "  发送成功\n");
    // A wait for it ends when the service says the message went.
    const CliRun went = as_demo({"wait", number, "--timeout", "10"});
    EXPECT_EQ(went.status, 0) << went.err;
    EXPECT_EQ(went.out, number + "  发送成功\n");
}

TEST_F(CliTest, ARefusedOrPartialRental) {
    start({"--numbers-limit", "2"});
    // Two of three numbers is a partial success with status 6. The next rental gets none at all
    // and ends with 1.
    const CliRun partial = as_demo({"rent", "--project", "1001", "--count", "3"});
    EXPECT_EQ(partial.status, 6);
    EXPECT_EQ(test::lines_of(partial.out).size(), 2u);
    EXPECT_NE(partial.err.find("余额不足"), std::string::npos) << "the service's message: " << partial.err;
    const CliRun refused = as_demo({"rent", "--project", "1001"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(cli_->history().size(), 2u);
}

// A service that asks again and again until the run gives up has failed: status 4, not the 1
// of a refusal, so that a script can tell the two apart.
TEST_F(CliTest, ARunThatGivesUpOnABusyServiceIsTheServicesFailure) {
    start({"--retries", "40"});
    const CliRun run = as_demo({"rent", "--project", "1001"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("已连续请求30次仍未取到号码"), std::string::npos) << run.err;
}

TEST_F(CliTest, HistoryAndStatsOfWhatWasRented) {
    start({"--code-delay-ms", "0"});
    // Nothing rented yet: an empty history, a CSV of its header alone.
    EXPECT_EQ(cli({"history"}).out, "");
    EXPECT_EQ(cli({"history", "--csv"}).out.rfind("时间,账号,项目编号", 0), 0u);
    // The order and the missing --wait matter: 1001 is received and older, while 1002 stays
    // waiting because nobody asks for its code, although it is ready at once.
    ASSERT_EQ(as_demo({"rent", "--project", "1001", "--wait"}).status, 0);
    ASSERT_EQ(as_demo({"rent", "--project", "1002"}).status, 0);

    const auto table = test::lines_of(cli({"history"}).out);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].substr(0, table[0].find("  ")), "时间");
    EXPECT_NE(table[1].find("快手"), std::string::npos) << "newest first";
    EXPECT_NE(table[1].find("等待中"), std::string::npos);
    EXPECT_NE(table[2].find("获取成功"), std::string::npos);

    const CliRun received = cli({"--json", "history", "--state", "received"});
    const auto records = objects(received.out, "record");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(field(records[0], "project"), "1001");
    EXPECT_EQ(field(records[0], "state"), "received");
    EXPECT_EQ(field(records[0], "in_list"), "false");
    // Two lines are the header and the one rental of 1002. The table above has three: its header
    // and both rentals.
    EXPECT_EQ(test::lines_of(cli({"history", "--csv", "--project", "1002"}).out).size(), 2u);
    EXPECT_EQ(cli({"history", "--since", "2999-01-01"}).out, "");
    // --since is a local date and time; rented_at is local time with its offset.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    char midnight[16];
    std::strftime(midnight, sizeof midnight, "%Y-%m-%d", &today);
    EXPECT_EQ(test::lines_of(cli({"history", "--since", midnight}).out).size(), 3u);
    // Skipped in the last hour of the day, when a rental could fall on or after 23:59:59 and
    // rightly be listed.
    if (today.tm_hour < 23) {
        EXPECT_EQ(cli({"history", "--since", std::string(midnight) + " 23:59:59"}).out, "");
    }
    const std::string rented_at = field(records[0], "rented_at").value_or("");
    // regex_match needs the whole text to fit, so the offset is required: Z or a form such as
    // +08:00.
    EXPECT_TRUE(std::regex_match(rented_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
        << rented_at;
    EXPECT_EQ(rented_at.substr(0, 10), midnight);

    const CliRun stats = cli({"--json", "stats"});
    const auto projects = objects(stats.out, "stats");
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(field(projects[0], "project"), "1001");
    // One code for one rental gives a rate of 1. Project 1002 has received none, so it has no
    // median, and field() returns the unquoted null as text.
    EXPECT_EQ(field(projects[0], "success_rate"), "1");
    EXPECT_EQ(field(projects[1], "received"), "0");
    EXPECT_EQ(field(projects[1], "median_seconds"), "null");
}

// Without --timeout a wait lasts the settings' minutes (0: their default of 15), and asks
// for the codes at their interval even where the settings turned the automatic mode off.
TEST_F(CliTest, AWaitLastsTheSettingsMinutesAtTheirIntervalWhateverTheirAutomaticMode) {
    start({"--code-delay-ms", "2500"});
    const SettingsFile settings(cli_->settings_path());
    using namespace settings_keys;
    settings.write_value(verification_section(), verification_key(kAutoPoll), false_text());
    std::size_t asked_before = 0;
    for (const char* minutes : {"1", "0"}) {
        settings.write_value(verification_section(), verification_key(kPollDuration), minutes);
        const CliRun run = as_demo({"rent", "--project", "1001", "--wait"});
        EXPECT_EQ(run.status, 0) << minutes << ": " << run.err;
        EXPECT_EQ(test::lines_of(run.out).size(), 2u) << "the number and its code: " << run.out;
        // At the settings' interval of 1 s: a few asks in the 2.5 s the code takes.
        const std::size_t asked = sim_->settled_count("POST /tqdx.html");
        EXPECT_LE(asked - asked_before, 5u) << "not as often as the service answers";
        asked_before = asked;
    }
}

// A JSON line stays one valid object whatever a name holds: quotes, backslashes and control
// characters are escaped.
TEST_F(CliTest, JsonLinesEscapeWhatANameHolds) {
    const std::string name = "q\"\\\x01\x1f\x7f";
    start({"--account", name + ":pw"});
    const CliRun login = cli({"--json", "login", "--user", name, "--password-stdin"}, "pw\n");
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.out,
              "{\"type\":\"login\",\"account\":\"q\\\"\\\\\\u0001\\u001f\\u007f\",\"password_kept\":true}\n");
}

// An answer of the service is shown as one line of at most 200 characters: a long one is cut
// with an ellipsis, the line breaks of a page shown as escapes.
TEST_F(CliTest, AServicesAnswerIsShownAsOneLineOfAtMost200Characters) {
    // With this seed the stand-in's first 256 random bytes hold a CR and an LF before any NUL.
    start({"--seed", "10"});
    sim_->configure("fault=huge:5000@/api.html#1");
    const CliRun huge = as_demo({"balance"});
    EXPECT_EQ(huge.status, 3);
    std::string padding;
    while (padding.size() < 300) padding += "quorvel-sim padding 0123456789 ";
    EXPECT_EQ(huge.err, "quorvel-cli: " + padding.substr(0, 199) + "…\n");

    // 256 random bytes with line breaks among them.
    sim_->configure("fault=garbage@/api.html#1");
    const CliRun garbage = as_demo({"balance"});
    EXPECT_EQ(garbage.status, 3);
    EXPECT_EQ(test::lines_of(garbage.err).size(), 1u) << garbage.err;
}

// What a service or a sender writes reaches the terminal as visible escapes, never as the
// controls themselves: no clipboard write (OSC 52), no cleared screen, no line overwritten by
// a carriage return. Chinese stays as it is. For machines the same texts stay whole.
TEST_F(CliTest, HostileTextsReachNoTerminalRaw) {
    start({"--code-delay-ms", "-1"});
    const std::string hostile = "抖\x1b]52;c;cXVvcnZlbA==\x07\x1b[2J\r\x7f音";
    const std::string shown = "抖\\x1b]52;c;cXVvcnZlbA==\\x07\\x1b[2J\\r\\x7f音";
    const CliRun rented = as_demo({"rent", "--project", "1001"});
    ASSERT_EQ(rented.status, 0) << rented.err;
    const std::string number = test::lines_of(rented.out).at(0);
    const std::string catalogue = "{\"project\": \"" + hostile + "\", \"pid\":\"1001\", \"jine\": \"0.8\"}";

    struct Case {
        const char* path;
        std::string answer;
        std::vector<std::string> args;
        int status;
        bool on_stdout;  // else on stderr
    };
    const Case cases[] = {
        {"/tqxm.html", catalogue, {"projects"}, 0, true},
        {"/tqxm.html", catalogue, {"price", "--project", "1001"}, 0, true},
        {"/jf.html", hostile, {"balance"}, 0, true},
        {"/sf.html", hostile, {"blacklist", number}, 1, true},
        {"/api.html", hostile, {"balance"}, 3, false},
        {"/tq.html", hostile, {"rent", "--project", "1001"}, 1, false},
        {"/tqdx.html", hostile, {"code", number}, 5, false},
        {"/tqdx.html", "success" + hostile, {"code", number}, 5, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_->configure("fault=&" + answer_with(c.path, c.answer)));
        const CliRun run = as_demo(c.args);
        const std::string what = std::string(c.path) + " " + c.args[0];
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        EXPECT_EQ(raw_control(run.out), std::nullopt) << what << ": " << run.out;
        EXPECT_EQ(raw_control(run.err), std::nullopt) << what << ": " << run.err;
        const std::string& seen = c.on_stdout ? run.out : run.err;
        EXPECT_NE(seen.find(shown), std::string::npos) << what << ": " << seen;
    }
    ASSERT_TRUE(sim_->configure("fault=&" + answer_with("/tqdx.html", "success" + hostile + " 验证码 482913")));
    EXPECT_EQ(as_demo({"code", number}).out, number + "  482913\n") << "the code, not the text around it";

    // JSON keeps the text whole, escaped.
    ASSERT_TRUE(sim_->configure("fault=&" + answer_with("/jf.html", hostile)));
    const CliRun json = as_demo({"--json", "balance"});
    EXPECT_EQ(raw_control(json.out), std::nullopt) << json.out;
    EXPECT_NE(json.out.find("\"balance\":\"抖\\u001b]52;c;cXVvcnZlbA==\\u0007\\u001b[2J\\r\\u007f音\""),
              std::string::npos)
        << json.out;

    // A long result line is cut at 200 characters with an ellipsis; JSON keeps it all.
    std::string long_name;
    for (int i = 0; i < 250; ++i) long_name += "名";
    ASSERT_TRUE(sim_->configure("fault=&" + answer_with("/tqxm.html", "{\"project\": \"" + long_name +
                                                                          "\", \"pid\":\"1001\", \"jine\": \"1\"}")));
    const CliRun cut = as_demo({"price", "--project", "1001"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    const std::string line = test::lines_of(cut.out).at(0);
    EXPECT_EQ(line.substr(line.size() - 3), "…");
    EXPECT_EQ(line, ("1001  " + long_name).substr(0, 6 + 193 * 3) + "…");
    const CliRun whole = as_demo({"--json", "price", "--project", "1001"});
    EXPECT_EQ(field(whole.out, "name"), long_name);
}

// An SMS in which no code is found is no code: never the message handed on as one, never a
// result of two lines. --code-only gives a shell the code alone, or nothing.
TEST_F(CliTest, AMessageWithoutACodeIsNoCode) {
    start({"--code-delay-ms", "-1"});
    const CliRun rented = as_demo({"rent", "--project", "1001"});
    ASSERT_EQ(rented.status, 0) << rented.err;
    const std::string number = test::lines_of(rented.out).at(0);
    ASSERT_TRUE(sim_->configure(answer_with("/tqdx.html", "success您好\r\n欢迎注册，请勿回复")));

    struct Case {
        std::vector<std::string> args;
        bool json;
    };
    const Case cases[] = {
        {{"code", number}, false},
        {{"code", number, "--code-only"}, false},
        {{"wait", number, "--timeout", "20"}, false},
        {{"wait", number, "--code-only"}, false},
        {{"--json", "code", number}, true},
        {{"--json", "wait", number}, true},
    };
    for (const Case& c : cases) {
        const CliRun run = as_demo(c.args);
        EXPECT_EQ(run.status, 5) << c.args[0] << ": " << run.err;
        if (c.json) {
            const auto codes = objects(run.out, "code");
            ASSERT_EQ(codes.size(), 1u) << run.out;
            EXPECT_EQ(field(codes[0], "code"), "null");
            EXPECT_EQ(field(codes[0], "sms"), "您好rn欢迎注册，请勿回复") << "the SMS beside it (escapes read plainly)";
        } else {
            EXPECT_EQ(run.out, "") << c.args[0];
            EXPECT_NE(run.err.find(number + "：短信里没有验证码：您好\\r\\n欢迎注册"), std::string::npos) << run.err;
        }
    }
    const auto records = cli_->history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, HistoryState::received) << "the SMS is kept";

    // A code after a line break: one line, and the code alone for a shell.
    ASSERT_TRUE(sim_->configure("fault=&" + answer_with("/tqdx.html", "success【快手】\n验证码：482913，5分钟内有效")));
    EXPECT_EQ(as_demo({"wait", number, "--code-only"}).out, "482913\n");
    EXPECT_EQ(as_demo({"code", number}).out, number + "  482913\n");
}

// Each failure has its own status, told at once with its reason: an expired login 3, a failing
// service 4 (one bad answer during a wait is asked again), a released number 7; of several
// numbers the worst, each number's line its own.
TEST_F(CliTest, EachFailureHasItsOwnStatus) {
    start({"--code-delay-ms", "-1"});
    const CliRun rented = as_demo({"rent", "--project", "1001", "--count", "2"});
    ASSERT_EQ(rented.status, 0) << rented.err;
    const auto numbers = test::lines_of(rented.out);
    ASSERT_EQ(numbers.size(), 2u);
    const std::string expired = "登录已失效,请重新登录";

    struct Case {
        const char* name;
        std::string configure;
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"balance, expired", answer_with("/jf.html", expired), {"balance"}, 3, "登录已失效"},
        {"projects, expired", answer_with("/tqxm.html", expired), {"projects"}, 3, "登录已失效"},
        {"code, expired", answer_with("/tqdx.html", expired), {"code", numbers[0]}, 3, "登录已失效"},
        {"wait, expired", answer_with("/tqdx.html", expired), {"wait", numbers[0], "--timeout", "60"}, 3, "登录已失效"},
        {"blacklist, expired", answer_with("/sf.html", expired), {"blacklist", numbers[0]}, 3, "登录已失效"},
        {"wait, failing", "fault=status:502@/tqdx.html", {"wait", numbers[0], "--timeout", "60"}, 4, "HTTP 502"},
        {"wait, down all along", "fault=drop@/tqdx.html", {"wait", numbers[0], "--timeout", "2"}, 4, "无法连接"},
        {"code, failing", "fault=status:503@/tqdx.html", {"code", numbers[0]}, 4, "HTTP 503"},
        {"code, redirect loop", "fault=redirect-loop@/tqdx.html", {"code", numbers[0]}, 4, "重定向"},
        {"balance, header limit", "fault=bigheaders:400000@/jf.html", {"balance"}, 4, "头部超过上限"},
        {"code, header limit", "fault=bigheaders:400000@/tqdx.html", {"code", numbers[0]}, 4, "头部超过上限"},
        {"wait, released",
         answer_with("/tqdx.html", "手机号不存在或已释放"),
         {"wait", numbers[0], "--timeout", "60"},
         7,
         "号码已释放或不存在"},
        {"code, released", answer_with("/tqdx.html", "手机号不存在或已释放"), {"code", numbers[0]}, 7, "已释放"},
        {"wait, one 502",
         "fault=status:502@/tqdx.html#1&code_delay_ms=0",
         {"wait", numbers[0], "--timeout", "60"},
         0,
         ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_->configure("fault=&code_delay_ms=-1&" + c.configure)) << c.name;
        const auto started = std::chrono::steady_clock::now();
        const CliRun run = as_demo(c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name << ": at once, not after the timeout";
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    }

    // An expired login asks no more; the number stays waiting for the next login.
    ASSERT_TRUE(sim_->configure("fault=&code_delay_ms=-1"));
    const std::size_t polls_before = sim_->settled_count("POST /tqdx.html");
    test::CliProcess waiting;
    ASSERT_TRUE(cli_->start(waiting, {"--user", "demo", "--password-stdin", "wait", numbers[1], "--timeout", "120"},
                            "demo123\n"));
    ASSERT_TRUE(sim_->wait_for_log("POST /tqdx.html", 20s, polls_before + 1));
    ASSERT_TRUE(sim_->configure("expire_tokens=1"));
    EXPECT_EQ(waiting.finish(30s), 3) << waiting.err();
    EXPECT_EQ(sim_->settled_count("-> 登录已失效"), 1u) << "no poll after the expired answer";
    for (const HistoryRecord& r : cli_->history())
        if (gbk_to_utf8(r.number) == numbers[1]) {
            EXPECT_EQ(r.state, HistoryState::waiting);
            EXPECT_TRUE(r.in_list);
        }

    // Two numbers: one released, the other gets its code: the worst status, each line its own.
    ASSERT_TRUE(sim_->configure("fault=&code_delay_ms=0&" + answer_with("/tqdx.html", "手机号不存在或已释放", 1)));
    const CliRun both = as_demo({"--json", "wait", numbers[0], numbers[1], "--timeout", "30"});
    EXPECT_EQ(both.status, 7) << both.err;
    EXPECT_EQ(objects(both.out, "released").size(), 1u) << both.out;
    EXPECT_EQ(objects(both.out, "code").size(), 1u) << both.out;
}

// The password a script gives: one line of at most 4 KiB on stdin, or QUORVEL_PASSWORD. Too
// long, empty or endless input is refused before anything is sent.
TEST_F(CliTest, APasswordFromAScriptIsOneShortLine) {
    start();
    struct Case {
        const char* name;
        std::string input;
    };
    const Case refused[] = {
        {"empty line", "\n"},
        {"no input", ""},
        {"over 4 KiB", std::string(5000, 'x') + "\n"},
        {"a NUL", std::string("demo\0"
                              "123\n",
                              9)},
    };
    for (const Case& c : refused) {
        const CliRun run = cli({"--language", "en", "--user", "demo", "--password-stdin", "balance"}, c.input);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << c.name << ": " << run.err;
    }
    test::CliProcess endless;
    ASSERT_TRUE(endless.start(
        {"/bin/sh", "-c", "exec '" + cli_->executable() + "' --user demo --password-stdin login < /dev/zero"}, ""));
    EXPECT_EQ(endless.finish(20s), 2) << endless.err();
    EXPECT_EQ(sim_->settled_count("/api.html"), 0u) << "nothing sent";

    // A line of exactly 4 KiB is taken (and refused by the service), the rest of stdin ignored.
    EXPECT_EQ(cli({"--user", "demo", "--password-stdin", "balance"}, std::string(4096, 'x') + "\nmore").status, 3);
    EXPECT_EQ(cli({"--user", "demo", "--password-stdin", "balance"}, "demo123\nmore\n").status, 0);

    // From the environment, for job runners; never shown.
    const auto with_environment = [&](const std::string& value, std::vector<std::string> args) {
        test::CliProcess process;
        std::vector<std::string> argv{"/usr/bin/env", "QUORVEL_PASSWORD=" + value, cli_->executable()};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(process.start(argv, ""));
        CliRun run;
        run.status = process.finish(30s);
        run.out = process.out();
        run.err = process.err();
        return run;
    };
    const CliRun from_environment = with_environment("demo123", {"--user", "demo", "balance"});
    EXPECT_EQ(from_environment.status, 0) << from_environment.err;
    EXPECT_EQ((from_environment.out + from_environment.err).find("demo123"), std::string::npos);
    EXPECT_EQ(with_environment("", {"--user", "demo", "balance"}).status, 2);
    EXPECT_EQ(with_environment("wrong", {"--user", "demo", "balance"}).status, 3);
}

// The shared history loses no rental: a database another program holds for 20 s is waited
// out; Ctrl-C during such a wait keeps the rest aside, and the next command writes it in.
TEST_F(CliTest, ABusyHistoryIsWaitedOutAndNothingIsLost) {
    start({"--code-delay-ms", "1000"});
    ASSERT_EQ(as_demo({"rent", "--project", "1001"}).status, 0);  // the history exists
    {
        test::DatabaseHold hold(cli_->history_path());
        ASSERT_TRUE(hold.held());
        test::CliProcess rent;
        ASSERT_TRUE(cli_->start(rent,
                                {"--user", "demo", "--password-stdin", "rent", "--project", "1002", "--count", "2",
                                 "--wait", "--timeout", "60"},
                                "demo123\n"));
        std::this_thread::sleep_for(20s);  // the other program's long write
        hold.release();
        EXPECT_EQ(rent.finish(60s), 0) << rent.err();
    }
    auto records = cli_->history();
    ASSERT_EQ(records.size(), 3u);
    for (const HistoryRecord& r : records) {
        if (r.project_id == "1002") {
            EXPECT_EQ(r.state, HistoryState::received) << r.number;
        }
    }

    std::optional<test::DatabaseHold> hold(cli_->history_path());
    ASSERT_TRUE(hold->held());
    test::CliProcess held;
    ASSERT_TRUE(cli_->start(held, {"--user", "demo", "--password-stdin", "rent", "--project", "1003"}, "demo123\n"));
    ASSERT_TRUE(sim_->wait_for_log("POST /tq.html", 30s, 4)) << held.err();
    const auto number = held.read_line(20s);
    ASSERT_TRUE(number) << held.err();
    held.signal(SIGINT);
    held.finish(20s);
    EXPECT_NE(held.err().find("历史记录正被其他程序占用"), std::string::npos) << held.err();
    EXPECT_NE(held.err().find(".spool"), std::string::npos) << held.err();
    hold.reset();
    EXPECT_EQ(cli_->history().size(), 3u);
    // The next command that records writes it in.
    EXPECT_EQ(as_demo({"code", *number}).status, 5);
    records = cli_->history();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].number, *number);
    EXPECT_EQ(records[0].project_id, "1003");
}

// Many programs starting at once on one new history: every rental recorded, none twice.
TEST_F(CliTest, ManyProgramsStartingAtOnceLoseNoRental) {
    start();
    constexpr int kPrograms = 16;
    std::vector<std::unique_ptr<test::CliProcess>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<test::CliProcess>());
        ASSERT_TRUE(cli_->start(*programs.back(), {"--user", "demo", "--password-stdin", "rent", "--project", "1001"},
                                "demo123\n"));
    }
    std::set<std::string> printed;
    for (auto& program : programs) {
        EXPECT_EQ(program->finish(90s), 0) << program->err();
        for (const std::string& line : test::lines_of(program->out())) printed.insert(line);
    }
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(kPrograms));
    std::set<std::string> recorded;
    for (const HistoryRecord& r : cli_->history()) recorded.insert(r.number);
    EXPECT_EQ(cli_->history().size(), static_cast<std::size_t>(kPrograms));
    EXPECT_EQ(recorded, printed);
}

// SIGTERM ends a wait as Ctrl-C does; a number request is never cut short by the first signal,
// but a second one ends the program at once.
TEST_F(CliTest, SigtermIsCtrlCAndASecondSignalEndsAtOnce) {
    start({"--code-delay-ms", "-1", "--log-arrivals"});
    test::CliProcess rent;
    ASSERT_TRUE(
        cli_->start(rent, {"--user", "demo", "--password-stdin", "rent", "--project", "1001", "--wait"}, "demo123\n"));
    ASSERT_TRUE(rent.read_line(20s)) << rent.err();
    rent.signal(SIGTERM);
    EXPECT_EQ(rent.finish(20s), 130) << rent.err();
    const auto records = cli_->history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].in_list);

    sim_->configure("fault=slow:8000@/tq.html#1");
    test::CliProcess slow;
    ASSERT_TRUE(cli_->start(slow, {"--user", "demo", "--password-stdin", "rent", "--project", "1001"}, "demo123\n"));
    ASSERT_TRUE(sim_->wait_for_arrival("/tq.html", 20s, 2));
    slow.signal(SIGINT);
    std::this_thread::sleep_for(200ms);  // two signals sent at once would be taken as one
    slow.signal(SIGINT);
    EXPECT_EQ(slow.finish(30s), -1) << "ended by the second signal, not after the answer: " << slow.err();
}

// A reader that went away (`| head -1`) ends nothing: the run goes on and the history gets
// every number.
TEST_F(CliTest, AReaderThatWentAwayEndsNothing) {
    start({"--code-delay-ms", "-1"});
    test::CliProcess shell;
    ASSERT_TRUE(
        shell.start({"/bin/sh", "-c",
                     "'" + cli_->executable() + "' --user demo --password-stdin rent --project 1001 --count 2 | true"},
                    "demo123\n"));
    shell.finish(30s);
    EXPECT_EQ(cli_->history().size(), 2u) << shell.err();
}

// The history names a number's project only for the account that rented it, and an answer asked
// under another project is not written to that rental.
TEST_F(CliTest, AnotherAccountsOrProjectsRentalIsNotThisOne) {
    start({"--code-delay-ms", "-1", "--account", "other:pw"});
    const CliRun rented = as_demo({"rent", "--project", "1001"});
    ASSERT_EQ(rented.status, 0) << rented.err;
    const std::string number = test::lines_of(rented.out).at(0);

    const CliRun other = cli({"--user", "other", "--password-stdin", "code", number}, "pw\n");
    EXPECT_EQ(other.status, 2) << other.err;
    EXPECT_NE(other.err.find("不在历史记录中"), std::string::npos) << other.err;
    EXPECT_EQ(as_demo({"code", number, "--project", "1002"}).status, 5);
    const auto records = cli_->history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sms_text, "");
    EXPECT_EQ(records[0].state, HistoryState::waiting);
}

// A password typed on the terminal is not echoed, and the terminal echoes again afterwards.
TEST_F(CliTest, APasswordTypedOnTheTerminalIsNotShown) {
    start();
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const auto echoes = [&] {
        termios t{};
        ::tcgetattr(master, &t);
        return (t.c_lflag & ECHO) != 0;
    };
    ASSERT_TRUE(echoes());
    const std::string executable = cli_->executable();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, fd);
        ::execl(executable.c_str(), executable.c_str(), "login", "--user", "demo", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Typed once the prompt has turned the echo off (or after 5 s, when it never does).
    for (int i = 0; i < 100 && echoes(); ++i) std::this_thread::sleep_for(50ms);
    const std::string typed = "demo123\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string shown;
    int status = -1;
    for (int i = 0; i < 200; ++i) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
        } else if (::waitpid(child, &status, WNOHANG) == child) {
            break;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("demo123"), std::string::npos) << shown;
    EXPECT_NE(shown.find("已登录 demo"), std::string::npos) << shown;
    EXPECT_TRUE(echoes()) << "the terminal as it was";
    EXPECT_EQ(stored("demo"), "demo123");
    ::close(master);
    ::close(terminal);
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    // The event loops in this process need an application object, and this one lives until all
    // tests have run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
