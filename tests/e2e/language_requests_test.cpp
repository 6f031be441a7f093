// What reaches the service is the same whatever the interface's language: the same road
// through the real windows (log in with a Chinese user name, search the catalogue for Chinese
// words, rent a number with the region and operator chosen) in Chinese and in English leaves
// the same requests in quorvel-sim's log, byte for byte.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/application.h"
#include "session/session_state.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/translations.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

template <typename T>
T* control(QWidget* window, const char* name) {
    return test::find_control<T>(window, name);
}

// The requests of one road in `language`, as the stand-in logged them (passwords and tokens
// are logged as ***, so two runs compare).
std::vector<std::string> road_in(Language language) {
    EXPECT_TRUE(use_language(language));
    test::SimProcess sim({"--account", "张三:pw12345"});
    EXPECT_TRUE(sim.running());
    set_base_addresses(sim.base_url(), sim.base_url());
    const fs::path dir = fs::temp_directory_path() /
                         ("language_requests_" + std::to_string(::getpid()) + "_" + std::to_string(int(language)));
    fs::create_directories(dir);
    std::vector<std::string> requests;
    {
        SessionState session;
        Application client(session, nullptr, SettingsFile((dir / "quorvelconfig.ini").string()), [] {});
        client.open_login();
        LoginWindow* login = client.login_window();
        // Chinese goes in as an input method would commit it.
        control<QLineEdit>(login, "编辑框1")->insert(QStringLiteral("张三"));
        control<QLineEdit>(login, "编辑框2")->insert(QStringLiteral("pw12345"));
        QTest::mouseClick(control<QPushButton>(login, "按钮2"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.main_window() != nullptr; }, 10000));
        MainWindow* main = client.main_window();
        if (!main) return {};
        auto* projects = control<QComboBox>(main, "组合框1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return projects->count() > 0; }, 10000));

        // A search with Chinese words, then a number of the project found, region and
        // operator chosen as a person chooses them.
        control<QLineEdit>(main, "编辑框1")->setText(QStringLiteral("发短信"));
        QTest::mouseClick(control<QPushButton>(main, "按钮1"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([] { return !message_box::take_shown().isEmpty(); }, 10000));
        for (const char* name : {"组合框2", "组合框3"}) {
            auto* box = control<QComboBox>(main, name);
            box->setCurrentIndex(box->count() > 1 ? 1 : 0);
        }
        QSignalSpy finished(main, &MainWindow::acquisition_finished);
        control<QLineEdit>(main, "编辑框2")->setText(QStringLiteral("1"));
        QTest::mouseClick(control<QPushButton>(main, "按钮2"), Qt::LeftButton);
        EXPECT_TRUE(finished.wait(20000));
        client.stop_work();
        for (const std::string& line : sim.settled_log())
            if (line.rfind("POST /", 0) == 0 || line.rfind("GET /", 0) == 0)
                if (line.find("/_sim/") == std::string::npos) requests.push_back(line);
    }
    fs::remove_all(dir);
    return requests;
}

TEST(LanguageRequests, TheServiceGetsTheSameRequestsInEitherLanguage) {
    test::BaseAddressGuard addresses;
    message_box::set_test_mode(true);
    const std::vector<std::string> chinese = road_in(Language::chinese);
    const std::vector<std::string> english = road_in(Language::english);
    use_language(Language::chinese);
    message_box::set_test_mode(false);

    // The account poll's requests come every 3 s, as many as the road took: compare the rest.
    const auto without_polls = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& l) {
            return l.find("/jf.html") != std::string::npos || l.find("/zhjf.html") != std::string::npos;
        });
        return lines;
    };
    const std::vector<std::string> asked = without_polls(chinese);
    ASSERT_GE(asked.size(), 4u) << "login, catalogue, search and number";
    EXPECT_NE(asked[0].find("username=张三"), std::string::npos) << asked[0];
    bool searched = false, rented = false;
    for (const std::string& line : asked) {
        searched = searched || line.find("ssm=发短信") != std::string::npos;
        rented = rented || line.rfind("POST /tq.html", 0) == 0;
    }
    EXPECT_TRUE(searched && rented);
    EXPECT_EQ(without_polls(english), asked);
}

}  // namespace
}  // namespace quorvel
