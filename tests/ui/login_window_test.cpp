#include "ui/login_window.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "account/credential_scrambler.h"
#include "account/password_store.h"
#include "app/application.h"
#include "client/proxy_setup.h"
#include "http/endpoints.h"
#include "platform/keychain_store.h"
#include "session/session_state.h"
#include "support/fake_password_store.h"
#include "support/proxy_process.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/extended_settings_window.h"
#include "ui/gbk_qstring.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/web_page.h"
#include "ui/worker_pool.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Polls the condition while letting Qt events run. The condition is tested before the clock, so
// one that already holds returns at once without processing events, and one that turns true during
// the last wait still counts. It may have side effects: after it returns true it is not called
// again, which lets callers drain message boxes inside it.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// Window ownership is loose here: the window may delete itself after a login, or a test may delete
// it to open another. The QPointer turns null in both cases, so the delete in TearDown does
// nothing the second time.
class LoginWindowTest : public test::WindowTest {
protected:
    // One service process serves the whole suite, so anything a test changes in it would be seen
    // by the next. Tests that need a delay start a process of their own.
    static void SetUpTestSuite() { sim_ = new test::SimProcess(); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no login is tried
        // against a service that did not start.
        ASSERT_TRUE(sim_->running());
        use_service(sim_->base_url());
    }
    // The window goes before the base fixture is torn down, since it was built on the session, the
    // workers and the settings.
    void TearDown() override {
        delete window_.data();
        WindowTest::TearDown();
    }

    static void use_service(const std::string& base) { set_base_addresses(base, base); }

    // Overwrites the pointer without deleting an earlier window, so a test that reopens must first
    // delete the old one or wait until it is gone. The exposure check is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value.
    LoginWindow* open(PasswordStore* store) {
        window_ = new LoginWindow(
            session_, workers_, store, [this](const QString& user) { logged_in_.append(user); }, settings());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    // Searches whatever window is current. A control pointer obtained from it dangles once that
    // window is destroyed, including after a successful login.
    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.data(), name);
    }
    // Clears both boxes first because the window may have prefilled them, and key clicks would add
    // to that text.
    void type_login(const QString& user, const QString& password) {
        find<QLineEdit>("编辑框1")->clear();
        find<QLineEdit>("编辑框2")->clear();
        QTest::keyClicks(find<QLineEdit>("编辑框1"), user);
        QTest::keyClicks(find<QLineEdit>("编辑框2"), password);
    }
    // Opens the settings file anew for each read, so it sees what a worker has just written. The
    // value comes back as stored; a scrambled user name still has to be unscrambled.
    std::string account(const std::string& key) const {
        return SettingsFile(settings_path_).read_value(settings_keys::account_section(), key);
    }

    static test::SimProcess* sim_;
    test::FakePasswordStore store_;
    QPointer<LoginWindow> window_;
    // Filled by the window's success callback, so it stays empty as long as no login has
    // succeeded.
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
        {"标签1", {40, 16, 56, 24}, QStringLiteral("用户名:")}, {"编辑框1", {104, 16, 136, 24}, ""},
        {"标签2", {40, 56, 56, 24}, QStringLiteral("密  码:")}, {"编辑框2", {104, 56, 136, 24}, ""},
        {"按钮1", {40, 88, 72, 24}, QStringLiteral("注册")},    {"按钮2", {168, 88, 72, 24}, QStringLiteral("登陆")},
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
    // The address does not fit on the link's line: it takes a line of its own, whole, and the
    // window grows by that line.
    auto* link = find<QLabel>("标签3");
    const int line = link->fontMetrics().lineSpacing();
    EXPECT_EQ(link->text(),
              QStringLiteral("点击进入Quorvel平台") + QLatin1Char('\n') + QString::fromStdString(sim_->base_url()));
    EXPECT_EQ(link->pos(), QPoint(56, 117));
    EXPECT_EQ(link->height(), 16 + line);
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(QString::fromStdString(sim_->base_url())));
    EXPECT_TRUE(window_->rect().contains(link->geometry()));
    EXPECT_EQ(window_->size(), QSize(297, 133 + line));
    EXPECT_EQ(link->toolTip(), site);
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
    delete window_.data();

    // Nor does it go with another user name typed meanwhile.
    store_.deferred.clear();
    file.write_value(section, "密码"_gbk, "");
    open(&store_);
    find<QLineEdit>("编辑框1")->setText(QStringLiteral("李四"));
    ASSERT_EQ(store_.deferred.size(), 1u);
    store_.deferred.front()();
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "") << "张三's password never goes with 李四";
}

TEST_F(LoginWindowTest, SuccessStoresTheLoginAndClosesTheWindow) {
    open(&store_);
    type_login("demo", "demo123");
    auto* button = find<QPushButton>("按钮2");
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked before any event is processed: the click itself must relabel and disable the button,
    // which leaves no moment for a second login to start.
    EXPECT_EQ(button->text(), QStringLiteral("登陆中"));
    EXPECT_FALSE(button->isEnabled());

    ASSERT_TRUE(wait_until([&] { return !window_; })) << "the window is destroyed after success";
    EXPECT_EQ(logged_in_, QStringList{"demo"});
    EXPECT_EQ(session_.token().size(), 32u);
    EXPECT_EQ(session_.user_name(), "demo");
    EXPECT_TRUE(message_box::take_shown().isEmpty());
    EXPECT_EQ(CredentialScrambler::unscramble(account("用户名"_gbk)), "demo");
    EXPECT_EQ(account("用户名"_gbk).size(), 64u);
    // The password goes to the store and not to the file, whose entry stays empty.
    EXPECT_EQ(account("密码"_gbk), "");
    EXPECT_EQ(store_.kept["demo"], "demo123");

    // Reopened, the window shows the same login again.
    open(&store_);
    EXPECT_EQ(find<QLineEdit>("编辑框1")->text(), "demo");
    EXPECT_EQ(find<QLineEdit>("编辑框2")->text(), "demo123");
}

TEST_F(LoginWindowTest, RefusalOrUnreachableServiceShowsTheAnswerAndKeepsTheWindow) {
    // Starts a service only to learn its address; leaving the block destroys it, so connections to
    // that address then fail.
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
        // Taking the shown messages also empties the list, so each round's take is added to what
        // was collected. The exact comparison afterwards also catches a second message.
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
        // A failed login leaves no trace: the file is not even created, and the store stays empty.
        EXPECT_FALSE(fs::exists(settings_path_));
        EXPECT_TRUE(store_.kept.empty());
        // Also drops the boxes' contents, so the next case starts with a new window.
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
    // Each tick measures the gap since the one before. Ticks at 3, 4 and 19 ms give gaps of 3, 1
    // and 15, so the longest stall is 15 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
        // The window pointer is tested first because the button dies with the window; reading it
        // after a successful login would touch freed memory.
        if (window_ && logged_in_.isEmpty() && (button->isEnabled() || button->text() != QStringLiteral("登陆中")))
            ++wrong_state;
    });
    // A plain event loop, as the program runs one (QTest::qWait sleeps between its rounds).
    QEventLoop loop;
    // Connected second, so it runs after the measuring slot on the same tick, and the tick that
    // ends the loop is still counted.
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        if (!logged_in_.isEmpty()) loop.quit();
    });
    // Ends the loop if the login never finishes; the assertion after it then fails instead of the
    // test hanging.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // The clock has to run before the probe starts, since the first tick already reads it.
    clock.start();
    probe.start();
    QTest::mouseClick(button, Qt::LeftButton);
    loop.exec();
    probe.stop();
    ASSERT_FALSE(logged_in_.isEmpty());
    const qint64 total = clock.elapsed();

    // A 1 ms timer over a 2000 ms wait could tick far more than 100 times, so this bound tolerates
    // a loaded machine but fails if the click blocked until the answer.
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
    // Starts as a non-empty word so that an empty answer can be told from no answer.
    std::string answer = "unset";
    // The process id makes it unlikely that a real desktop store holds a password under this name.
    store.load("nobody-" + std::to_string(::getpid()), [&](std::string p) {
        ++answers;
        answer = std::move(p);
    });
    ASSERT_TRUE(wait_until([&] { return answers > 0; }, 6000));
    EXPECT_EQ(answer, "");
    // The store was given 1000 ms, so waiting 1200 ms lets its timer expire; the count must still
    // be one.
    QTest::qWait(1200);  // past the time-out: no second answer
    EXPECT_EQ(answers, 1);
    // Asked, it says that it kept nothing.
    std::optional<bool> kept;
    store.save("nobody", "s3cret", [&](bool k) { kept = k; });
    ASSERT_TRUE(wait_until([&] { return kept.has_value(); }, 6000));
    EXPECT_FALSE(*kept);

    // Only where no session bus exists is it certain that nothing is written to a real store.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a desktop session bus exists";
    open(&store);
    type_login("demo", "demo123");
    QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !window_; }));
    EXPECT_EQ(logged_in_, QStringList{"demo"});
    // The login completes without a message even though the password could not be kept.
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
    // Stopping earlier might only discard a task that had not started; waiting for the arrival
    // ensures that the stop meets an exchange already under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.arrivals("/api.html") > 0; }, 10000))
        << "the login request is in flight";
    QElapsedTimer clock;
    clock.start();
    workers_.stop();
    // The limit of 3000 ms lies clearly under the 5000 ms delay, so a stop that merely waited for
    // the answer would fail.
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
    const std::size_t logins = sim_->settled_count("POST /api.html");
    QTest::keyClick(find<QLineEdit>("编辑框2"), Qt::Key_Return);
    QTest::keyClick(find<QLineEdit>("编辑框2"), Qt::Key_Return);  // again, while the login runs
    ASSERT_TRUE(wait_until([&] { return !window_; }));
    EXPECT_EQ(logged_in_, QStringList{"demo"});
    EXPECT_EQ(sim_->settled_count("POST /api.html"), logins + 1) << "one login, however often Enter is pressed";
}

// The focus starts where the person types next; a refused password is selected, to be typed
// over; Tab follows the screen.
TEST_F(LoginWindowTest, FocusFollowsWhatThePersonTypesNext) {
    // Only the name is remembered; the fake store has no password for it, so the password box is
    // what remains to be filled.
    SettingsFile(settings_path_)
        .write_value(settings_keys::account_section(), "用户名"_gbk, CredentialScrambler::scramble("demo"));
    open(&store_);
    EXPECT_EQ(window_->focusWidget(), find<QLineEdit>("编辑框2")) << "the name is remembered: the password next";
    EXPECT_EQ(test::tab_walk(find<QLineEdit>("编辑框1")),
              (QStringList{"编辑框1", "编辑框2", "按钮1", "按钮2", "proxy_button"}));

    type_login("demo", "wrong");
    // Moves the focus away from the password box, so finding it there afterwards proves that the
    // refusal moved it.
    find<QLineEdit>("编辑框1")->setFocus();
    QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !message_box::take_shown().isEmpty(); }));
    auto* password = find<QLineEdit>("编辑框2");
    EXPECT_EQ(window_->focusWidget(), password);
    EXPECT_EQ(password->selectedText(), QStringLiteral("wrong")) << "typing replaces it";
    delete window_.data();

    // Nothing remembered: the name first.
    fs::remove(settings_path_);
    open(&store_);
    EXPECT_NE(window_->focusWidget(), find<QLineEdit>("编辑框2"));
}

// A saved proxy that fails never locks the person out: its page is here, and a login that
// fails at the proxy offers it.
TEST_F(LoginWindowTest, TheProxyPageIsReachableAndOfferedWhenTheProxyFails) {
    open(&store_);
    QPushButton* proxy = window_->proxy_button;
    EXPECT_EQ(proxy->geometry(), QRect(248, 88, 44, 24)) << "beside the window's own controls";
    EXPECT_TRUE(window_->rect().contains(proxy->geometry()));
    EXPECT_LE(proxy->fontMetrics().horizontalAdvance(proxy->text()) + 8, proxy->width()) << "its text fits";
    QTest::mouseClick(proxy, Qt::LeftButton);
    ExtendedSettingsWindow* page = window_->proxy_page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->focusWidget(), page->proxy_none) << "at the proxy's part";
    page->close();
    QTRY_VERIFY(window_->proxy_page() == nullptr);

    ExtendedSettings dead;
    dead.proxy_mode = ProxyMode::manual;
    dead.proxy_host = "127.0.0.1";
    const test::ClosedPort closed;
    dead.proxy_port = closed.port();
    proxy_setup::apply(dead, "");
    const QString question =
        QStringLiteral("无法连接代理服务器 127.0.0.1:%1，请检查代理设置\n\n现在打开代理设置吗?").arg(dead.proxy_port);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        message_box::queue_answer(yes);
        type_login("demo", "demo123");
        QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
        QStringList shown;
        ASSERT_TRUE(wait_until([&] {
            shown += message_box::take_shown();
            return !shown.isEmpty();
        }));
        EXPECT_EQ(shown, QStringList{question});
        EXPECT_EQ(window_->proxy_page() != nullptr, yes);
        EXPECT_TRUE(find<QPushButton>("按钮2")->isEnabled());
    }
    delete window_.data();
    QCoreApplication::processEvents();
}

// Opened from 账号 beside the main window, the login window is a secondary one that Escape
// closes; the first one is the program, and stays.
TEST_F(LoginWindowTest, EscapeClosesTheLoginWindowOpenedFromTheMenuOnly) {
    // Here the application creates the windows, so the fixture's own window pointer stays null and
    // its find and typing helpers cannot be used.
    Application app(session_, &store_, settings(), [] {});
    app.open_login();
    LoginWindow* first = app.login_window();
    ASSERT_NE(first, nullptr);
    test::press_escape(first);
    QCoreApplication::processEvents();
    // Compared before the pointer is used, because a closed window could already have been
    // destroyed by the events just processed.
    ASSERT_EQ(app.login_window(), first);
    EXPECT_TRUE(first->isVisible());

    test::find_control<QLineEdit>(first, "编辑框1")->setText(QStringLiteral("demo"));
    test::find_control<QLineEdit>(first, "编辑框2")->setText(QStringLiteral("demo123"));
    QTest::mouseClick(test::find_control<QPushButton>(first, "按钮2"), Qt::LeftButton);
    // Both conditions are needed: the main window must exist and the first login window must be
    // gone, or the next open would not show a new secondary window.
    ASSERT_TRUE(wait_until([&] { return app.main_window() != nullptr && app.login_window() == nullptr; }));

    app.open_login();
    LoginWindow* again = app.login_window();
    ASSERT_NE(again, nullptr);
    test::press_escape(again);
    QTRY_VERIFY(app.login_window() == nullptr);
    EXPECT_TRUE(app.main_window()->isVisible());
    app.stop_work();
}

// An expired login offers the login window with the user name of the session, whatever the
// window held; another name's password does not stay beside it.
TEST_F(LoginWindowTest, AnExpiredLoginOpensTheLoginWindowWithTheUserName) {
    Application app(session_, &store_, settings(), [] {});
    app.open_login();
    LoginWindow* first = app.login_window();
    ASSERT_NE(first, nullptr);
    first->编辑框1->setText(QStringLiteral("demo"));
    first->编辑框2->setText(QStringLiteral("demo123"));
    QTest::mouseClick(first->按钮2, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return app.main_window() != nullptr && app.login_window() == nullptr; }));

    // The signal is emitted directly in place of a real expiry. The window is looked up right
    // after it with no event loop in between, so the request has to be handled synchronously.
    emit app.main_window()->login_renewal_requested(QStringLiteral("demo"));
    LoginWindow* again = app.login_window();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->编辑框1->text(), QStringLiteral("demo"));
    // Puts another name and its password in the open window. The second request must change other
    // back to demo and empty the box, since the typed password belonged to other.
    again->编辑框1->setText(QStringLiteral("other"));
    again->编辑框2->setText(QStringLiteral("secret"));
    emit app.main_window()->login_renewal_requested(QStringLiteral("demo"));
    EXPECT_EQ(app.login_window(), again) << "the open one, not a second";
    EXPECT_EQ(again->编辑框1->text(), QStringLiteral("demo"));
    EXPECT_TRUE(again->编辑框2->text().isEmpty());
    app.stop_work();
}

}  // namespace
}  // namespace quorvel
