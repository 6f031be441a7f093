// A runaway service sends a catalogue of a million projects (about 56 MB). MainWindow shows it
// whole, keeps its window thread running through the load, a refresh and the opened list, and
// still works with it. The stall goal itself is measured by bench/catalogue_window_bench; here
// only a freeze would fail.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include "http/endpoints.h"
#include "support/fault_support.h"
#include "support/sim_process.h"
#include "support/window_test.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace quorvel {
namespace {

using test::report_figure;
using test::StallMeter;

constexpr int kProjects = 1000000;
// Far beyond any stall of a working window, even on a busy machine of two cores.
constexpr qint64 kFreezeMs = 1000;

class HugeCatalogueTest : public test::WindowTest {
protected:
    void TearDown() override {
        window_.reset();
        sim_.reset();
        message_box::take_shown();
        WindowTest::TearDown();
    }

    QComboBox* projects() const { return test::find_control<QComboBox>(window_.get(), "组合框1"); }

    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(HugeCatalogueTest, AMillionProjectsAreShownWithoutFreezingTheWindow) {
    sim_ = std::make_unique<test::SimProcess>(std::vector<std::string>{"--projects", std::to_string(kProjects)});
    ASSERT_TRUE(sim_->running());
    set_base_addresses(sim_->base_url(), sim_->base_url());
    const std::string token = endpoints::login("demo", "demo123").text;
    ASSERT_EQ(token.size(), 32u) << token;
    session_.set_login(token, "demo");

    test::reset_peak_memory();  // the figure below is this test's own
    StallMeter meter;
    window_ = std::make_unique<MainWindow>(session_, workers_, settings());
    {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        window_->show();
        ASSERT_TRUE(loaded.wait(120000));
        EXPECT_EQ(loaded.first().first().toInt(), kProjects);
    }
    QComboBox* box = projects();
    ASSERT_EQ(box->count(), kProjects);
    EXPECT_EQ(box->currentIndex(), 0);
    // The stand-in's first and last projects, in its order; the last is a send-SMS one.
    EXPECT_EQ(box->itemText(0), QStringLiteral("项目000001"));
    EXPECT_EQ(box->itemText(kProjects - 1), QStringLiteral("项目1000000发短信"));
    ASSERT_EQ(session_.projects.size(), static_cast<std::size_t>(kProjects));
    EXPECT_EQ(session_.projects.id(0), "100001");
    EXPECT_EQ(session_.projects.id(kProjects - 1), "1100000");
    EXPECT_EQ(session_.projects.row_number(kProjects - 1), kProjects);
    EXPECT_TRUE(message_box::take_shown().isEmpty()) << "no message at creation";

    // A refresh brings the same million again.
    {
        QSignalSpy loaded(window_.get(), &MainWindow::catalogue_applied);
        QTest::mouseClick(test::find_control<QPushButton>(window_.get(), "按钮4"), Qt::LeftButton);
        ASSERT_TRUE(loaded.wait(120000));
        EXPECT_EQ(loaded.first().first().toInt(), kProjects);
    }
    EXPECT_EQ(message_box::take_shown(), QStringList{QStringLiteral("刷新成功")});
    ASSERT_EQ(box->count(), kProjects);
    EXPECT_EQ(box->itemText(kProjects - 1), QStringLiteral("项目1000000发短信"));

    // The person opens the list, goes to its end and picks the last project. The list is laid
    // out in batches after a load; End reaches the last project once that is done.
    QAbstractItemView* list = box->view();
    const QModelIndex last = list->model()->index(kProjects - 1, 0);
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTRY_VERIFY_WITH_TIMEOUT(list->visualRect(last).isValid(), 30000);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex(), last);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->window()->isVisible());
    EXPECT_EQ(box->currentIndex(), kProjects - 1);
    EXPECT_EQ(test::find_control<QLineEdit>(window_.get(), "编辑框3")->text(), QStringLiteral("单价:0.1码币"));
    EXPECT_EQ(session_.list_lowered, 1) << "a send-SMS project lowers the list";

    // Typing a letter that no project starts with looks at every item and stays put.
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_EQ(box->currentIndex(), kProjects - 1);

    report_figure("catalogue of 1 000 000 projects (load, refresh, opened list): longest window-thread stall",
                  std::to_string(meter.longest_stall_ms()) + " ms");
    report_figure("catalogue of 1 000 000 projects: peak resident memory",
                  std::to_string(test::status_kb("VmHWM") / 1024) + " MiB");
    EXPECT_LT(meter.longest_stall_ms(), kFreezeMs);
}

}  // namespace
}  // namespace quorvel
