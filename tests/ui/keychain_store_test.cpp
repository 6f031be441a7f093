// The password store against a real one: GNOME Keyring's Secret Service on a private session
// bus, made and unlocked by tests/support/with_keyring.sh, which CTest runs this program under.
// What the client keeps there is read back with secret-tool, an independent reader.
#include "platform/keychain_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "account/credential_scrambler.h"
#include "http/base_addresses.h"
#include "settings/settings_keys.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/gbk_qstring.h"
#include "ui/login_window.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

// What secret-tool finds for the store's entry of `user`: the number of items and the
// secret of the first (QtKeychain keeps binary data base64-encoded, and says so in "type").
struct Kept {
    int items = 0;
    std::string secret;
};

Kept kept_in_keyring(const QString& service, const std::string& user) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"), QStringLiteral("user"),
                from_gbk(user), QStringLiteral("server"), service});
    if (!tool.waitForFinished(10000)) return {-1, {}};
    Kept kept;
    QByteArray type;
    QByteArray secret;
    // secret-tool prints the items on stdout and their attributes on stderr.
    const QByteArray all = tool.readAllStandardOutput() + "\n" + tool.readAllStandardError();
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith('[')) ++kept.items;
        if (line.startsWith("secret = ") && secret.isEmpty()) secret = line.mid(9);
        if (line.startsWith("attribute.type = ") && type.isEmpty()) type = line.mid(17);
    }
    kept.secret = (type == "base64" ? QByteArray::fromBase64(secret) : secret).toStdString();
    return kept;
}

// The answer of one load, waited for on the event loop; "<none>" when none came.
std::string load_now(KeychainStore& store, const std::string& user) {
    auto answer = std::make_shared<std::string>("<none>");
    store.load(user, [answer](std::string password) { *answer = std::move(password); });
    if (!QTest::qWaitFor([&] { return *answer != "<none>"; }, 15000)) return "<none>";
    return *answer;
}

class KeychainTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const char* pid = std::getenv("QUORVEL_TEST_KEYRING_PID");
        ASSERT_TRUE(pid && *pid) << "run under tests/support/with_keyring.sh";
        keyring_pid_ = std::atoi(pid);
        service_ = QStringLiteral("quorvel-test-") +
                   QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        delete window_.data();
        if (keyring_pid_ > 0) ::kill(keyring_pid_, SIGCONT);
        WindowTest::TearDown();
    }

    LoginWindow* open(PasswordStore* store) {
        window_ = new LoginWindow(
            session_, workers_, store, [this](const QString& user) { logged_in_.append(user); }, settings());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    QLineEdit* user_box() const { return test::find_control<QLineEdit>(window_.data(), "编辑框1"); }
    QLineEdit* password_box() const { return test::find_control<QLineEdit>(window_.data(), "编辑框2"); }
    // Types into the boxes as a person would and presses 登陆; true when the window closed
    // on a successful login.
    bool log_in(const QString& user, const QString& password) {
        user_box()->clear();
        password_box()->clear();
        QTest::keyClicks(user_box(), user);
        QTest::keyClicks(password_box(), password);
        QTest::mouseClick(test::find_control<QPushButton>(window_.data(), "按钮2"), Qt::LeftButton);
        const bool ended = QTest::qWaitFor([&] { return !window_ || !message_box::take_shown().isEmpty(); }, 15000);
        return ended && !window_;
    }

    int keyring_pid_ = 0;
    QString service_;
    QPointer<LoginWindow> window_;
    QStringList logged_in_;
};

TEST_F(KeychainTest, KeepsReplacesAndRemovesAPassword) {
    const std::string user = "张三"_gbk;
    const std::string first = "pass&word=1 "_gbk + "密码"_gbk;
    {
        KeychainStore store(service_);
        EXPECT_EQ(load_now(store, user), "");
        store.save(user, first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, user).secret == first; }, 10000));
    }
    // The next start of the client reads it back, byte for byte.
    KeychainStore next_start(service_);
    EXPECT_EQ(load_now(next_start, user), first);

    // A new password replaces the old one: one entry, the new secret; the store says it kept it.
    std::optional<bool> kept;
    next_start.save(user, "second", [&](bool k) { kept = k; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 10000));
    EXPECT_TRUE(*kept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, user).secret == "second"; }, 10000));
    EXPECT_EQ(kept_in_keyring(service_, user).items, 1);
    EXPECT_EQ(load_now(next_start, user), "second");
    // Other users' entries are their own.
    EXPECT_EQ(load_now(next_start, "someone-else"), "");

    // An empty password removes the entry instead of keeping an empty secret.
    next_start.save(user, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, user).items == 0; }, 10000));
    EXPECT_EQ(load_now(next_start, user), "");
}

TEST_F(KeychainTest, ASuccessfulLoginKeepsThePasswordInTheStoreAndTheNextStartFillsItIn) {
    test::SimProcess sim({"--account", "alice:old-pass"});
    ASSERT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    KeychainStore store(service_);

    // A refused login keeps nothing.
    open(&store);
    EXPECT_FALSE(log_in(QStringLiteral("alice"), QStringLiteral("wrong-pass")));
    ASSERT_TRUE(log_in(QStringLiteral("alice"), QStringLiteral("old-pass")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, "alice").secret == "old-pass"; }, 10000));
    EXPECT_EQ(kept_in_keyring(service_, "alice").items, 1);

    // The settings file keeps the user name and never the password.
    const SettingsFile file = settings();
    EXPECT_EQ(file.read_value(settings_keys::account_section(), "密码"_gbk), "");
    EXPECT_FALSE(file.read_value(settings_keys::account_section(), "用户名"_gbk).empty());
    EXPECT_EQ(test::read_file(settings_path_).find("old-pass"), std::string::npos);

    // The next start: a new store object, a new window.
    KeychainStore next_start(service_);
    open(&next_start);
    EXPECT_EQ(user_box()->text(), QStringLiteral("alice"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return password_box()->text() == QStringLiteral("old-pass"); }, 10000));

    // The password was changed at the service: the person types the new one over the filled-in
    // one, and it replaces the old one in the store.
    test::SimProcess changed({"--account", "alice:new-pass"});
    ASSERT_TRUE(changed.running());
    set_base_addresses(changed.base_url(), changed.base_url());
    EXPECT_FALSE(log_in(QStringLiteral("alice"), QStringLiteral("old-pass")));
    ASSERT_TRUE(log_in(QStringLiteral("alice"), QStringLiteral("new-pass")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, "alice").secret == "new-pass"; }, 10000));
    EXPECT_EQ(kept_in_keyring(service_, "alice").items, 1);
    EXPECT_EQ(test::read_file(settings_path_).find("pass"), std::string::npos);

    KeychainStore third_start(service_);
    open(&third_start);
    EXPECT_TRUE(QTest::qWaitFor([&] { return password_box()->text() == QStringLiteral("new-pass"); }, 10000));
    EXPECT_EQ(logged_in_, (QStringList{QStringLiteral("alice"), QStringLiteral("alice")}));
}

// The store's daemon is stopped: it holds the bus name but answers nothing.
TEST_F(KeychainTest, AStoreThatDoesNotAnswerCountsAsEmptyAfterTheBound) {
    {
        KeychainStore store(service_);
        store.save("bob", "bobs-pass");
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept_in_keyring(service_, "bob").secret == "bobs-pass"; }, 10000));
    }
    SettingsFile(settings_path_)
        .write_value(settings_keys::account_section(), "用户名"_gbk, CredentialScrambler::scramble("bob"));
    ASSERT_EQ(::kill(keyring_pid_, SIGSTOP), 0);

    constexpr int kBoundMs = 400;
    KeychainStore silent(service_, kBoundMs);
    int answers = 0;
    std::string answer = "<none>";
    QElapsedTimer clock;
    clock.start();
    silent.load("bob", [&](std::string password) {
        ++answers;
        answer = std::move(password);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
    EXPECT_GE(clock.elapsed(), kBoundMs - 50) << "answered before the bound: the store did answer";
    EXPECT_EQ(answer, "");

    // The login window opens at once and its password box stays empty; the person can type.
    open(&silent);
    EXPECT_EQ(user_box()->text(), QStringLiteral("bob"));
    QTest::qWait(2 * kBoundMs);
    EXPECT_EQ(password_box()->text(), QString());

    // The store wakes up: the late answers are dropped, not filled in after the fact.
    ASSERT_EQ(::kill(keyring_pid_, SIGCONT), 0);
    KeychainStore awake(service_);
    EXPECT_EQ(load_now(awake, "bob"), "bobs-pass");  // answered after every earlier job
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(password_box()->text(), QString());
}

}  // namespace
}  // namespace quorvel
