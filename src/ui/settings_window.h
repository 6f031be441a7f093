// The window that edits the verification settings.
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

#include "settings/settings_file.h"
#include "settings/verification_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class ExtendedSettingsWindow;
class PasswordStore;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // `main_window`, when given and kept on top, becomes an ordinary window so that it does
    // not cover this one; nothing else about it changes.
    // `store` keeps the proxy's password for the extended settings page; it may be null.
    explicit SettingsWindow(QWidget* main_window = nullptr, SettingsFile file = SettingsFile(),
                            PasswordStore* store = nullptr, QWidget* parent = nullptr);

    // Closes the extended settings page with it.
    ~SettingsWindow() override;

    // The extended settings page opened from 扩展按钮, while it is open.
    ExtendedSettingsWindow* extended_window() const;

    QGroupBox* 分组框1;
    QCheckBox* 选择框1;
    QCheckBox* 选择框2;
    QCheckBox* 选择框3;
    QLabel* 标签1;
    QLineEdit* 编辑框1;
    QLabel* 标签2;
    QLabel* 标签3;
    QLineEdit* 编辑框2;
    QLabel* 标签4;
    QGroupBox* 分组框2;
    QCheckBox* 选择框4;
    QLabel* 标签5;
    QLineEdit* 编辑框3;
    QRadioButton* 单选框1;
    QRadioButton* 单选框2;
    QLineEdit* 编辑框4;
    QLabel* 标签6;
    QLabel* 标签7;
    QPushButton* 按钮1;
    // Beside the window's own controls: opens the extended settings page.
    QPushButton* 扩展按钮;

private:
    void open_extended();

    void load();
    // Puts a box that breaks its rule right; `tell`: the person changed it, and is told on save.
    void repair(QLineEdit* edit, SettingsBox box, bool tell);
    void repair_all(bool tell);
    void save();

    SettingsFile file_;
    // Values of the person's that were repaired since the last save, each box's last.
    std::map<SettingsBox, ShownText> repairs_;
    PasswordStore* store_;
    QPointer<ExtendedSettingsWindow> extended_;
};

}  // namespace quorvel
