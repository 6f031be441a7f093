#include "ui/login_window.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "account/credential_scrambler.h"
#include "account/password_store.h"
#include "http/endpoints.h"
#include "platform/keychain_store.h"
#include "session/session_state.h"
#include "support/fake_password_store.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/web_page.h"
#include "ui/worker_pool.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

class LoginWindowTest : public test::WindowTest {
protected:
    static void SetUpTestSuite() { sim_ = new test::SimProcess(); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(sim_->running());
        use_service(sim_->base_url());
    }
    void TearDown() override {
        delete window_.data();
        WindowTest::TearDown();
    }

    static void use_service(const std::string& base) { set_base_addresses(base, base); }

    LoginWindow* open(PasswordStore* store) {
        window_ = new LoginWindow(
            session_, workers_, store, [this](const QString& user) { logged_in_.append(user); }, settings());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.data(), name);
    }
    void type_login(const QString& user, const QString& password) {
        find<QLineEdit>("编辑框1")->clear();
        find<QLineEdit>("编辑框2")->clear();
        QTest::keyClicks(find<QLineEdit>("编辑框1"), user);
        QTest::keyClicks(find<QLineEdit>("编辑框2"), password);
    }
    std::string account(const std::string& key) const {
        return SettingsFile(settings_path_).read_value(settings_keys::account_section(), key);
    }

    static test::SimProcess* sim_;
    test::FakePasswordStore store_;
    QPointer<LoginWindow> window_;
    QStringList logged_in_;
};

test::SimProcess* LoginWindowTest::sim_ = nullptr;

TEST_F(LoginWindowTest, ControlsSitAtTheirPlacesAndTheLinksOpenTheSite) {
    open(&store_);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("登陆"));
    const QString site = QStringLiteral("点击进入Quorvel平台") + QString::fromStdString(sim_->base_url());
    struct Row {
        const char* name;
        QRect place;
        QString text;
    };
    const Row rows[] = {
        {"标签1", {40, 16, 56, 24}, QStringLiteral("用户名:")},
        {"编辑框1", {104, 16, 136, 24}, ""},
        {"标签2", {40, 56, 56, 24}, QStringLiteral("密  码:")},
        {"编辑框2", {104, 56, 136, 24}, ""},
        {"按钮1", {40, 88, 72, 24}, QStringLiteral("注册")},
        {"按钮2", {168, 88, 72, 24}, QStringLiteral("登陆")},
        // The address does not fit: what fits, visibly elided; the whole text in the tooltip.
        {"标签3", {56, 117, 184, 16}, find<QLabel>("标签3")->fontMetrics().elidedText(site, Qt::ElideRight, 184)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* w = find<QWidget>(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), window_.data());
        EXPECT_EQ(w->geometry(), r.place);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
        EXPECT_EQ(text, r.text);
        EXPECT_TRUE(window_->rect().contains(w->geometry()));
    }
    EXPECT_TRUE(find<QLabel>("标签3")->text().endsWith(QChar(0x2026))) << "elided, never cut mid-word";
    EXPECT_EQ(find<QLabel>("标签3")->toolTip(), site);
    auto* password = find<QLineEdit>("编辑框2");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');

    QTest::mouseClick(find<QPushButton>("按钮1"), Qt::LeftButton);
    QTest::mouseClick(find<QLabel>("标签3"), Qt::RightButton);
    QTest::mousePress(find<QLabel>("标签3"), Qt::LeftButton);
    EXPECT_EQ(take_opened_urls(), (QStringList{QString::fromStdString(sim_->base_url() + "/zhuce2.html"),
                                               from_gbk(endpoints::site_url())}));
    EXPECT_TRUE(from_gbk(endpoints::site_url()).startsWith(QString::fromStdString(sim_->base_url())));
}

TEST_F(LoginWindowTest, PrefillsTheUserFromTheFileAndThePasswordFromTheStore) {
    const std::string section = settings_keys::account_section();
    SettingsFile file(settings_path_);
    file.write_value(section, "用户名"_gbk, CredentialScrambler::scramble("张三"_gbk));
    store_.kept["张三"_gbk] = "s3cret";
    open(&store_);
    EXPECT_EQ(find<QLineEdit>("编辑框1")->text(), QStringLiteral("张三"));
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "s3cret");
    delete window_.data();

    // An older file's password fills the box when the store has none.
    file.write_value(section, "密码"_gbk, CredentialScrambler::scramble("old-pw"));
    store_.kept.clear();
    open(&store_);
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "old-pw");
    delete window_.data();

    // A store that answers after the user has started typing leaves the typed text alone.
    store_.kept["张三"_gbk] = "s3cret";
    store_.defer = true;
    open(&store_);
    auto* password = find<QLineEdit>("编辑框2");
    password->clear();
    QTest::keyClicks(password, "typed");
    ASSERT_EQ(store_.deferred.size(), 1u);
    store_.deferred.front()();
    EXPECT_EQ(password->text(), "typed");
}

TEST_F(LoginWindowTest, SuccessStoresTheLoginAndClosesTheWindow) {
    open(&store_);
    type_login("demo", "demo123");
    auto* button = find<QPushButton>("按钮2");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("登陆中"));
    EXPECT_FALSE(button->isEnabled());

    ASSERT_TRUE(wait_until([&] { return !window_; })) << "the window is destroyed after success";
    EXPECT_EQ(logged_in_, QStringList{"demo"});
    EXPECT_EQ(session_.token().size(), 32u);
    EXPECT_EQ(session_.user_name(), "demo");
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    EXPECT_EQ(CredentialScrambler::unscramble(account("用户名"_gbk)), "demo");
    EXPECT_EQ(account("用户名"_gbk).size(), 64u);
    EXPECT_EQ(account("密码"_gbk), "");
    EXPECT_EQ(store_.kept["demo"], "demo123");

    // Reopened, the window shows the same login again.
    open(&store_);
    EXPECT_EQ(find<QLineEdit>("编辑框1")->text(), "demo");
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "demo123");
}

TEST_F(LoginWindowTest, RefusalOrUnreachableServiceShowsTheAnswerAndKeepsTheWindow) {
    std::string down_base;
    {
        test::SimProcess gone;
        down_base = gone.base_url();
    }
    struct Case {
        const char* name;
        std::string base;
        QString password;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", sim_->base_url(), "wrong", QStringLiteral("用户名或密码错误")},
        // A failed exchange is said plainly, never an empty box.
        {"service down", down_base, "demo123", QStringLiteral("无法连接服务器，请检查网络后重试")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_service(c.base);
        open(&store_);
        type_login("demo", c.password);
        auto* button = find<QPushButton>("按钮2");
        QTest::mouseClick(button, Qt::LeftButton);
        QStringList shown;
        ASSERT_TRUE(wait_until([&] {
            shown += message_box::take_shown();
            return !shown.isEmpty();
        }));
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_EQ(button->text(), QStringLiteral("登陆"));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), c.password);
        EXPECT_TRUE(logged_in_.isEmpty());
        EXPECT_EQ(session_.token(), "");
        EXPECT_FALSE(fs::exists(settings_path_));
        EXPECT_TRUE(store_.kept.empty());
        delete window_.data();
    }
}

// Prints the longest pause of the window thread's event loop while a login waits 2 s for its
// answer; the figure is reported, not asserted.
TEST_F(LoginWindowTest, WindowKeepsRespondingWhileASlowLoginRuns) {
    test::SimProcess slow({"--delay-ms", "2000"});
    ASSERT_TRUE(slow.running());
    use_service(slow.base_url());
    open(&store_);
    type_login("demo", "demo123");
    auto* button = find<QPushButton>("按钮2");

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    int wrong_state = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
        if (window_ && logged_in_.isEmpty() && (button->isEnabled() || button->text() != QStringLiteral("登陆中")))
            ++wrong_state;
    });
    // A plain event loop, as the program runs one (QTest::qWait sleeps between its rounds).
    QEventLoop loop;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        if (!logged_in_.isEmpty()) loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    QTest::mouseClick(button, Qt::LeftButton);
    loop.exec();
    probe.stop();
    ASSERT_FALSE(logged_in_.isEmpty());
    const qint64 total = clock.elapsed();

    EXPECT_GT(ticks, 100) << "the event loop ran while the login waited";
    EXPECT_EQ(wrong_state, 0) << "按钮2 stays disabled as 登陆中 until the answer is handled";
    std::printf(
        "[ figure   ] login with a 2000 ms answer delay: %lld ms in all, %d event-loop ticks, "
        "longest event-loop stall %lld ms\n",
        static_cast<long long>(total), ticks, static_cast<long long>(longest));
    RecordProperty("longest_stall_ms", static_cast<int>(longest));
}

TEST_F(LoginWindowTest, DesktopCredentialStoreThatIsMissingNeverBlocksTheLogin) {
    KeychainStore store(QStringLiteral("quorvel-test"), 1000);
    int answers = 0;
    std::string answer = "unset";
    store.load("nobody-" + std::to_string(::getpid()), [&](std::string p) {
        ++answers;
        answer = std::move(p);
    });
    ASSERT_TRUE(wait_until([&] { return answers > 0; }, 6000));
    EXPECT_EQ(answer, "");
    QTest::qWait(1200);  // past the time-out: no second answer
    EXPECT_EQ(answers, 1);

    // Only where no session bus exists is it certain that nothing is written to a real store.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a desktop session bus exists";
    open(&store);
    type_login("demo", "demo123");
    QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !window_; }));
    EXPECT_EQ(logged_in_, QStringList{"demo"});
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// The fixture's worker pool stands for the application's: its stop is the shutdown.
TEST_F(LoginWindowTest, ShutdownEndsALoginInFlightPromptly) {
    test::SimProcess slow({"--log-arrivals", "--delay-ms", "5000"});
    ASSERT_TRUE(slow.running());
    use_service(slow.base_url());
    open(&store_);
    type_login("demo", "demo123");
    QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.arrivals("/api.html") > 0; }, 10000))
        << "the login request is in flight";
    QElapsedTimer clock;
    clock.start();
    workers_.stop();
    EXPECT_LT(clock.elapsed(), 3000) << "the stop reached the exchange, far from the 5-s answer";
    // Had the stop not reached the exchange, the token would have come and the worker would
    // have written the user name into the file.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(settings_path_));
    EXPECT_TRUE(logged_in_.isEmpty());
    EXPECT_EQ(session_.token(), "");
}

TEST_F(LoginWindowTest, EnterInThePasswordBoxLogsIn) {
    open(&store_);
    type_login("demo", "demo123");
    QTest::keyClick(find<QLineEdit>("编辑框2"), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !window_; }));
    EXPECT_EQ(logged_in_, QStringList{"demo"});
}

}  // namespace
}  // namespace quorvel
