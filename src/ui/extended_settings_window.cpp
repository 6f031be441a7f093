#include "ui/extended_settings_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "account/password_store.h"
#include "client/code_finder.h"
#include "client/proxy_setup.h"
#include "settings/verification_settings.h"
#include "text/charset.h"
#include "ui/core_text.h"
#include "ui/digit_box.h"
#include "ui/file_dialog.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/text_room.h"
#include "ui/window_habits.h"

namespace quorvel {

namespace {

// Names and positions a control and hands it back with its own type, so creation and assignment
// fit one line. Coordinates are relative to the control's parent, which for most of them is a
// group box.
template <typename Control>
Control* place(Control* control, const char* name, int x, int y, int w, int h) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(x, y, w, h);
    return control;
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    // The default format guesses whether a text is rich text; plain text shows any markup
    // characters as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

ExtendedSettingsWindow::ExtendedSettingsWindow(SettingsFile file, PasswordStore* store, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), store_(store) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ExtendedSettingsWindow"));
    setWindowTitle(tr("扩展设置"));
    setFixedSize(330, 582);

    rental_group = place(new QGroupBox(tr("获取号码"), this), "rental_group", 8, 8, 314, 44);
    keep_filter_box =
        place(new QCheckBox(tr("切换项目时保留归属地筛选"), rental_group), "keep_filter_box", 12, 20, 290, 18);
    keep_filter_box->setToolTip(tr("换项目后筛选归属地、地区和服务商保持不变"));

    poll_group = place(new QGroupBox(tr("获取验证码"), this), "poll_group", 8, 58, 314, 44);
    poll_after_rental_box =
        place(new QCheckBox(tr("租到号码后自动获取验证码"), poll_group), "poll_after_rental_box", 12, 20, 290, 18);
    poll_after_rental_box->setToolTip(tr("新租到的号码和重新登陆后恢复的号码不用点击获取验证码"));

    arrival_group = place(new QGroupBox(tr("到码提醒"), this), "arrival_group", 8, 108, 314, 112);
    notify_box = place(new QCheckBox(tr("桌面通知"), arrival_group), "notify_box", 12, 22, 120, 18);
    sound_box = place(new QCheckBox(tr("提示音"), arrival_group), "sound_box", 140, 22, 120, 18);
    label(arrival_group, tr("声音文件:"), 12, 46, 60, 22);
    sound_file_edit = place(new QLineEdit(arrival_group), "sound_file_edit", 72, 46, 176, 22);
    sound_file_edit->setPlaceholderText(tr("留空: 客户端自带的提示音"));
    sound_file_button = place(new QPushButton(tr("浏览"), arrival_group), "sound_file_button", 252, 46, 52, 22);
    copy_box = place(new QCheckBox(tr("到码后立即复制手机号和验证码"), arrival_group), "copy_box", 12, 78, 290, 18);

    pattern_group = place(new QGroupBox(tr("没有关键字时的验证码"), this), "pattern_group", 8, 226, 314, 58);
    label(pattern_group, tr("规则:"), 12, 24, 40, 22);
    pattern_edit = place(new QLineEdit(pattern_group), "pattern_edit", 52, 24, 252, 22);
    pattern_edit->setPlaceholderText(tr("留空: 短信里的4到8位数字"));
    pattern_edit->setToolTip(tr("正则表达式;第一个括号里的内容,没有括号时整个匹配,就是验证码"));

    proxy_group = place(new QGroupBox(tr("代理"), this), "proxy_group", 8, 290, 314, 134);
    proxy_none = place(new QRadioButton(tr("不使用"), proxy_group), "proxy_none", 12, 22, 76, 18);
    proxy_system = place(new QRadioButton(tr("系统代理"), proxy_group), "proxy_system", 92, 22, 90, 18);
    proxy_manual = place(new QRadioButton(tr("手动设置"), proxy_group), "proxy_manual", 186, 22, 90, 18);
    auto* modes = new QButtonGroup(proxy_group);
    for (QRadioButton* b : {proxy_none, proxy_system, proxy_manual}) modes->addButton(b);
    QLabel* type_caption = label(proxy_group, tr("类型:"), 12, 46, 44, 22);
    proxy_type = place(new QComboBox(proxy_group), "proxy_type", 56, 46, 96, 22);
    // A combo box is named by its caption: its own name is the chosen item.
    type_caption->setBuddy(proxy_type);
    for (ProxyType t : {ProxyType::http, ProxyType::https, ProxyType::socks5})
        proxy_type->addItem(from_gbk(proxy_type_text(t)), static_cast<int>(t));
    label(proxy_group, tr("地址:"), 12, 74, 44, 22);
    proxy_host = place(new QLineEdit(proxy_group), "proxy_host", 56, 74, 150, 22);
    label(proxy_group, tr("端口:"), 212, 74, 36, 22);
    proxy_port = place(new QLineEdit(proxy_group), "proxy_port", 248, 74, 56, 22);
    accept_digits_only(proxy_port, 5);
    label(proxy_group, tr("用户名:"), 12, 102, 44, 22);
    proxy_user = place(new QLineEdit(proxy_group), "proxy_user", 56, 102, 96, 22);
    label(proxy_group, tr("密码:"), 160, 102, 36, 22);
    proxy_password = place(new QLineEdit(proxy_group), "proxy_password", 196, 102, 108, 22);
    proxy_password->setEchoMode(QLineEdit::Password);
    if (!store_) proxy_password->setToolTip(tr("没有可用的密码存储,代理密码只在本次运行中有效"));

    history_group = place(new QGroupBox(tr("历史记录"), this), "history_group", 8, 430, 314, 52);
    label(history_group, tr("保留天数:"), 12, 22, 64, 22);
    history_days = place(new QLineEdit(history_group), "history_days", 76, 22, 56, 22);
    accept_digits_only(history_days, 4);
    history_days->setToolTip(tr("%1 到 %2 天").arg(kMinHistoryDays).arg(kMaxHistoryDays));
    label(history_group, tr("天"), 138, 22, 20, 22);

    language_group = place(new QGroupBox(tr("界面语言"), this), "language_group", 8, 488, 314, 52);
    QLabel* language_caption = label(language_group, tr("语言:"), 12, 22, 40, 22);
    language_choice = place(new QComboBox(language_group), "language_choice", 52, 22, 110, 22);
    language_caption->setBuddy(language_choice);
    // The languages by their own names, the same in every language.
    language_choice->addItem(tr("跟随系统"), static_cast<int>(LanguageChoice::system));
    language_choice->addItem(QStringLiteral("中文"), static_cast<int>(LanguageChoice::chinese));
    language_choice->addItem(QStringLiteral("English"), static_cast<int>(LanguageChoice::english));
    label(language_group, tr("重新启动客户端后生效"), 168, 22, 138, 22);

    save_button = place(new QPushButton(tr("保存"), this), "save_button", 242, 550, 80, 24);

    // Names for the boxes whose captions stand beside them, and what a caption leaves unsaid.
    sound_file_edit->setAccessibleName(tr("声音文件"));
    sound_file_edit->setAccessibleDescription(sound_file_edit->placeholderText());
    sound_file_button->setAccessibleName(tr("选择声音文件"));
    pattern_edit->setAccessibleName(tr("验证码规则"));
    pattern_edit->setAccessibleDescription(pattern_edit->toolTip());
    proxy_type->setAccessibleName(tr("代理类型"));
    proxy_host->setAccessibleName(tr("代理地址"));
    proxy_port->setAccessibleName(tr("代理端口"));
    proxy_user->setAccessibleName(tr("代理用户名"));
    proxy_password->setAccessibleName(tr("代理密码"));
    history_days->setAccessibleName(tr("历史记录保留天数"));
    history_days->setAccessibleDescription(history_days->toolTip());
    language_choice->setAccessibleName(tr("界面语言"));
    language_choice->setAccessibleDescription(tr("重新启动客户端后生效"));

    connect(sound_file_button, &QPushButton::clicked, this, [this] {
        // Not a nested event loop: the dialog answers through its signal.
        QFileDialog* dialog =
            client_file_dialog(this, tr("选择提示音"), sound_file_edit->text(), QStringLiteral("WAV (*.wav)"));
        dialog->setObjectName(QStringLiteral("sound_file_dialog"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
            if (!chosen.isEmpty()) sound_file_edit->setText(chosen);
        });
        dialog->open();
    });
    connect(modes, &QButtonGroup::buttonClicked, this, [this] { show_proxy_mode(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(proxy_password, &QLineEdit::textEdited, this, [this] { password_known_ = true; });
    close_on_escape(this);
    make_room(this);
    load();
}

// Moves the keyboard focus to the proxy choice in force. Focusing a fixed radio button instead
// would not show which mode is selected.
void ExtendedSettingsWindow::show_proxy_part() {
    QRadioButton* chosen = proxy_manual->isChecked()   ? proxy_manual
                           : proxy_system->isChecked() ? proxy_system
                                                       : proxy_none;
    chosen->setFocus(Qt::OtherFocusReason);
}

std::string ExtendedSettingsWindow::proxy_password_key(const ExtendedSettings& s) {
    // The qualification matters: unqualified, the name would find this member first and call
    // itself without end.
    return quorvel::proxy_password_key(s);
}

void ExtendedSettingsWindow::load() {
    const ExtendedSettings s = load_extended_settings(file_);
    notify_box->setChecked(s.notify);
    sound_box->setChecked(s.sound);
    sound_file_edit->setText(from_gbk(s.sound_file));
    copy_box->setChecked(s.copy_on_arrival);
    poll_after_rental_box->setChecked(s.poll_after_rental);
    keep_filter_box->setChecked(s.keep_filter);
    pattern_edit->setText(from_gbk(s.code_pattern));
    proxy_none->setChecked(s.proxy_mode == ProxyMode::none);
    proxy_system->setChecked(s.proxy_mode == ProxyMode::system);
    proxy_manual->setChecked(s.proxy_mode == ProxyMode::manual);
    proxy_type->setCurrentIndex(proxy_type->findData(static_cast<int>(s.proxy_type)));
    proxy_host->setText(from_gbk(s.proxy_host));
    proxy_port->setText(s.proxy_port > 0 ? QString::number(s.proxy_port) : QString());
    proxy_user->setText(from_gbk(s.proxy_user));
    history_days->setText(QString::number(s.history_days));
    language_choice->setCurrentIndex(std::max(0, language_choice->findData(static_cast<int>(s.language))));
    show_proxy_mode();
    if (s.proxy_mode != ProxyMode::manual || s.proxy_user.empty()) return;
    // Saved earlier in this run: newer than anything a store holds.
    if (auto password = proxy_setup::kept_for_run(proxy_password_key(s))) {
        proxy_password->setText(from_gbk(*password));
        return;
    }
    if (store_) {
        QPointer<ExtendedSettingsWindow> guard(this);
        const QString shown = proxy_password->text();
        asked_key_ = proxy_password_key(s);
        password_known_ = false;
        store_->load(asked_key_, [guard, shown](std::string password) {
            // A late answer never overwrites what the person typed meanwhile.
            if (!guard || guard->password_known_) return;
            guard->password_known_ = true;
            if (password.empty() || guard->proxy_password->text() != shown) return;
            guard->proxy_password->setText(from_gbk(password));
        });
    }
}

ExtendedSettings ExtendedSettingsWindow::read_controls() const {
    ExtendedSettings s;
    s.notify = notify_box->isChecked();
    s.sound = sound_box->isChecked();
    s.sound_file = to_gbk(sound_file_edit->text().trimmed());
    s.copy_on_arrival = copy_box->isChecked();
    s.poll_after_rental = poll_after_rental_box->isChecked();
    s.keep_filter = keep_filter_box->isChecked();
    s.code_pattern = to_gbk(pattern_edit->text());
    s.proxy_mode = proxy_manual->isChecked()   ? ProxyMode::manual
                   : proxy_system->isChecked() ? ProxyMode::system
                                               : ProxyMode::none;
    s.proxy_type = static_cast<ProxyType>(proxy_type->currentData().toInt());
    s.proxy_host = to_gbk(proxy_host->text().trimmed());
    const int port = proxy_port->text().toInt();
    s.proxy_port = port >= 1 && port <= 65535 ? port : 0;
    s.proxy_user = to_gbk(proxy_user->text());
    s.history_days = std::clamp(history_days->text().toInt(), kMinHistoryDays, kMaxHistoryDays);
    s.language = static_cast<LanguageChoice>(language_choice->currentData().toInt());
    return s;
}

// Returns the first problem as the control to visit and the message to show, or nothing when the
// settings can be saved. Proxy fields are checked only in manual mode, so unfinished ones do not
// block saving in the other modes.
std::optional<ExtendedSettingsWindow::Refusal> ExtendedSettingsWindow::refusal(const ExtendedSettings& s) const {
    if (s.proxy_mode == ProxyMode::manual) {
        if (s.proxy_host.empty()) return Refusal{proxy_host, tr("代理地址不能为空")};
        if (s.proxy_port == 0) return Refusal{proxy_port, tr("代理端口应为1到65535之间的数字")};
        // Tries the address on a sample URL with an empty password; only whether a usable route
        // results is of interest.
        if (!proxy_route(proxy_setup::config_of(s, {}), "http://127.0.0.1/").usable)
            return Refusal{proxy_host, tr("代理地址无效: ") + from_gbk(s.proxy_host)};
    }
    // Run against an empty text, because only the validity of the expression matters here, not a
    // match.
    if (!s.code_pattern.empty() && !code_by_pattern({}, s.code_pattern).valid)
        return Refusal{pattern_edit, tr("验证码规则不是有效的正则表达式")};
    if (!s.sound_file.empty()) {
        // Takes the path from the box rather than from `s`, which holds it converted to GBK.
        const QFileInfo sound(sound_file_edit->text().trimmed());
        if (!sound.isFile() || !sound.isReadable())
            return Refusal{sound_file_edit, tr("声音文件不存在: ") + sound.filePath()};
    }
    return std::nullopt;
}

void ExtendedSettingsWindow::save() {
    const ExtendedSettings s = read_controls();
    // What cannot work is not saved: the person is told which field, and taken there.
    if (const auto refused = refusal(s)) {
        message_box::show(refused->message);
        refused->field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(refused->field)) edit->selectAll();
        return;
    }
    QString told = tr("保存成功");
    if (history_days->text().toInt() != s.history_days)
        told += QLatin1Char('\n') +
                tr("保留天数为%1到%2天, 已改为%3").arg(kMinHistoryDays).arg(kMaxHistoryDays).arg(s.history_days);
    history_days->setText(QString::number(s.history_days));
    proxy_port->setText(s.proxy_port > 0 ? QString::number(s.proxy_port) : QString());
    if (!save_extended_settings(file_, s)) {
        message_box::show(tr("保存失败"));
        return;
    }
    // Saved before the store answered, for the same proxy: the empty box is not the password.
    const bool keep_stored = !password_known_ && proxy_password_key(s) == asked_key_;
    // The exchanges that start from now on go the new way.
    if (keep_stored) {
        proxy_setup::apply_from_file(file_, store_);
    } else if (s.proxy_mode == ProxyMode::manual && !s.proxy_user.empty()) {
        keep_password(s, told);
        return;
    } else {
        proxy_setup::apply(s, {});
    }
    message_box::show(told);
}

// Puts the proxy in force with the password from the box, then hands that password to the store.
// save() has already written the file by now. `told` is taken by value because more lines may be
// added and the callback needs its own copy.
void ExtendedSettingsWindow::keep_password(const ExtendedSettings& s, QString told) {
    const std::string key = proxy_password_key(s);
    const std::string password = to_gbk(proxy_password->text());
    proxy_setup::apply(s, password);
    // In force for this run whatever the store does with it.
    proxy_setup::keep_for_run(key, password);
    // The password goes to the password store, never the file; an empty one removes it.
    if (!store_) {
        if (!password.empty()) told += QLatin1Char('\n') + tr("没有可用的密码存储,代理密码只在本次运行中有效");
        message_box::show(told);
        return;
    }
    // Stays disabled until the store answers, so a second save cannot start while this one is
    // pending.
    save_button->setEnabled(false);
    QPointer<ExtendedSettingsWindow> guard(this);
    // The message is shown even if the window has closed meanwhile; only the button needs the
    // guard. `stored` is false for an empty password, where a failure to keep it is not worth a
    // warning.
    store_->save(key, password, [guard, told, stored = !password.empty()](bool kept) {
        if (guard) guard->save_button->setEnabled(true);
        message_box::show(
            kept || !stored ? told : told + QLatin1Char('\n') + tr("没有可用的密码存储,代理密码只在本次运行中有效"));
    });
}

// Enables the proxy fields only in manual mode. Their contents stay, so switching back and forth
// loses nothing, and read_controls() still reads them while they are disabled.
void ExtendedSettingsWindow::show_proxy_mode() {
    const bool manual = proxy_manual->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{proxy_type, proxy_host, proxy_port, proxy_user})
        w->setEnabled(manual);
    proxy_password->setEnabled(manual);
}

}  // namespace quorvel
