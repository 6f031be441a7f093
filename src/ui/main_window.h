// MainWindow: the client's working window. It holds the controls under their design names,
// forwards each event to the plain objects of src/client and renders what comes back.
//
// The number list 超级列表框1 (NumberListView, with its row menu and the boxes that show a row)
// is a view of the NumberList store the window owns: the window applies its own edits to the
// store, and the code poll's worker writes it from its own thread; the list follows the store
// by row identity. The status bar 状态条1 is a StatusBar.
//
// Background work: exchanges started by a control run on the application's WorkerPool; the
// code poll (CodePoller) and the account poll (AccountPoller, one per tick of 时钟1) own their
// threads and are ended and joined by this window's destructor, so the session may go away
// right after the window.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/account_poll.h"
#include "client/acquisition.h"
#include "client/code_alerts.h"
#include "client/code_poll.h"
#include "client/filters.h"
#include "client/history_recorder.h"
#include "client/number_rows.h"
#include "session/session_state.h"
#include "settings/settings_file.h"
#include "ui/settings_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace quorvel {

class HistoryWindow;
class NumberListView;
class Notifier;
class PasswordStore;
class ProjectSelector;
class RentalHistory;
class SoundPlayer;
class StatusBar;
class WorkerPool;

// A label of the menu row, used as a button: a left-button press reports the cursor's screen
// position; Tab stops on it, Enter or Space presses it, and Alt with its key (underlined where
// the text marks one with "&") reaches and presses it. A screen reader meets a button.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& text, QWidget* parent);
    // Alt + `key` presses it; told in its tooltip and to a screen reader.
    void set_key(QChar key);
    QString key_text() const { return key_text_; }
    // Pressed by a key: reported below the label, where a menu it opens belongs.
    void activate();
signals:
    void pressed(const QPoint& global_position);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_text_;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `settings` is the settings file of the run (the one beside the program unless a test
    // names another). `session` and `workers` must outlive the window.
    // `store` keeps passwords beyond the login's (the proxy's); it may be null.
    MainWindow(SessionState& session, WorkerPool& workers, SettingsFile settings = SettingsFile(),
               PasswordStore* store = nullptr, QWidget* parent = nullptr);
    // Stops both polls and waits for their threads (which never wait for this thread).
    ~MainWindow() override;

    // Status bar parts 0 to 3.
    void set_account_text(const QString& text);
    QString status_part_text(int part) const;

    // A catalogue answer applied at once, on the window thread (the loads parse on a worker):
    // stores and parses it and refills the project selector when it holds projects. Returns
    // the number of projects found.
    int apply_catalogue_answer(std::string answer);
    // From the arrival of the last catalogue answer shown (the worker has its bytes) to
    // 组合框1 filled with it: parse, texts, hand-over and refill. For the benchmark.
    std::chrono::nanoseconds last_catalogue_fill_time() const;

    // The store behind 超级列表框1 (thread-safe). Rows appended here show in the list.
    NumberList& number_rows() { return rows_; }
    // A number acquisition (按钮2) is under way.
    bool acquisition_running() const { return acquisition_.running(); }
    // A code poll (按钮3) is under way and has not been told to stop.
    bool code_poll_active() const;
    // For tests: the code poll's clock jumps ahead, as if that much time had gone by.
    void skip_poll_time(std::chrono::milliseconds by);

    // Where arriving codes are told: by default the desktop's notifications (the session bus)
    // and Qt Multimedia's sound; a test gives its own bus or an observed player.
    void set_code_alert_outputs(std::unique_ptr<Notifier> notifier, std::unique_ptr<SoundPlayer> sound);

    // The settings window opened from 标签2, while it is open.
    SettingsWindow* settings_window() const { return settings_window_.data(); }
    // Ends an account poll in flight; no later tick starts another. For the shutdown, before
    // the workers are waited for.
    void stop_account_poll();

    // Records the rows of the list in the history database at `database_path` from now on
    // (once; an empty path records nothing), and removes records older than the kept days.
    void keep_history(const std::string& database_path);
    // After a login: the logged-in account's rows that were in the list when the client last
    // ended, or that quorvel-cli left waiting, and whose poll window has not run out, come back
    // (numbers_restored tells when).
    void restore_numbers();
    // After a login that renewed an expired one: the poll the expiry stopped goes on.
    void resume_after_login();
    // The recorder, once keep_history was called.
    HistoryRecorder* history_recorder() const;
    // The history window opened from "历史", while it is open.
    HistoryWindow* history_window() const;

protected:
    // Closing the window (it is hidden, not destroyed) stops the code poll and the account
    // poll's timer, so nothing asks the service unseen; showing it again resumes the timer.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    void login_requested();
    // The login expired and the person wants to log in again as `user_name`.
    void login_renewal_requested(const QString& user_name);
    // The person confirmed "退出", or the update check sent them to the download page.
    void quit_requested();
    // A poll's texts are in the status bar.
    void account_polled();
    // The update check's answer has been shown (and acted on).
    void update_checked();
    // A catalogue load (creation, refresh or search) has ended: its projects are shown, or
    // its failure was told (0 projects; the selector keeps what it held).
    void catalogue_applied(int projects);
    // The acquisition run of 按钮2 is over (按钮2 may be enabled again).
    void acquisition_finished();
    // A code poll's worker has ended (after a stop press, a limit or its last pass).
    void code_poll_ended();
    // Rows written by the code poll are now shown in the list.
    void rows_rendered();
    // Rows of an earlier run are back in the list (0 when there were none).
    void numbers_restored(int rows);
    // A code's arrival on the row has been told: notification, sound and copy as the settings say.
    void code_alerted(quint64 row);

private:
    void build_controls();
    void fill_filter_selectors();
    void refresh_catalogue();
    void search_catalogue();
    void project_activated(int index);
    // After a catalogue load: the picked project stays selected, or the price and layout follow
    // the one selected instead.
    void keep_picked_project();
    void filter_clicked();
    void show_price();
    // A price in 编辑框3 and in 组合框1's tooltip; a row shown in the boxes gives way to it.
    void show_price_text(const QString& price);
    void render(const filters::View& view);
    // Larger than its design size, the list and the detail box take the room: the column
    // beside the list moves right, the status bar stays at the bottom.
    void lay_out();
    void clock_tick();
    void show_account_status(const std::optional<AccountPollResult>& result);

    // The chrome: menu "账号", 标签2, 标签3, 选择框1, the guard of 编辑框2.
    void account_menu_chosen(int action);
    void open_settings();
    void check_for_update();
    void always_on_top_clicked();
    void repair_count();

    // Number acquisition (按钮2).
    void acquire_clicked();
    void carry_out(const std::vector<AcquisitionStep>& steps);
    // Code poll (按钮3).
    void poll_clicked();
    // The poll started without a press (the choice on the 扩展设置 page, or a poll resumed).
    void start_poll_by_itself(bool whatever_the_choice = false);
    // Who met an expired login: a press of the person's (told every time), the code poll or
    // the status poll (told once until the next login).
    enum class ExpiredBy { press, code_poll, status_poll };
    void login_expired(ExpiredBy by);
    void poll_worker_ended();
    void show_poll_state();
    void show_acquisition_state();
    // A row's code has arrived (the code poll's word, on this thread).
    void code_arrived(RowId id);
    void send_sms_clicked();

    SessionState& session_;
    WorkerPool& workers_;
    const SettingsFile settings_;
    PasswordStore* store_;

    // Declared before poller_ and the list: the worker uses the store until it is joined.
    NumberList rows_;
    // What the code poll reads and writes: the store, with its answers handed to the history.
    RecordingListPort poll_port_{rows_};
    Acquisition acquisition_;
    // Declared before poller_: the poll hands its answers to its recorder until the poll is joined.
    std::unique_ptr<RentalHistory> history_;
    QTimer* acquisition_timer_ = nullptr;
    std::unique_ptr<CodePoller> poller_;
    CodeAlerts alerts_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<SoundPlayer> sound_;
    QMenu* 账号 = nullptr;
    QPointer<SettingsWindow> settings_window_;
    QSize design_size_;  // as built (widened for a translation): the least the window takes
    std::vector<std::pair<QPointer<QWidget>, QPoint>> right_column_;  // their design places
    int list_width_ = 0;
    int detail_height_ = 0;
    int laid_out_dx_ = 0;  // the width added at the last lay_out()
    bool update_running_ = false;
    std::string picked_project_;      // id of the project the person last picked in 组合框1
    QString price_text_;              // the price of the current choice, as last shown
    bool poll_by_itself_ = false;     // the running poll started without a press: 按钮2 stays usable
    bool login_expiry_told_ = false;  // until the next login, later expiries of the poll are not told
    bool asking_for_login_ = false;   // the question is on screen
    bool resume_poll_ = false;        // a poll the expiry stopped goes on after the next login
    bool resume_poll_by_itself_ = false;
    bool shutting_down_ = false;  // the account poll has ended for good
    std::atomic<std::int64_t> poll_clock_skip_ms_{0};
    std::unique_ptr<AccountPoller> account_poller_;

    // Controls, by their design names.
    ClickLabel* 标签1 = nullptr;
    ClickLabel* 标签2 = nullptr;
    ClickLabel* 标签3 = nullptr;
    ClickLabel* 历史 = nullptr;
    QCheckBox* 选择框1 = nullptr;
    QLabel* 标签6 = nullptr;
    QLabel* 标签10 = nullptr;
    QLabel* 标签4 = nullptr;
    ProjectSelector* 组合框1 = nullptr;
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
    NumberListView* 超级列表框1 = nullptr;
    QPlainTextEdit* 编辑框4 = nullptr;
    StatusBar* 状态条1 = nullptr;
    QTimer* 时钟1 = nullptr;
};

}  // namespace quorvel
