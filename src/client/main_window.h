// MainWindow: the client's working window. It holds the controls under their design names,
// forwards each event to the plain objects of src/client and renders what comes back.
//
// The number list 超级列表框1 is a view of a NumberList store: every row carries its RowId
// (item data Qt::UserRole), the window applies its own edits to the store and re-reads a row
// from it whenever the store reports a change. The code poll's worker writes the store from
// its own thread and never waits for the window thread; its changes reach the view through
// one queued call per batch.
//
// 时钟1 starts the account poll on a worker; a tick that comes while a poll still runs starts
// none. The poll uses the session, never the window; the window's destructor ends a poll in
// flight and waits for it, so the session may go away right after the window.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/session_state.h"
#include "client/account_poll.h"
#include "client/acquisition.h"
#include "client/code_poll.h"
#include "client/filters.h"
#include "client/list_actions.h"
#include "client/number_rows.h"
#include "settings/settings_file.h"
#include "settings/settings_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

// A label that reports a left-button press with the cursor's screen position.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void pressed(const QPoint& global_position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `settings` is the settings file of the run (the one beside the program unless a test
    // names another).
    explicit MainWindow(SessionState& session, QWidget* parent = nullptr, SettingsFile settings = SettingsFile());
    // Stops the code poll and waits for its worker (which never waits for this thread).
    ~MainWindow() override;

    // Status bar parts 0 to 3.
    void set_account_text(const QString& text);
    QString status_part_text(int part) const;

    // The window-thread half of a catalogue load: stores and parses the answer and refills
    // the project selector when it holds projects. Returns the number of projects found.
    int apply_catalogue_answer(std::string answer);

    // The store behind 超级列表框1 (thread-safe). Rows appended here show in the list.
    NumberList& number_rows() { return rows_; }
    // A number acquisition (按钮2) is under way.
    bool acquisition_running() const { return acquisition_.running(); }
    // A code poll (按钮3) is under way and has not been told to stop.
    bool code_poll_active() const;

    // The settings window opened from 标签2, while it is open.
    SettingsWindow* settings_window() const { return settings_window_.data(); }
    // Ends an account poll in flight; no later tick starts another. For the shutdown, before
    // the workers are waited for.
    void stop_account_poll();

signals:
    void login_requested();
    // The person confirmed "退出", or the update check sent them to the download page.
    void quit_requested();
    // A poll's texts are in the status bar.
    void account_polled();
    // The update check's answer has been shown (and acted on).
    void update_checked();
    // A catalogue answer has been applied (creation, refresh or search).
    void catalogue_applied(int projects);
    // The acquisition run of 按钮2 is over (按钮2 may be enabled again).
    void acquisition_finished();
    // A code poll's worker has ended (after a stop press, a limit or its last pass).
    void code_poll_ended();
    // Rows written by the code poll are now shown in the list.
    void rows_rendered();

private:
    void build_controls();
    void fill_filter_selectors();
    void load_catalogue(std::string body, std::function<void()> after);
    void refresh_catalogue();
    void search_catalogue();
    void project_activated(int index);
    void filter_clicked();
    void show_price();
    void render(const filters::View& view);
    void clock_tick();

    // The chrome: menu "账号", 标签2, 标签3, 选择框1, the guard of 编辑框2.
    void account_menu_chosen(int action);
    void open_settings();
    void release_top_most();
    void check_for_update();
    void always_on_top_clicked();
    void count_changed(const QString& text);

    // Number acquisition (按钮2).
    void acquire_clicked();
    void carry_out(const std::vector<AcquisitionStep>& steps);
    // Code poll (按钮3).
    void poll_clicked();
    void poll_worker_ended();
    void show_poll_state();
    void update_acquire_button();
    // The list as a view of rows_.
    void row_changed(NumberList::Change change, RowId id);
    void render_pending_rows();
    QTreeWidgetItem* item_of(RowId id) const;
    std::optional<RowId> selected_row_id() const;
    std::optional<NumberRow> selected_row() const;
    // Left click, the menu "取号", 按钮5.
    void row_clicked();
    void copy_selected(CopyAction action);
    void blacklist_selected();
    void send_sms_clicked();

    SessionState& session_;
    const SettingsFile settings_;

    // Declared before poller_: the worker uses the store until it is joined.
    NumberList rows_;
    std::unordered_map<RowId, QTreeWidgetItem*> items_;
    std::mutex pending_mutex_;
    // Changes made on other threads (the worker's results), not yet shown; under pending_mutex_.
    std::vector<std::pair<NumberList::Change, RowId>> pending_rows_;
    Acquisition acquisition_;
    QTimer* acquisition_timer_ = nullptr;
    std::unique_ptr<CodePoller> poller_;
    std::unordered_set<RowId> blacklisting_;  // rows whose blacklist request is in flight
    QMenu* 取号 = nullptr;
    QMenu* 账号 = nullptr;
    QPointer<SettingsWindow> settings_window_;
    bool update_running_ = false;

    // Shared with the poll's worker, which may outlive this window by the time it takes to
    // notice `stop`.
    struct PollFlags {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        bool in_flight = false;  // under mutex
    };
    AccountPollScheduler poll_scheduler_;
    std::shared_ptr<PollFlags> poll_flags_ = std::make_shared<PollFlags>();

    // Controls, by their design names.
    ClickLabel* 标签1 = nullptr;
    ClickLabel* 标签2 = nullptr;
    ClickLabel* 标签3 = nullptr;
    QCheckBox* 选择框1 = nullptr;
    QLabel* 标签6 = nullptr;
    QLabel* 标签10 = nullptr;
    QLabel* 标签4 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QPushButton* 按钮4 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    QCheckBox* 选择框2 = nullptr;
    QLabel* 标签5 = nullptr;
    QLineEdit* 编辑框2 = nullptr;
    QPushButton* 按钮2 = nullptr;
    QPushButton* 按钮3 = nullptr;
    QLabel* 标签7 = nullptr;
    QComboBox* 组合框2 = nullptr;
    QLabel* 标签8 = nullptr;
    QComboBox* 组合框3 = nullptr;
    QLabel* 标签9 = nullptr;
    QLineEdit* 编辑框5 = nullptr;
    QPushButton* 按钮5 = nullptr;
    QLineEdit* 编辑框3 = nullptr;
    QTreeWidget* 超级列表框1 = nullptr;
    QPlainTextEdit* 编辑框4 = nullptr;
    QWidget* 状态条1 = nullptr;
    std::array<QLabel*, 4> status_parts_{};
    QTimer* 时钟1 = nullptr;
};

}  // namespace quorvel
