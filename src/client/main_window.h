// MainWindow: the client's working window. It holds the controls under their design names,
// forwards each event to the plain objects of src/client and renders what comes back.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "app/session_state.h"
#include "client/filters.h"
#include "settings/settings_file.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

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
    ~MainWindow() override;

    // Status bar parts 0 to 3.
    void set_account_text(const QString& text);
    QString status_part_text(int part) const;

    // The window-thread half of a catalogue load: stores and parses the answer and refills
    // the project selector when it holds projects. Returns the number of projects found.
    int apply_catalogue_answer(std::string answer);

signals:
    void login_requested();
    // A catalogue answer has been applied (creation, refresh or search).
    void catalogue_applied(int projects);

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

    SessionState& session_;
    const SettingsFile settings_;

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
