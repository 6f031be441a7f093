// What every window test starts from: message boxes recorded instead of shown, a temporary
// folder with the settings file's path, the session and the worker pool the windows share,
// the service addresses put back afterwards; and helpers to find controls and read the
// number list.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "client/proxy_setup.h"
#include "http/proxy.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "support/base_address_guard.h"
#include "ui/message_box.h"
#include "ui/translations.h"
#include "ui/web_page.h"
#include "ui/worker_pool.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// QTest's QTRY_ macros report to QTest's own log, which a GoogleTest case never reads: a wait
// that failed only ended the case early, and it passed. These wait the same way (the event
// loop runs meanwhile) and fail the case; a comparison looks at the value its last try got.
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, timeout)) << "waited for " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout) QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) << (message)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                \
    do {                                                                                                  \
        auto qtry_last = (expr);                                                                          \
        if (!(qtry_last == (expected)))                                                                   \
            (void)QTest::qWaitFor([&]() -> bool { return (qtry_last = (expr)) == (expected); }, timeout); \
        ASSERT_EQ(qtry_last, expected) << "waited for " #expr;                                            \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)

namespace quorvel::test {

// What a tooltip shows: its text as Qt renders it (tooltips of service texts are markup that
// holds nothing but the text).
inline QString tooltip_text(const QString& tip) {
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The control named `name` under `root`; a failure when there is none.
template <typename T>
T* find_control(const QWidget* root, const char* name) {
    T* control = root ? root->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// The item reading `text` in the menu named `menu` under `root`; a failure when there is none.
inline QAction* find_menu_item(const QWidget* root, const char* menu, const QString& text) {
    if (QMenu* m = find_control<QMenu>(root, menu))
        for (QAction* action : m->actions())
            if (action->text() == text) return action;
    ADD_FAILURE() << "no item " << text.toStdString() << " in " << menu;
    return nullptr;
}

// The number list, read as a person sees it.
inline int list_rows(const QTreeView* list) { return list->model()->rowCount(); }
inline QString list_cell(const QTreeView* list, int row, int column) {
    const QModelIndex index = list->model()->index(row, column);
    return index.isValid() ? index.data().toString() : QStringLiteral("<no row %1>").arg(row);
}
inline QRect list_row_rect(const QTreeView* list, int row) { return list->visualRect(list->model()->index(row, 1)); }
inline void select_list_row(QTreeView* list, int row) { list->setCurrentIndex(list->model()->index(row, 0)); }
inline void click_list_row(QTreeView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list_row_rect(list, row).center());
}

// Acts once on the next real message box that comes up. A box runs an event loop of its own
// until it closes, so the action runs from a timer inside that loop.
inline void when_box_shows(std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start();
}

// Tab pressed from `first` on, as a person walks the window: the names of the controls the
// focus reaches, until it comes back to `first`.
inline QStringList tab_walk(QWidget* first) {
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    QWidget* now = first;
    do {
        names << now->objectName();
        QTest::keyClick(now, Qt::Key_Tab);
        now = first->window()->focusWidget();
    } while (now && now != first && names.size() < 100);
    return names;
}

// Escape pressed in `window` as a person presses it: in the active window, at its focus.
inline void press_escape(QWidget* window) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }));
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        message_box::set_test_mode(true);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("quorvel_" + std::string(info->test_suite_name()) + "_" +
                                                         info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        settings_path_ = (dir_ / "quorvelconfig.ini").string();
    }
    void TearDown() override {
        set_proxy_config({});  // a page saved by the test chose one
        proxy_setup::forget_run_passwords();
        run_opener_in_test_mode(false);
        message_box::set_test_mode(false);
        take_opened_urls();
        std::filesystem::remove_all(dir_);
    }

    SettingsFile settings() const { return SettingsFile(settings_path_); }

    std::filesystem::path dir_;
    std::string settings_path_;
    BaseAddressGuard addresses_;
    // Declared before the windows a test opens, so that it goes after them.
    SessionState session_;
    WorkerPool workers_;
};

// A WindowTest in a language of its own (set_up_in), whose windows are shown by keep() and
// deleted after it; Chinese again afterwards.
class LanguageWindowTest : public WindowTest {
protected:
    void set_up_in(Language language) {
        WindowTest::SetUp();
        ASSERT_TRUE(use_language(language)) << "the translation is built into the client";
    }
    void TearDown() override {
        for (QWidget* w : windows_) delete w;
        use_language(Language::chinese);
        WindowTest::TearDown();
    }
    template <typename W>
    W* keep(W* window) {
        windows_ << window;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    QList<QPointer<QWidget>> windows_;
};

}  // namespace quorvel::test
