// Codes arriving from the stand-in service through a real MainWindow, told on a private
// session bus to a notification service of the test's own; the sound through an observed
// player; the notifier and the sound player on their own.
#include <gtest/gtest.h>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

#include <map>
#include <memory>
#include <mutex>

#include "http/endpoints.h"
#include "settings/settings_keys.h"
#include "support/private_bus.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "text/charset.h"
#include "ui/gbk_qstring.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/notifier.h"
#include "ui/number_list_view.h"
#include "ui/sound_player.h"

namespace quorvel {
namespace {

// Stands in for the speaker: what was played, in order.
class RecordingSound : public SoundPlayer {
public:
    // The list is shared because the window owns the player, while the test reads what was played
    // through its own pointer.
    explicit RecordingSound(std::shared_ptr<QStringList> played) : played_(std::move(played)) {}
    // An empty name is recorded as an entry too, so one play of the default sound gives a list of
    // one empty string, while silence gives an empty list.
    void play(const QString& file) override { played_->append(file); }

private:
    std::shared_ptr<QStringList> played_;
};

QString clipboard() { return QGuiApplication::clipboard()->text(); }

class CodeAlertsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(bus_.running()) << "dbus-daemon did not start";
    }
    // The window goes first, while the service process it talks to and the base fixture's session
    // and workers are still there. notifier_ points into the window and must not be used after
    // this.
    void TearDown() override {
        window_.reset();
        sim_.reset();
        WindowTest::TearDown();
    }

    void start_service() { ASSERT_TRUE(service_.start(bus_.connect(QStringLiteral("service")))); }

    // The stand-in with every code at once, logged in as the demo account.
    void start_sim() {
        sim_ = std::make_unique<test::SimProcess>(std::vector<std::string>{"--code-delay-ms", "0"});
        ASSERT_TRUE(sim_->running());
        // The addresses must be set before the login below, which is itself a request to the
        // service just started.
        set_base_addresses(sim_->base_url(), sim_->base_url());
        const std::string token = endpoints::login("demo", "demo123").text;
        ASSERT_EQ(token.size(), 32u) << token;
        session_.set_login(token, "demo");
    }

    // A window of its own (a fresh group clock), telling codes on the private bus.
    void open_window() {
        window_.reset();
        window_ = std::make_unique<MainWindow>(session_, workers_, settings());
        auto notifier = std::make_unique<Notifier>(bus_.connect(QStringLiteral("client")));
        notifier_ = notifier.get();
        played_ = std::make_shared<QStringList>();
        window_->set_code_alert_outputs(std::move(notifier), std::make_unique<RecordingSound>(played_));
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(10000));
        auto* projects = test::find_control<QComboBox>(window_.get(), "组合框1");
        const int index = projects->findText(QStringLiteral("快手"));
        ASSERT_GE(index, 0);
        projects->setCurrentIndex(index);
        project_ = session_.projects.id(static_cast<std::size_t>(index));
    }

    void set(const std::string& section, const std::map<std::string, std::string>& values) {
        // Only the keys given are written; the others keep what an earlier call wrote. The
        // literals are UTF-8 here and are turned into GBK bytes, keys as well as values.
        for (const auto& [key, value] : values)
            settings().write_value(section, utf8_to_gbk_bytes(key), utf8_to_gbk_bytes(value));
    }
    void set_verification(const std::map<std::string, std::string>& values) {
        set(settings_keys::verification_section(), values);
    }
    void set_extended(const std::map<std::string, std::string>& values) {
        set(settings_keys::extended_section(), values);
    }

    // Rows rented at the stand-in, their codes there at once.
    std::vector<std::string> rent(int count) {
        const Credentials login{session_.user_name(), session_.token()};
        std::vector<std::string> numbers;
        for (int i = 0; i < count; ++i) {
            const std::string number =
                endpoints::request_number(endpoints::number_body(login, "全国"_gbk, "全部号"_gbk, project_, false))
                    .text;
            // This is an EXPECT because the function returns a value, and ASSERT works only in
            // functions returning void. A bad answer is reported, but still goes into the rows.
            EXPECT_EQ(number.size(), 11u) << number;
            // The number was requested directly from the service and not through the window, so
            // its row has to be added by hand for the poll to find it.
            window_->number_rows().append({number, project_, "全国"_gbk, "全部号"_gbk});
            numbers.push_back(number);
        }
        return numbers;
    }

    // One pass of the code poll (按钮3, automatic mode off); waits until every code it brought
    // has been told.
    void poll_once(int codes) {
        set_verification({{"自动获取验证码", "假"}});
        // Both spies exist before the click, because codes may be told before the pass ends as
        // well as after it.
        QSignalSpy ended(window_.get(), &MainWindow::code_poll_ended);
        QSignalSpy alerted(window_.get(), &MainWindow::code_alerted);
        QTest::mouseClick(test::find_control<QPushButton>(window_.get(), "按钮3"), Qt::LeftButton);
        ASSERT_TRUE(ended.wait(20000));
        // The count is checked instead of waiting for a signal: QSignalSpy::wait sees only signals
        // still to come, and the alerts may already have been counted while waiting for the end of
        // the pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerted.count() >= codes; }, 10000));
        // One more turn of the event loop lets a surplus alert that is already queued arrive, so
        // the exact comparison below can catch it.
        QCoreApplication::processEvents();
        EXPECT_EQ(alerted.count(), codes);
    }

    // The code the stand-in sent for a row, as the list holds it: 您的验证码NNNNNN【快手】.
    QString sms(int row) const { return list()->model()->index(row, kCodeColumn).data().toString(); }
    QString tooltip(int row, NumberColumn column) const {
        return test::tooltip_text(list()->model()->index(row, column).data(Qt::ToolTipRole).toString());
    }
    // The list is looked up on each call, so it belongs to the current window even after
    // open_window has replaced the former one.
    QTreeView* list() const { return test::find_control<QTreeView>(window_.get(), "超级列表框1"); }

    // Members are destroyed in reverse order, so the bus, declared first, outlives the
    // notification service and the window's notifier, which are connected to it.
    test::PrivateBus bus_;
    test::NotificationService service_;
    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
    Notifier* notifier_ = nullptr;
    std::shared_ptr<QStringList> played_;
    std::string project_;
};

TEST_F(CodeAlertsTest, ACodeIsOneNotificationWhoseActionCopiesAsAClickDoes) {
    start_service();
    start_sim();
    set_verification({{"自动提取验证码", "真"},
                      {"关键字", "验证码"},
                      {"单选择框1", "假"},
                      {"几位", "6"},
                      {"自动复制手机号", "真"},
                      {"自动复制验证码", "真"}});
    open_window();
    const QString number = QString::fromStdString(rent(1).front());
    QSignalSpy delivered(notifier_, &Notifier::delivered);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    poll_once(1);
    ASSERT_TRUE(delivered.count() > 0 || delivered.wait(5000));

    const QString code = sms(0).mid(5, 6);
    ASSERT_TRUE(sms(0).startsWith(QStringLiteral("您的验证码"))) << sms(0).toStdString();
    ASSERT_EQ(service_.calls().size(), 1u);
    const auto& call = service_.calls().front();
    EXPECT_EQ(call.app_name, QStringLiteral("Quorvel"));
    EXPECT_EQ(call.replaces_id, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("快手"));
    EXPECT_EQ(call.body, number + QStringLiteral("  ") + code) << "the code as a click shows it";
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("copy"), QStringLiteral("复制")}));
    EXPECT_EQ(call.expire_timeout, -1);
    EXPECT_EQ(*played_, QStringList{QString()}) << "the client's own sound, once";
    EXPECT_EQ(clipboard(), QStringLiteral("before")) << "copying on arrival is off by default";

    // Not looked at yet: a rental run would keep the row.
    const RowId row = window_->number_rows().rows().front().id;
    EXPECT_FALSE(window_->number_rows().find(row)->code_seen);
    service_.invoke_action(call.id, QStringLiteral("copy"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard() == number + QStringLiteral("|") + code; }, 5000))
        << clipboard().toStdString();
    EXPECT_TRUE(window_->number_rows().find(row)->code_seen) << "copied from the notification: seen";
    EXPECT_EQ(service_.calls().size(), 1u);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(CodeAlertsTest, CodesArrivingTogetherShareOneNotificationAndOneSound) {
    start_service();
    start_sim();
    // With extraction off the body must still show the code found in the SMS. With only the number
    // to be copied, the action must give the three numbers, one to a line.
    set_verification({{"自动提取验证码", "假"}, {"自动复制手机号", "真"}, {"自动复制验证码", "假"}});
    open_window();
    const std::vector<std::string> numbers = rent(3);
    QSignalSpy delivered(notifier_, &Notifier::delivered);
    poll_once(3);  // one pass without pauses: the three within milliseconds
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !service_.calls().empty() && service_.calls().back().body.count(QLatin1Char('\n')) == 2; }, 5000));
    // Each call must have been answered before the test goes on, so the notifier knows the
    // notification's id when the action for it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == static_cast<int>(service_.calls().size()); }, 5000));

    const auto& calls = service_.calls();
    // The first notice is sent alone. If its id comes back only after the other two were shown,
    // they go out as one call, two in all; if it comes back between them, there are three.
    ASSERT_GE(calls.size(), 2u);
    ASSERT_LE(calls.size(), 3u) << "a notice while the first is on its way waits for its id";
    EXPECT_EQ(calls.front().replaces_id, 0u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].replaces_id, calls.front().id) << "replaces the first, never a second notification";
        EXPECT_EQ(calls[i].summary, QStringLiteral("快手"));
    }
    QStringList lines, copies;
    for (int row = 0; row < 3; ++row) {
        // The code, as a click shows it: without extraction, the one found in the SMS.
        lines << QString::fromStdString(numbers[static_cast<std::size_t>(row)]) + QStringLiteral("  ") +
                     sms(row).mid(5, 6);
        copies << QString::fromStdString(numbers[static_cast<std::size_t>(row)]);
    }
    EXPECT_EQ(calls.back().body, lines.join(QLatin1Char('\n')));
    EXPECT_EQ(*played_, QStringList{QString()}) << "one sound for the group";

    // The later calls replaced the first notification, so its id stands for the whole group, and
    // its action must copy the text of the newest notice, not that of the first.
    service_.invoke_action(calls.front().id, QStringLiteral("copy"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard() == copies.join(QLatin1Char('\n')); }, 5000))
        << clipboard().toStdString();
}

TEST_F(CodeAlertsTest, TheSettingsChooseNotificationSoundAndCopy) {
    start_service();
    start_sim();
    set_verification({{"自动提取验证码", "真"},
                      {"关键字", "验证码"},
                      {"单选择框1", "假"},
                      {"几位", "6"},
                      {"自动复制手机号", "假"},
                      {"自动复制验证码", "真"}});
    struct Case {
        const char* name;
        std::map<std::string, std::string> extended;
        bool notified;
        QStringList played;
        bool copied;
    };
    // The order matters, as settings stay written from case to case. The defaults come first,
    // before any of these keys has been written; each later case sets all three switches itself.
    const Case cases[] = {
        {"defaults", {}, true, {QString()}, false},
        {"all off", {{"到码通知", "假"}, {"到码提示音", "假"}, {"到码自动复制", "假"}}, false, {}, false},
        {"copy on arrival alone", {{"到码通知", "假"}, {"到码提示音", "假"}, {"到码自动复制", "真"}}, false, {}, true},
        {"a sound of one's own",
         {{"到码通知", "真"}, {"到码提示音", "真"}, {"提示音文件", "/home/某人/叮.wav"}, {"到码自动复制", "假"}},
         true,
         {QStringLiteral("/home/某人/叮.wav")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_extended(c.extended);
        open_window();
        // Row 0 has to be this case's number and the only one: sms(0) reads that row, and
        // poll_once expects exactly one code.
        window_->number_rows().clear();
        rent(1);
        // The notification service lives through all the cases, so each one compares against the
        // count at its own start.
        const std::size_t before = service_.calls().size();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        poll_once(1);
        const QString code = sms(0).mid(5, 6);
        // What was told went out before the arrival's signal; the service has it once it
        // answered, which the copy of the next check waits for.
        if (c.notified) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return service_.calls().size() == before + 1; }, 5000));
            // Only the end of the body is compared, which is the six-digit code whatever stands
            // before it.
            EXPECT_EQ(service_.calls().back().body.right(6), code);
        }
        EXPECT_EQ(*played_, c.played);
        EXPECT_EQ(clipboard(), c.copied ? code : QStringLiteral("before")) << "by the click's rules: the code alone";
        if (!c.notified) {
            // The next case's notification is the only one that follows.
            EXPECT_EQ(service_.calls().size(), before);
        }
    }
    // The first and the last case notify, which makes two. A notification sent late by one of the
    // silent cases, after its own check had passed, would show up here as a third.
    EXPECT_EQ(service_.calls().size(), 2u);
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// A code copied on arrival has been had: a rental run takes its row away. With the number
// alone copied, the code is still to be looked at, and its row stays.
TEST_F(CodeAlertsTest, ACodeCopiedOnArrivalEndsItsRowOnlyWhenTheCodeWasCopied) {
    start_service();
    start_sim();
    set_extended({{"到码自动复制", "真"}});
    for (const bool copy_code : {true, false}) {
        SCOPED_TRACE(copy_code ? "number and code copied" : "the number alone copied");
        set_verification({{"自动提取验证码", "真"},
                          {"关键字", "验证码"},
                          {"单选择框1", "假"},
                          {"几位", "6"},
                          {"自动复制手机号", "真"},
                          {"自动复制验证码", copy_code ? "真" : "假"}});
        open_window();
        rent(1);
        poll_once(1);
        auto* view = qobject_cast<NumberListView*>(list());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->remove_finished_rows(), copy_code ? 1 : 0);
    }
}

TEST_F(CodeAlertsTest, ACodeWithoutTheKeywordIsFoundAndTheRowSaysByWhichRule) {
    start_service();
    start_sim();
    // The keyword is the default one, in no message: the code finder finds the code.
    set_verification({{"自动提取验证码", "真"},
                      {"关键字", "关键字"},
                      {"单选择框1", "假"},
                      {"几位", "4"},
                      {"自动复制手机号", "真"},
                      {"自动复制验证码", "真"}});
    open_window();
    const QString number = QString::fromStdString(rent(1).front());
    poll_once(1);
    const QString code = sms(0).mid(5, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.calls().size() == 1; }, 5000));
    EXPECT_EQ(service_.calls().front().body, number + QStringLiteral("  ") + code);

    // The tooltip follows the settings of the moment; the box and the copy show the code alone.
    // Without a code the box shows the message and only the number is copied.
    struct Case {
        const char* name;
        std::map<std::string, std::string> verification;
        std::string pattern;
        QString note;  // empty: none
        QString shown;
        QString copied;
    };
    const Case cases[] = {
        {"code word", {}, "", QStringLiteral("验证码由提示词找到"), code, number + "|" + code},
        {"the keyword",
         {{"关键字", "验证码"}, {"几位", "6"}},
         "",
         QStringLiteral("验证码由关键字找到"),
         code,
         number + "|" + code},
        {"own pattern",
         {{"关键字", "关键字"}},
         "(\\d{3})【",
         QStringLiteral("验证码由自定义规则找到"),
         code.right(3),
         number + "|" + code.right(3)},
        {"own pattern that does not compile",
         {},
         "(\\d",
         QStringLiteral("验证码规则有误,没有找到验证码"),
         sms(0),
         number},
        // No cut by keyword asked for: the code is still what a click shows and copies.
        {"extraction off",
         {{"自动提取验证码", "假"}},
         "",
         QStringLiteral("验证码由提示词找到"),
         code,
         number + "|" + code},
    };
    auto* list = test::find_control<QTreeView>(window_.get(), "超级列表框1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_verification(c.verification);
        set_extended({{"验证码规则", c.pattern}});
        EXPECT_EQ(tooltip(0, kNumberColumn), c.note);
        EXPECT_EQ(tooltip(0, kCodeColumn), c.note) << "the row's every cell; the one-line SMS needs no tip of its own";
        test::click_list_row(list, 0);
        EXPECT_EQ(test::find_control<QPlainTextEdit>(window_.get(), "编辑框4")->toPlainText(), c.shown);
        EXPECT_EQ(clipboard(), c.copied);
    }
}

TEST_F(CodeAlertsTest, WithoutANotificationServiceTheClientGoesOn) {
    start_sim();  // nobody owns org.freedesktop.Notifications on this bus
    open_window();
    rent(2);
    poll_once(2);
    // poll_once has already shown that both codes were told although no desktop service took them.
    // The sound is still played once for the two.
    EXPECT_NE(notifier_->last_route(), Notifier::Route::desktop);
    EXPECT_EQ(*played_, QStringList{QString()});
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

// ---- the notifier on its own ----------------------------------------------------------------

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus_.running()); }
    // Notices with equal group numbers are meant for the same notification. The default copy text
    // is not empty, so a notice offers the copy action unless a test passes an empty one.
    CodeNotice notice(std::uint64_t group, const std::string& body, const std::string& copy = "c") {
        CodeNotice n;
        n.group = group;
        n.title = "快手"_gbk;
        n.body = body;
        n.copy_text = copy;
        return n;
    }
    test::PrivateBus bus_;
};

TEST_F(NotifierTest, NoticesOfAGroupReplaceItsNotificationEvenBeforeItsIdIsKnown) {
    test::NotificationService service;
    ASSERT_TRUE(service.start(bus_.connect(QStringLiteral("service"))));
    Notifier notifier(bus_.connect(QStringLiteral("client")));
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    // No event loop between them: the second and third find the first still on its way.
    notifier.show(notice(1, "a"));
    notifier.show(notice(1, "a\nb"));
    notifier.show(notice(1, "a\nb\nc"));
    // Three notices make two deliveries: "a" goes out at once, "a\nb" is overtaken while it waits,
    // and "a\nb\nc" is sent once the first id is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 2; }, 5000));
    ASSERT_EQ(service.calls().size(), 2u) << "the waiting notice is the newest one only";
    EXPECT_EQ(service.calls()[0].body, QStringLiteral("a"));
    EXPECT_EQ(service.calls()[1].replaces_id, service.calls()[0].id);
    EXPECT_EQ(service.calls()[1].body, QStringLiteral("a\nb\nc"));

    notifier.show(notice(2, "d", ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 3; }, 5000));
    EXPECT_EQ(service.calls()[2].replaces_id, 0u) << "a new group, a new notification";
    EXPECT_NE(service.calls()[2].id, service.calls()[0].id);
    EXPECT_TRUE(service.calls()[2].actions.isEmpty()) << "nothing to copy: no action";
    EXPECT_EQ(notifier.last_route(), Notifier::Route::desktop);
}

TEST_F(NotifierTest, OnlyAnOpenNotificationsCopyActionCopies) {
    test::NotificationService service;
    ASSERT_TRUE(service.start(bus_.connect(QStringLiteral("service"))));
    Notifier notifier(bus_.connect(QStringLiteral("client")));
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    QSignalSpy copied(&notifier, &Notifier::copy_requested);
    notifier.show(notice(1, "1", "first"));
    ASSERT_TRUE(delivered.wait(5000));
    // A second group keeps both notifications open side by side, each with its own id and its own
    // text to copy.
    notifier.show(notice(2, "2", "second"));
    ASSERT_TRUE(delivered.wait(5000));
    const uint first = service.calls()[0].id, second = service.calls()[1].id;

    service.close(first);
    service.invoke_action(first, QStringLiteral("copy"));         // closed: nothing
    service.invoke_action(second, QStringLiteral("default"));     // another action: nothing
    service.invoke_action(second + 100, QStringLiteral("copy"));  // not ours: nothing
    // The one valid action is sent last. Signals from one connection arrive in the order they were
    // sent, so once this copy is seen, the three before it have been handled and a count of one
    // proves they did nothing.
    service.invoke_action(second, QStringLiteral("copy"));
    ASSERT_TRUE(copied.count() > 0 || copied.wait(5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.first().first().toString(), QStringLiteral("second"));
}

TEST_F(NotifierTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup);
        // Each round has its own bus, service and notifier, so nothing learned about the
        // capabilities in the first round carries over to the second.
        test::PrivateBus bus;
        test::NotificationService service(markup ? QStringList{QStringLiteral("actions"), QStringLiteral("body-markup")}
                                                 : QStringList{QStringLiteral("actions")});
        ASSERT_TRUE(service.start(bus.connect(QStringLiteral("service"))));
        Notifier notifier(bus.connect(QStringLiteral("client")));
        QSignalSpy delivered(&notifier, &Notifier::delivered);
        // The capabilities were asked before this first notice, and answered before it.
        notifier.show(notice(1, "x"));
        ASSERT_TRUE(delivered.wait(5000));
        notifier.show(notice(2, "13800000001  <b>12&34</b>"));
        ASSERT_TRUE(delivered.wait(5000));
        EXPECT_EQ(service.calls().back().body, markup ? QStringLiteral("13800000001  &lt;b&gt;12&amp;34&lt;/b&gt;")
                                                      : QStringLiteral("13800000001  <b>12&34</b>"));
    }
}

TEST_F(NotifierTest, AServiceThatComesLaterIsUsed) {
    Notifier notifier(bus_.connect(QStringLiteral("client")));
    notifier.show(notice(1, "a"));
    EXPECT_NE(notifier.last_route(), Notifier::Route::desktop);

    test::NotificationService service;
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    ASSERT_TRUE(service.start(bus_.connect(QStringLiteral("service"))));
    // The notifier can learn of the new service only while the event loop runs, so the notice is
    // shown again on each turn until it takes the desktop route.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            notifier.show(notice(2, "b"));
            return notifier.last_route() == Notifier::Route::desktop;
        },
        5000));
    ASSERT_TRUE(delivered.count() > 0 || delivered.wait(5000));
    // The first call the service gets is "b": the notice shown while nobody was there is not kept
    // and sent afterwards.
    EXPECT_EQ(service.calls().front().body, QStringLiteral("b"));
}

// ---- the sound player --------------------------------------------------------------------

std::mutex g_log_mutex;
QStringList g_log;
// Qt may call a message handler from any thread that logs, so the list is touched only under the
// mutex.
void record_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(g_log_mutex);
    g_log << message;
}

TEST(EffectSoundPlayer, TheClientsOwnSoundIsBuiltIn) {
    const EffectSoundPlayer player;
    QFile sound(QStringLiteral(":/sounds/code_arrived.wav"));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    const QByteArray wav = sound.readAll();
    // A plain WAV header takes 44 bytes, so anything longer holds sound data as well.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    // Bytes 4 to 7 hold the file's size and are skipped; the format name and the start of the
    // first chunk follow from byte 8.
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_LT(wav.size(), 64 * 1024) << "a short sound";
    EXPECT_EQ(EffectSoundPlayer::builtin_sound(), QUrl(QStringLiteral("qrc:/sounds/code_arrived.wav")));
}

TEST(EffectSoundPlayer, APersonsReadableFileReplacesTheClientsOwnSound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("叮.wav"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four bytes are no playable sound, but they are enough here: source_for is expected to go by
    // whether the file can be read, not by what it contains.
    file.write("RIFF");
    file.close();
    struct Case {
        const char* name;
        QString file;
        QUrl played;
    };
    const Case cases[] = {
        {"none chosen", QString(), EffectSoundPlayer::builtin_sound()},
        {"a file of one's own", own, QUrl::fromLocalFile(own)},
        {"a file that is gone", dir.filePath(QStringLiteral("gone.wav")), EffectSoundPlayer::builtin_sound()},
        {"a folder", dir.path(), EffectSoundPlayer::builtin_sound()},
    };
    for (const Case& c : cases) EXPECT_EQ(EffectSoundPlayer::source_for(c.file), c.played) << c.name;
}

TEST(EffectSoundPlayer, WithoutAnAudioDeviceItSaysNothing) {
    {
        // The block ends the lock before the handler is installed. record_message takes the same
        // mutex, which is not recursive, so a message logged by this thread while it held the lock
        // would deadlock.
        std::lock_guard lock(g_log_mutex);
        g_log.clear();
    }
    // Recording from before the first question: the audio backend's own start is heard too
    // (on a machine without a sound server it complains, when run as its own process).
    const QtMessageHandler previous = qInstallMessageHandler(record_message);
    const bool audio = EffectSoundPlayer::audio_available();
    if (!audio) {
        EffectSoundPlayer player;
        player.play(QString());
        player.play(QStringLiteral("/nonexistent/叮.wav"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(player.last_source().isEmpty()) << "nothing was played";
    }
    // The former handler is put back before the skip below, because GTEST_SKIP returns from the
    // test and would otherwise leave the recording one installed for later tests.
    qInstallMessageHandler(previous);
    if (audio) GTEST_SKIP() << "this machine has an audio output";
    std::lock_guard lock(g_log_mutex);
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

}  // namespace
}  // namespace quorvel
