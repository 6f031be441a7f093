// The page of the options beyond the first client's (the section "扩展设置"): whether the code
// poll starts by itself, what happens when a code arrives, a pattern for codes without the
// keyword, the proxy, how long the history is kept, the interface's language. Reached from
// SettingsWindow.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "settings/extended_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class PasswordStore;

class ExtendedSettingsWindow : public QWidget {
    Q_OBJECT
public:
    // `store` keeps the proxy's password (never the file); null: no password is kept.
    explicit ExtendedSettingsWindow(SettingsFile file, PasswordStore* store = nullptr, QWidget* parent = nullptr);

    // The key under which the proxy's password is kept in the password store.
    static std::string proxy_password_key(const ExtendedSettings& settings);

    // Brings the proxy's part forward: the focus on its choice.
    void show_proxy_part();

    QGroupBox* rental_group;
    QCheckBox* keep_filter_box;
    QGroupBox* poll_group;
    QCheckBox* poll_after_rental_box;
    QGroupBox* arrival_group;
    QCheckBox* notify_box;
    QCheckBox* sound_box;
    QLineEdit* sound_file_edit;
    QPushButton* sound_file_button;
    QCheckBox* copy_box;
    QGroupBox* pattern_group;
    QLineEdit* pattern_edit;
    QGroupBox* proxy_group;
    QRadioButton* proxy_none;
    QRadioButton* proxy_system;
    QRadioButton* proxy_manual;
    QComboBox* proxy_type;
    QLineEdit* proxy_host;
    QLineEdit* proxy_port;
    QLineEdit* proxy_user;
    QLineEdit* proxy_password;
    QGroupBox* history_group;
    QLineEdit* history_days;
    QGroupBox* language_group;
    QComboBox* language_choice;
    QPushButton* save_button;

private:
    struct Refusal {
        QWidget* field;
        QString message;
    };

    void load();
    ExtendedSettings read_controls() const;
    // What makes `settings` unusable, naming the field; nothing when they can be saved.
    std::optional<Refusal> refusal(const ExtendedSettings& settings) const;
    void save();
    // The proxy's password to the store (or this run only); `told` is shown once that is done.
    void keep_password(const ExtendedSettings& settings, QString told);
    void show_proxy_mode();

    SettingsFile file_;
    PasswordStore* store_;
    // The key whose password the store was asked for, and whether the box holds what the
    // store answered or what the person typed; until then a save leaves the stored one alone.
    std::string asked_key_;
    bool password_known_ = true;
};

}  // namespace quorvel
