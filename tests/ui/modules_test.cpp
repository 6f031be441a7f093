// The desktop client's own way to Qt Charts and Qt Multimedia: their modules beside the
// program, loaded at the first use; without them, the history and the code sounds say so once
// and the rest goes on.
#include <gtest/gtest.h>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>

#include "client/history_store.h"
#include "files/program_directory.h"
#include "support/window_test.h"
#include "ui/history_window.h"
#include "ui/message_box.h"
#include "ui/sound_player.h"

namespace quorvel {
namespace {

class ModulesTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        path_ = (dir_ / "quorvelhistory.db").string();
        HistoryStore store;
        ASSERT_EQ(store.open(path_, "stamp").outcome, HistoryOpenOutcome::opened);
        const std::int64_t noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch();
        for (const char* project : {"101", "202"}) {
            HistoryRecord r;
            r.account = "demo";
            r.rented_at_ms = noon;
            r.project_id = project;
            r.project_name = project;
            r.number = std::string("1380000") + project;
            r.state = HistoryState::received;
            r.code_ms = 10000;
            r.in_list = false;
            ASSERT_GT(store.insert(r), 0);
        }
    }
    void TearDown() override {
        message_box::take_shown();
        for (const auto& [off, on] : moved_) std::filesystem::rename(off, on);
        WindowTest::TearDown();
    }

    // The module taken away for this case (each case is a process of its own).
    void without(const char* module) {
        const std::filesystem::path on = std::filesystem::path(program_directory()) / module;
        const std::filesystem::path off = on.string() + ".away";
        std::filesystem::rename(on, off);
        moved_.emplace_back(off, on);
    }

    std::unique_ptr<HistoryWindow> statistics() {
        auto window = std::make_unique<HistoryWindow>(path_, 90, std::nullopt);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->tabs->setCurrentIndex(1);
        return window;
    }

    std::string path_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_;
};

TEST_F(ModulesTest, TheChartsComeFromTheirModuleWhenTheStatisticsAreShown) {
    auto window = statistics();
    ASSERT_NE(window->success_chart, nullptr);
    ASSERT_NE(window->hourly_chart, nullptr);
    EXPECT_TRUE(window->success_chart->isVisible());
    auto* bars = qobject_cast<QBarSeries*>(window->success_chart->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_EQ(bars->barSets().first()->count(), 2);
    EXPECT_FALSE(window->hourly_chart->chart()->series().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(ModulesTest, WithoutTheChartsModuleTheTableIsShownAndThatIsToldOnce) {
    without("quorvel-charts.so");
    auto first = statistics();
    EXPECT_EQ(first->stats_table->rowCount(), 2);
    EXPECT_EQ(first->success_chart, nullptr);
    auto second = statistics();
    EXPECT_EQ(second->stats_table->rowCount(), 2);
    QCoreApplication::processEvents();
    const QStringList shown = message_box::take_shown();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("图表模块"))) << shown.first().toStdString();
}

TEST_F(ModulesTest, TheSoundModuleLoadsAtTheFirstSoundWithoutAWord) {
    auto player = make_sound_player();
    player->play(QString());
    QCoreApplication::processEvents();
    EXPECT_TRUE(message_box::take_shown().isEmpty());
}

TEST_F(ModulesTest, WithoutTheSoundModuleCodesArriveSilentlyAndThatIsToldOnce) {
    without("quorvel-sound.so");
    auto player = make_sound_player();
    player->play(QString());
    player->play(QString());
    QCoreApplication::processEvents();
    const QStringList shown = message_box::take_shown();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("声音模块"))) << shown.first().toStdString();
}

}  // namespace
}  // namespace quorvel
