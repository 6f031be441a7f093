// The proxy chosen on the extended settings page reaches the exchanges: from the file and the
// password store when the client starts (the login included), and at once after 保存.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>

#include "app/application.h"
#include "client/proxy_setup.h"
#include "http/endpoints.h"
#include "http/proxy.h"
#include "support/fake_password_store.h"
#include "support/proxy_process.h"
#include "support/sim_process.h"
#include "support/tls_peer.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/extended_settings_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings_window.h"

namespace quorvel {
namespace {

class ProxyWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(sim_.running());
        set_base_addresses(sim_.base_url(), sim_.base_url());
    }
    void TearDown() override {
        // The client's work is stopped before the client is destroyed, and client and window are
        // gone before the configuration is reset. The reset keeps one test's proxy from carrying
        // over into the next.
        if (app_) app_->stop_work();
        app_.reset();
        window_.reset();
        set_proxy_config({});
        WindowTest::TearDown();
    }

    // A manual proxy (HTTP unless told) in the file, its password in the store.
    ExtendedSettings keep_proxy(int port, const std::string& user, const std::string& password,
                                ProxyType type = ProxyType::http) {
        // The default file is created first, so that the proxy fields are changed on top of a
        // complete set of settings.
        settings().create_default_file();
        ExtendedSettings s = load_extended_settings(settings());
        s.proxy_mode = ProxyMode::manual;
        s.proxy_type = type;
        s.proxy_host = "127.0.0.1";
        s.proxy_port = port;
        s.proxy_user = user;
        EXPECT_TRUE(save_extended_settings(settings(), s));
        // The key is computed from the settings, so this has to follow the assignments above. A
        // key made from other settings might not be the one the client asks for.
        store_.kept[ExtendedSettingsWindow::proxy_password_key(s)] = password;
        return s;
    }
    // The store's answers held back so far, given now.
    void store_answers() {
        // The answers are moved out and the list is emptied before the first one runs. An answer
        // that asks the store again then adds to the fresh list and does not disturb this loop.
        auto answers = std::move(store_.deferred);
        store_.deferred.clear();
        for (auto& answer : answers) answer();
    }
    std::string forwarded(const std::string& path) const { return "POST " + sim_.base_url() + path + " HTTP/1.1"; }
    // The person logs in as demo through LoginWindow, as the program opened it.
    void log_in() {
        // Returns straight after the click, while the login is still running; the caller waits for
        // its outcome. A failed ASSERT here leaves only this helper, not the test that called it.
        app_->open_login();
        LoginWindow* login = app_->login_window();
        ASSERT_NE(login, nullptr);
        test::find_control<QLineEdit>(login, "编辑框1")->setText(QStringLiteral("demo"));
        test::find_control<QLineEdit>(login, "编辑框2")->setText(QStringLiteral("demo123"));
        QTest::mouseClick(test::find_control<QPushButton>(login, "按钮2"), Qt::LeftButton);
    }
    // Requests for `path` the stand-in saw come with tinyproxy's Via header.
    std::size_t arrived_via_proxy(const std::string& path) {
        sim_.settled_log();
        return sim_.count_log("arrived " + path + " via 1.1 " + test::TinyProxy::kViaName);
    }

    test::SimProcess sim_{{"--log-arrivals"}};
    test::FakePasswordStore store_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(ProxyWindowTest, TheClientStartsWithTheFilesProxyAndThePasswordFromTheStore) {
    test::TinyProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.problem();
    keep_proxy(proxy.port(), "alice", "s3cret");
    // With answers deferred, the time between the client's start and the store's reply can be
    // examined; store_answers() ends it.
    store_.defer = true;

    app_ = std::make_unique<Application>(session_, &store_, settings(), [] {});
    // The constructor has already put the file's proxy in force, with an empty password. Without
    // that, a request made before the store answers would go out directly.
    ProxyConfig in_force = proxy_config();
    EXPECT_EQ(in_force.mode, ProxyConfig::Mode::manual) << "in force before the store answers";
    EXPECT_EQ(in_force.port, proxy.port());
    EXPECT_EQ(in_force.user, "alice");
    EXPECT_EQ(in_force.password, "");
    store_answers();
    EXPECT_EQ(proxy_config().password, "s3cret");

    // The login, and the catalogue load of the main window after it, go through the proxy.
    log_in();
    QTRY_VERIFY_WITH_TIMEOUT(app_->main_window() != nullptr, 10000);
    EXPECT_TRUE(proxy.wait_for_log(forwarded("/api.html"))) << proxy.log_text();
    EXPECT_TRUE(proxy.wait_for_log(forwarded("/tqxm.html"))) << proxy.log_text();
    // The proxy logs a request as it passes it on; the stand-in has seen it (and logged its
    // arrival) only once it has answered.
    EXPECT_TRUE(sim_.wait_for_log("POST /tqxm.html"));
    // One login in all, and the next check finds one that came through the proxy, so none went
    // around it.
    EXPECT_EQ(sim_.settled_count("POST /api.html username=demo"), 1u);
    EXPECT_EQ(arrived_via_proxy("/api.html"), 1u) << "the stand-in saw the login come through the proxy";
    EXPECT_EQ(arrived_via_proxy("/tqxm.html"), 1u);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// No password store keeps the SOCKS5 proxy's password: saving says so, and it holds for this
// run. The next start cannot log in through the proxy; the login offers its page, where the
// password typed again lets the login through.
TEST_F(ProxyWindowTest, APasswordNoStoreKeepsHoldsForThisRunAndTheNextStartIsNotLockedOut) {
    test::MicroSocks proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.problem();
    // This store is created as unavailable, so the page has nowhere lasting to put the password.
    test::FakePasswordStore no_store(false);
    settings().create_default_file();
    {
        // The block ends the settings window's life before the next start is played through below.
        SettingsWindow settings_window(nullptr, settings(), &no_store);
        QTest::mouseClick(settings_window.扩展按钮, Qt::LeftButton);
        ExtendedSettingsWindow* page = settings_window.extended_window();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
        // The entry is looked up by its text, so the test does not depend on the order of the
        // list.
        page->proxy_type->setCurrentIndex(page->proxy_type->findText(QStringLiteral("SOCKS5")));
        page->proxy_host->setText(QStringLiteral("127.0.0.1"));
        page->proxy_port->setText(QString::number(proxy.port()));
        page->proxy_user->setText(QStringLiteral("alice"));
        // Checked only after the manual mode, the type and the user name are set, as a person
        // would reach the box.
        ASSERT_TRUE(page->proxy_password->isEnabled());
        page->proxy_password->setText(QStringLiteral("s3cret"));
        QTest::mouseClick(page->save_button, Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(),
                  QStringList{QStringLiteral("保存成功\n没有可用的密码存储,代理密码只在本次运行中有效")});
        EXPECT_EQ(proxy_config().password, "s3cret") << "in force for this run";
        page->close();
        // The page disappears through the event loop, hence the wait. Only when it is gone does
        // the next click build a new page, whose password must come from what the run remembers
        // and not from the old box.
        QTRY_VERIFY(settings_window.extended_window() == nullptr);
        QTest::mouseClick(settings_window.扩展按钮, Qt::LeftButton);
        ASSERT_NE(settings_window.extended_window(), nullptr);
        EXPECT_EQ(settings_window.extended_window()->proxy_password->text(), QStringLiteral("s3cret"))
            << "shown again in this run";
    }
    EXPECT_EQ(test::read_file(settings_path_).find("s3cret"), std::string::npos);

    // The next start: nothing kept the password.
    proxy_setup::forget_run_passwords();
    // Together with the forgotten passwords this clears what the run kept in memory, so the new
    // Application has only the settings file to go by, like a fresh process.
    set_proxy_config({});
    app_ = std::make_unique<Application>(session_, &no_store, settings(), [] {});
    EXPECT_EQ(proxy_config().password, "");
    app_->open_login();
    LoginWindow* login = app_->login_window();
    ASSERT_NE(login, nullptr);
    test::find_control<QLineEdit>(login, "编辑框1")->setText(QStringLiteral("demo"));
    test::find_control<QLineEdit>(login, "编辑框2")->setText(QStringLiteral("demo123"));
    // The answer must be queued before the click, because the question comes up while the login is
    // being handled. True stands for Yes, which opens the proxy page.
    message_box::queue_answer(true);
    QTest::mouseClick(login->按钮2, Qt::LeftButton);
    QStringList shown;
    // take_shown() also empties the list of messages, so each poll adds what it took to shown;
    // otherwise a message could be lost between the condition and the checks below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown += message_box::take_shown();
            return !shown.isEmpty();
        },
        10000));
    ASSERT_EQ(shown.size(), 1);
    // Only the start and the end of the message are compared: the proxy's address and the
    // question. The reason between them is left open.
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("代理服务器 127.0.0.1:%1").arg(proxy.port())))
        << shown.first().toStdString();
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("现在打开代理设置吗?")));

    ExtendedSettingsWindow* page = login->proxy_page();
    ASSERT_NE(page, nullptr) << "Yes opened the proxy page from the login window";
    // The file did keep everything but the password, so the page opens on the manual proxy and
    // only the password has to be typed.
    EXPECT_TRUE(page->proxy_manual->isChecked());
    page->proxy_password->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(page->save_button, Qt::LeftButton);
    // The message about the save is dropped here, so that the last check speaks of the second
    // login alone.
    message_box::take_shown();
    QTest::mouseClick(login->按钮2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(app_->main_window() != nullptr, 10000);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(ProxyWindowTest, AnHttpsProxyWhoseCertificateCannotBeVerifiedGetsNothing) {
    // This peer answers with TLS but has a certificate the client cannot verify. It counts the
    // handshakes begun and keeps any data that arrives after one.
    test::TlsPeer proxy;
    ASSERT_TRUE(proxy.running());
    keep_proxy(proxy.port(), "alice", "s3cret", ProxyType::https);
    app_ = std::make_unique<Application>(session_, &store_, settings(), [] {});

    log_in();
    // The login ends: refused (登陆 comes back), or let through.
    QTRY_VERIFY_WITH_TIMEOUT(!app_->login_window() || app_->login_window()->按钮2->isEnabled(), 10000);
    EXPECT_EQ(app_->main_window(), nullptr);
    // Told, with the proxy page offered (no answer queued: the page stays closed).
    const QStringList shown = message_box::take_shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(
        QStringLiteral("无法连接代理服务器 %1，请检查代理设置\n").arg(proxy.address().c_str())))
        << shown.first().toStdString();
    // Without this, the empty received() below would also hold for a client that never tried the
    // proxy. At least one is asked for, since the client may try more than once.
    EXPECT_GE(proxy.hellos(), 1) << "the client went to the proxy";
    EXPECT_EQ(proxy.received(), "") << "nothing of the login passed through it";
    // Nor did the client fall back to a direct connection when the proxy failed.
    EXPECT_EQ(sim_.settled_count("/api.html"), 0u);
}

TEST_F(ProxyWindowTest, APasswordThatComesLateNeverUndoesANewerChoice) {
    // Nothing listens on this port and nothing needs to: the test watches only the configuration
    // and makes no request.
    keep_proxy(test::unused_port(), "alice", "old");
    store_.defer = true;
    app_ = std::make_unique<Application>(session_, &store_, settings(), [] {});
    ExtendedSettings direct;
    proxy_setup::apply(direct, "");  // the page saved "no proxy" meanwhile
    // The answer to the question asked at the start arrives now, after the newer choice. Comparing
    // with a whole default ProxyConfig shows that neither the old password nor the old host came
    // back.
    store_answers();
    EXPECT_EQ(proxy_config(), ProxyConfig{});
}

// A proxy kept in the file but not in use: the start asks the store nothing for it (a locked
// keyring would ask the person to unlock it for a password nobody needs).
TEST_F(ProxyWindowTest, AProxyNotInUseAsksTheStoreForNoPassword) {
    for (const ProxyMode mode : {ProxyMode::none, ProxyMode::system}) {
        ExtendedSettings s = keep_proxy(test::unused_port(), "alice", "s3cret");
        s.proxy_mode = mode;
        ASSERT_TRUE(save_extended_settings(settings(), s));
        store_.asked.clear();
        app_ = std::make_unique<Application>(session_, &store_, settings(), [] {});
        const std::string key = ExtendedSettingsWindow::proxy_password_key(s);
        EXPECT_EQ(std::count(store_.asked.begin(), store_.asked.end(), key), 0) << static_cast<int>(mode);
        EXPECT_EQ(proxy_config().password, "");
        app_->stop_work();
        app_.reset();
    }
}

TEST_F(ProxyWindowTest, SavingThePageChangesTheProxyOfTheNextRefresh) {
    test::TinyProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.problem();
    // This login goes out directly, before any proxy is set, so it does not appear in the proxy's
    // log.
    const std::string token = endpoints::login("demo", "demo123").text;
    ASSERT_EQ(token.size(), 32u);
    session_.set_login(token, "demo");
    window_ = std::make_unique<MainWindow>(session_, workers_, settings(), &store_);
    {
        // The spy is in place before the event loop runs, so the signal of the first load cannot
        // be missed. That load is direct and is the first of the three counted at the end.
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(10000));
    }
    // 设置, then 扩展设置..., as a person goes there.
    QTest::mousePress(test::find_control<QWidget>(window_.get(), "标签2"), Qt::LeftButton);
    SettingsWindow* settings_window = window_->settings_window();
    ASSERT_NE(settings_window, nullptr);
    QTest::mouseClick(settings_window->扩展按钮, Qt::LeftButton);
    ExtendedSettingsWindow* page = settings_window->extended_window();
    ASSERT_NE(page, nullptr);

    // The page stays open after a save, so the same page pointer serves for all four saves or
    // changes that follow.
    auto save = [&] {
        QTest::mouseClick(page->save_button, Qt::LeftButton);
        EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("保存成功")});
    };
    // Each call has a spy of its own and so waits for its own refresh. The signal also comes when
    // a refresh fails, which is why the wait is expected to succeed even with a wrong password or
    // a stopped proxy.
    auto refresh = [&] {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        QTest::mouseClick(test::find_control<QPushButton>(window_.get(), "按钮4"), Qt::LeftButton);
        EXPECT_TRUE(loaded.wait(10000));
        return message_box::take_shown();
    };
    const QString name = QString::fromStdString(proxy.address());

    QTest::mouseClick(page->proxy_manual, Qt::LeftButton);
    page->proxy_host->setText(QStringLiteral("127.0.0.1"));
    page->proxy_port->setText(QString::number(proxy.port()));
    page->proxy_user->setText(QStringLiteral("alice"));
    page->proxy_password->setText(QStringLiteral("s3cret"));
    save();
    EXPECT_EQ(refresh(), QStringList{QStringLiteral("刷新成功")});
    EXPECT_TRUE(proxy.wait_for_log(forwarded("/tqxm.html"))) << proxy.log_text();

    // The proxy itself turns this one down, so the request shows in its log but never reaches the
    // service.
    page->proxy_password->setText(QStringLiteral("wrong"));
    save();
    EXPECT_EQ(refresh(),
              QStringList{QStringLiteral("刷新失败: 代理服务器 %1 拒绝了用户名或密码，请检查代理设置").arg(name)});

    // Nothing is saved here: the settings still hold the wrong password, but the connection now
    // fails before any credentials count, and the message changes accordingly.
    proxy.stop();
    EXPECT_EQ(refresh(), QStringList{QStringLiteral("刷新失败: 无法连接代理服务器 %1，请检查代理设置").arg(name)});

    QTest::mouseClick(page->proxy_none, Qt::LeftButton);
    save();
    EXPECT_EQ(refresh(), QStringList{QStringLiteral("刷新成功")}) << "straight to the service again";
    // Creation, then three refreshes that reached the service: one through the proxy, two direct.
    EXPECT_EQ(sim_.settled_count("POST /tqxm.html"), 3u);
    // Two requests reached the proxy, with the right and with the wrong password. The one after
    // stop() is in neither log.
    EXPECT_EQ(proxy.requests(forwarded("/tqxm.html")), 2u) << "the refused one was seen by the proxy only";
    EXPECT_EQ(arrived_via_proxy("/tqxm.html"), 1u);
}

TEST_F(ProxyWindowTest, ANumberAskedThroughAProxyWithoutCredentialsSaysSoAndEndsTheRun) {
    test::TinyProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.problem();
    const std::string token = endpoints::login("demo", "demo123").text;
    ASSERT_EQ(token.size(), 32u);
    session_.set_login(token, "demo");
    window_ = std::make_unique<MainWindow>(session_, workers_, settings(), &store_);
    {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(10000));
    }
    ExtendedSettings s;
    s.proxy_mode = ProxyMode::manual;
    s.proxy_host = "127.0.0.1";
    s.proxy_port = proxy.port();
    // Applied directly, without page or file, and only after the catalogue has loaded; that load
    // therefore went straight to the service and only the ask below meets the proxy.
    proxy_setup::apply(s, "");  // as the page saves it: no user name

    // Made before the click, so that a run that fails quickly is still seen to finish.
    QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
    test::find_control<QLineEdit>(window_.get(), "编辑框2")->setText(QStringLiteral("1"));
    QPushButton* acquire = test::find_control<QPushButton>(window_.get(), "按钮2");
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("代理服务器 %1 要求用户名和密码，请检查代理设置")
                                                         .arg(QString::fromStdString(proxy.address()))});
    // The button carries its starting caption again, so a new run can be begun.
    EXPECT_EQ(acquire->text(), QStringLiteral("获取号码"));
    // One ask, told at once: not the busy service's round of retries.
    EXPECT_TRUE(proxy.wait_for_log(forwarded("/tq.html"))) << proxy.log_text();
    // The wait above comes first because the proxy writes its log in another process; counting at
    // once could find nothing yet.
    EXPECT_EQ(proxy.requests(forwarded("/tq.html")), 1u) << proxy.log_text();
    EXPECT_EQ(sim_.settled_count("POST /tq.html"), 0u);
}

}  // namespace
}  // namespace quorvel
