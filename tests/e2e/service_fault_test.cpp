// The windows against a misbehaving service: quorvel-sim down, slow, or spoiling its answers.
// The client must show what it got (an empty answer, a message), keep its window thread
// running, and work again once the service is back.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest/QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "http/endpoints.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "support/fault_support.h"
#include "support/sim_process.h"
#include "support/tls_peer.h"
#include "support/window_test.h"
#include "ui/gbk_qstring.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::report_figure;

const QString kUnreachable = QStringLiteral("无法连接服务器，请检查网络后重试");
using test::StallMeter;
using test::wait_until;

class ServiceFaultTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings_ = settings();
        settings_.write_value(settings_keys::verification_section(),
                              settings_keys::verification_key(settings_keys::kAutoPoll), settings_keys::false_text());
    }
    void TearDown() override {
        delete login_window_.data();
        window_.reset();
        sim_.reset();
        message_box::take_shown();
        WindowTest::TearDown();
    }

    void start_sim(std::vector<std::string> args) {
        sim_ = std::make_unique<test::SimProcess>(std::move(args));
        ASSERT_TRUE(sim_->running());
        set_base_addresses(sim_->base_url(), sim_->base_url());
    }

    struct LoginOutcome {
        bool logged_in = false;
        QStringList shown;
    };
    // A person types the demo account into a fresh LoginWindow and presses 登陆; waits until
    // the window closed (success) or gave 按钮2 back.
    LoginOutcome log_in(int timeout_ms = 10000) {
        delete login_window_.data();
        bool success = false;
        login_window_ = new LoginWindow(
            session_, workers_, nullptr, [&success](const QString&) { success = true; }, settings_);
        login_window_->show();
        login_window_->编辑框1->clear();  // it may hold the remembered name
        QTest::keyClicks(login_window_->编辑框1, QStringLiteral("demo"));
        login_window_->编辑框2->clear();
        QTest::keyClicks(login_window_->编辑框2, QStringLiteral("demo123"));
        QTest::mouseClick(login_window_->按钮2, Qt::LeftButton);
        EXPECT_TRUE(
            wait_until([&] { return success || !login_window_ || login_window_->按钮2->isEnabled(); }, timeout_ms));
        LoginOutcome out;
        out.logged_in = success;
        out.shown = message_box::take_shown();
        if (!success && login_window_) {
            EXPECT_EQ(login_window_->按钮2->text(), QStringLiteral("登陆")) << "the caption comes back";
        }
        return out;
    }

    // Opens MainWindow on the session and returns the project count of its first catalogue.
    int open_main() {
        window_ = std::make_unique<MainWindow>(session_, workers_, settings_);
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        EXPECT_TRUE(loaded.wait(15000));
        return loaded.isEmpty() ? -1 : loaded.first().first().toInt();
    }
    template <typename T>
    T* find(const char* name) const {
        return test::find_control<T>(window_.get(), name);
    }
    int projects_shown() const { return find<QComboBox>("组合框1")->count(); }
    int rows() const { return test::list_rows(find<QTreeView>("超级列表框1")); }
    void pick_project(const QString& name) {
        auto* box = find<QComboBox>("组合框1");
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    // 按钮4; returns the project count of the answer.
    int refresh(int timeout_ms = 15000) {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        QTest::mouseClick(find<QPushButton>("按钮4"), Qt::LeftButton);
        EXPECT_TRUE(loaded.wait(timeout_ms));
        return loaded.isEmpty() ? -1 : loaded.first().first().toInt();
    }
    // 按钮2 for one number; waits for the run's end and returns the boxes it showed.
    QStringList acquire_one(int timeout_ms = 15000) {
        QSignalSpy finished(window_.get(), &MainWindow::acquisition_finished);
        find<QLineEdit>("编辑框2")->setText(QStringLiteral("1"));
        QTest::mouseClick(find<QPushButton>("按钮2"), Qt::LeftButton);
        EXPECT_TRUE(finished.wait(timeout_ms));
        EXPECT_TRUE(find<QPushButton>("按钮2")->isEnabled());
        return message_box::take_shown();
    }

    SettingsFile settings_{""};
    std::unique_ptr<test::SimProcess> sim_;
    QPointer<LoginWindow> login_window_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(ServiceFaultTest, AServiceWhoseCertificateCannotBeVerifiedGetsNothing) {
    test::TlsPeer service;
    ASSERT_TRUE(service.running());
    set_base_addresses(service.origin(), service.origin());
    const LoginOutcome outcome = log_in();
    EXPECT_FALSE(outcome.logged_in);
    EXPECT_EQ(outcome.shown, QStringList{kUnreachable});
    EXPECT_GE(service.hellos(), 1) << "the client went there";
    EXPECT_EQ(service.received(), "") << "neither the request nor the password";
}

TEST_F(ServiceFaultTest, ServiceDownThenBackOnTheSamePort) {
    start_sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(log_in().logged_in);
    ASSERT_GT(open_main(), 0);
    pick_project(QStringLiteral("快手"));

    sim_->stop();
    // The login says the service could not be reached and gives the window back.
    const LoginOutcome down = log_in();
    EXPECT_FALSE(down.logged_in);
    EXPECT_EQ(down.shown, QStringList{kUnreachable});
    QTest::keyClicks(login_window_->编辑框1, QStringLiteral("x"));
    EXPECT_EQ(login_window_->编辑框1->text(), QStringLiteral("demox")) << "the window takes input";

    // A refresh says it failed and keeps the projects shown; a window opened now has none,
    // and says nothing.
    const int shown_before = projects_shown();
    EXPECT_EQ(refresh(), 0);
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("刷新失败: ") + kUnreachable});
    EXPECT_EQ(projects_shown(), shown_before);
    {
        MainWindow second(session_, workers_, settings_);
        QSignalSpy loaded(&second, &MainWindow::catalogue_applied);
        ASSERT_TRUE(loaded.wait(15000));
        EXPECT_EQ(loaded.first().first().toInt(), 0);
        EXPECT_EQ(second.findChild<QComboBox*>(QStringLiteral("组合框1"))->count(), 0);
        EXPECT_TRUE(message_box::take_shown().isEmpty());
    }

    // The number run asks again after each pause and gives up with a message.
    pick_project(QStringLiteral("快手"));
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(acquire_one(90000), QStringList{QStringLiteral("服务繁忙，已连续请求30次仍未取到号码，请稍后再试")});
    report_figure("service down: number run gave up after", std::to_string(clock.elapsed()) + " ms");
    report_figure("service down: longest window-thread stall during the run",
                  std::to_string(meter.longest_stall_ms()) + " ms");
    EXPECT_EQ(rows(), 0);

    // Back on the same port, with a fresh state: the old token is refused (the login is
    // offered), a new login works.
    ASSERT_TRUE(sim_->restart());
    EXPECT_EQ(acquire_one(), QStringList{QStringLiteral("登录已失效,是否重新登陆?")});
    ASSERT_TRUE(log_in().logged_in);
    EXPECT_GT(refresh(), 0);
    message_box::take_shown();
    pick_project(QStringLiteral("快手"));
    EXPECT_TRUE(acquire_one().isEmpty());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(test::list_cell(find<QTreeView>("超级列表框1"), 0, 1).size(), 11);
}

TEST_F(ServiceFaultTest, SlowAnswersLeaveTheWindowThreadFreeAndAStopEndsAWait) {
    start_sim({"--log-arrivals", "--code-delay-ms", "-1"});
    // A login that takes 3 s: the window keeps taking input meanwhile.
    ASSERT_TRUE(sim_->configure("fault=slow:3000@/api.html#1"));
    {
        StallMeter meter;
        delete login_window_.data();
        bool success = false;
        login_window_ = new LoginWindow(
            session_, workers_, nullptr, [&success](const QString&) { success = true; }, settings_);
        login_window_->show();
        login_window_->编辑框1->setText(QStringLiteral("demo"));
        login_window_->编辑框2->setText(QStringLiteral("demo123"));
        QTest::mouseClick(login_window_->按钮2, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return sim_->arrivals("/api.html") > 0; }, 10000)) << "the login is on its way";
        ASSERT_TRUE(login_window_);
        EXPECT_EQ(login_window_->按钮2->text(), QStringLiteral("登陆中"));
        QTest::keyClicks(login_window_->编辑框2, QStringLiteral("x"));
        EXPECT_EQ(login_window_->编辑框2->text(), QStringLiteral("demo123x"));
        ASSERT_TRUE(wait_until([&] { return success; }, 10000));
        EXPECT_EQ(session_.user_name(), "demo") << "the name that was sent";
        report_figure("slow login (3 s): longest window-thread stall",
                      std::to_string(meter.longest_stall_ms()) + " ms");
    }

    // A catalogue that takes 3 s: the window is there and answers at once.
    ASSERT_TRUE(sim_->configure("fault=slow:3000@/tqxm.html#1"));
    {
        StallMeter meter;
        window_ = std::make_unique<MainWindow>(session_, workers_, settings_);
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(wait_until([&] { return sim_->arrivals("/tqxm.html") > 0; }, 10000)) << "the load is on its way";
        EXPECT_TRUE(loaded.isEmpty());
        QTest::keyClicks(find<QLineEdit>("编辑框1"), QStringLiteral("abc"));
        EXPECT_EQ(find<QLineEdit>("编辑框1")->text(), QStringLiteral("abc"));
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_GT(loaded.first().first().toInt(), 0);
        report_figure("slow catalogue (3 s): longest window-thread stall",
                      std::to_string(meter.longest_stall_ms()) + " ms");
    }

    // A code query that would take a minute: the stop press ends the worker's wait.
    ASSERT_TRUE(sim_->configure("fault=slow:60000@/tqdx.html"));
    pick_project(QStringLiteral("快手"));
    const std::string number =
        endpoints::request_number(
            endpoints::number_body(
                {session_.user_name(), session_.token()}, to_gbk(QStringLiteral("全国")),
                to_gbk(QStringLiteral("全部号")),
                std::string(session_.projects.id(static_cast<std::size_t>(find<QComboBox>("组合框1")->currentIndex()))),
                false))
            .text;
    ASSERT_EQ(number.size(), 11u) << number;
    window_->number_rows().append(
        {number,
         std::string(session_.projects.id(static_cast<std::size_t>(find<QComboBox>("组合框1")->currentIndex()))), "",
         ""});
    StallMeter meter;
    QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
    QTest::mouseClick(find<QPushButton>("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return sim_->arrivals("/tqdx.html") > 0; }, 10000))
        << "the worker waits for the slow answer";
    EXPECT_TRUE(window_->code_poll_active());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(find<QPushButton>("按钮3"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000)) << "the worker left the slow request";
    EXPECT_LT(clock.elapsed(), 3000) << "the stop reached the request, far from the 60-s answer";
    report_figure("slow code query: stop press to worker end", std::to_string(clock.elapsed()) + " ms");
    report_figure("slow code query: longest window-thread stall", std::to_string(meter.longest_stall_ms()) + " ms");
    EXPECT_TRUE(find<QPushButton>("按钮2")->isEnabled());
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// Each spoiled answer, on the login, a catalogue refresh and one number; then the same
// windows work with the fault gone.
TEST_F(ServiceFaultTest, SpoiledAnswersThenTheServiceRecovers) {
    start_sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(log_in().logged_in);
    const int projects = open_main();
    ASSERT_GT(projects, 0);
    pick_project(QStringLiteral("快手"));

    enum class Login { unreachable, some_box, logged_in };
    enum class Catalogue { none, intact, garbled };
    enum class Number { served, retried, message };
    struct Case {
        const char* fault;
        Login login;
        bool reached;  // an answer came, however spoiled
        Catalogue catalogue;
        Number number;
        const char* told = nullptr;  // what a failed refresh says, when not that the service is unreachable
    };
    const Case cases[] = {
        {"drop", Login::unreachable, false, Catalogue::none, Number::retried},
        {"empty", Login::unreachable, true, Catalogue::none, Number::retried},
        {"reset", Login::unreachable, false, Catalogue::none, Number::retried},
        {"garbage", Login::some_box, true, Catalogue::none, Number::message},
        // An error page is no answer of the service's: said plainly, without its markup.
        {"status:500", Login::some_box, false, Catalogue::none, Number::message,
         "服务暂时不可用(HTTP 500)，请稍后再试"},
        {"redirect-loop", Login::unreachable, false, Catalogue::none, Number::retried},
        {"bigheaders:6000", Login::logged_in, true, Catalogue::intact, Number::served},
        // GBK bytes declared as UTF-8: the projects come, with their names spoiled.
        {"badutf8", Login::some_box, true, Catalogue::garbled, Number::message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim_->configure(std::string("fault=&fault=") + c.fault + "@/api.html,/tqxm.html"));
        const LoginOutcome login = log_in();
        switch (c.login) {
        case Login::unreachable:
            // No answer, or an empty one: said plainly, never an empty box.
            EXPECT_FALSE(login.logged_in);
            EXPECT_EQ(login.shown, QStringList{kUnreachable});
            break;
        case Login::some_box:
            EXPECT_FALSE(login.logged_in);
            EXPECT_EQ(login.shown.size(), 1);
            break;
        case Login::logged_in:
            EXPECT_TRUE(login.logged_in);
            EXPECT_TRUE(login.shown.isEmpty()) << login.shown.join('|').toStdString();
            break;
        }
        if (!login.logged_in) {
            ASSERT_EQ(session_.token().size(), 32u) << "a failed login keeps the session";
        }

        if (c.told) {
            EXPECT_EQ(login.shown, QStringList{QString::fromUtf8(c.told)});
        }
        const int found = refresh();
        const QString failed = c.told ? QString::fromUtf8(c.told) : kUnreachable;
        EXPECT_EQ(message_box::take_shown(),
                  QStringList{c.reached ? QStringLiteral("刷新成功") : QStringLiteral("刷新失败: ") + failed});
        EXPECT_EQ(found, c.catalogue == Catalogue::none ? 0 : projects);
        EXPECT_EQ(projects_shown(), projects);
        const bool named = find<QComboBox>("组合框1")->findText(QStringLiteral("快手")) >= 0;
        EXPECT_EQ(named, c.catalogue != Catalogue::garbled);
        if (named) pick_project(QStringLiteral("快手"));

        // One spoiled number answer, then good ones. A redirect loop is 11 answers: the
        // request and the ten moves libcurl follows.
        const std::string count = std::strcmp(c.fault, "redirect-loop") == 0 ? "#11" : "#1";
        ASSERT_TRUE(sim_->configure(std::string("fault=&fault=") + c.fault + "@/tq.html" + count));
        const std::size_t asked = sim_->settled_count("POST /tq.html");
        // The numbers of earlier cases still wait for their codes: they stay.
        const int rows_before = rows();
        const QStringList shown = acquire_one();
        if (c.number != Number::message) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
            EXPECT_EQ(rows(), rows_before + 1);
            const std::size_t expected = c.number == Number::retried ? 2u : 1u;
            // The request log reaches the test through a pipe, after the answer.
            EXPECT_TRUE(sim_->wait_for_log("POST /tq.html", std::chrono::seconds(10), asked + expected));
            EXPECT_EQ(sim_->settled_count("POST /tq.html") - asked, expected);
        } else {
            EXPECT_EQ(shown.size(), 1);
            if (c.told) {
                EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.told)});
            }
            EXPECT_EQ(rows(), rows_before) << "a message ends the run, and takes nothing away";
            EXPECT_TRUE(sim_->wait_for_log("POST /tq.html", std::chrono::seconds(10), asked + 1));
            EXPECT_EQ(sim_->settled_count("POST /tq.html") - asked, 1u);
        }
        if (!named) {
            ASSERT_TRUE(sim_->configure("fault="));
            EXPECT_EQ(refresh(), projects);
            message_box::take_shown();
        }
    }

    ASSERT_TRUE(sim_->configure("fault="));
    ASSERT_TRUE(log_in().logged_in);
    EXPECT_EQ(refresh(), projects);
    message_box::take_shown();
    pick_project(QStringLiteral("快手"));
    const int rows_before = rows();
    EXPECT_TRUE(acquire_one().isEmpty());
    EXPECT_EQ(rows(), rows_before + 1);
}

TEST_F(ServiceFaultTest, A200MegabyteAnswerIsSurvivedWithBoundedMemory) {
    start_sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(log_in().logged_in);
    const int projects = open_main();
    ASSERT_GT(projects, 0);
    message_box::take_shown();

    constexpr long kBody = 200'000'000;
    ASSERT_TRUE(sim_->configure("fault=huge:" + std::to_string(kBody) + "@/tqxm.html#1"));
    const long rss_before = test::status_kb("VmRSS");
    test::reset_peak_memory();
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(refresh(120000), 0);
    const qint64 took = clock.elapsed();
    const long peak = test::status_kb("VmHWM");
    const long rss_held = test::status_kb("VmRSS");
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("刷新成功")});
    EXPECT_EQ(projects_shown(), projects);

    // The next answer replaces the one kept, and the client goes on.
    EXPECT_EQ(refresh(), projects);
    message_box::take_shown();
    const long rss_after = test::status_kb("VmRSS");

    const long growth_kb = peak - rss_before;
    report_figure("200 MB answer: time to apply", std::to_string(took) + " ms");
    report_figure("200 MB answer: peak memory growth", std::to_string(growth_kb / 1024) + " MB (" +
                                                           std::to_string(growth_kb * 1024.0 / kBody) + " x the body)");
    report_figure("200 MB answer: resident while kept / after the next answer",
                  std::to_string(rss_held / 1024) + " MB / " + std::to_string(rss_after / 1024) +
                      " MB (before: " + std::to_string(rss_before / 1024) + " MB)");
    report_figure("200 MB answer: longest window-thread stall", std::to_string(meter.longest_stall_ms()) + " ms");
    // The answer kept for the session, the matcher's copy and its decoded form: three bodies.
    // A fourth would mean copies pile up.
    EXPECT_LT(growth_kb * 1024.0, 4.0 * kBody);
}

}  // namespace
}  // namespace quorvel
