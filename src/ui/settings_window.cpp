#include "ui/settings_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/core_text.h"
#include "ui/digit_box.h"
#include "ui/extended_settings_window.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/text_room.h"
#include "ui/top_most.h"
#include "ui/window_habits.h"

namespace quorvel {

namespace {

template <typename Control>
Control* place(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(x, y, w, h);
    if constexpr (std::is_same_v<Control, QLabel>) control->setTextFormat(Qt::PlainText);
    return control;
}

QLineEdit* place_edit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(x, y, w, h);
    return edit;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* main_window, SettingsFile file, PasswordStore* store, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), store_(store) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("设置"));
    // Client area of a 331 x 331 window with a classic frame.
    setFixedSize(325, 306);

    分组框1 = place<QGroupBox>(this, "分组框1", tr("参数设置"), 8, 8, 304, 120);
    选择框1 = place<QCheckBox>(分组框1, "选择框1", tr("自动复制手机号"), 16, 24, 112, 16);
    选择框2 = place<QCheckBox>(分组框1, "选择框2", tr("自动复制验证码"), 176, 24, 104, 16);
    选择框3 = place<QCheckBox>(分组框1, "选择框3", tr("自动获取验证码"), 16, 48, 104, 16);
    标签1 = place<QLabel>(分组框1, "标签1", tr("获取验证码间隔时间:"), 16, 74, 112, 16);
    编辑框1 = place_edit(分组框1, "编辑框1", QStringLiteral("3"), 132, 68, 56, 22);
    标签2 = place<QLabel>(分组框1, "标签2", tr("秒"), 199, 74, 40, 16);
    标签3 = place<QLabel>(分组框1, "标签3", tr("持续验证码时间:"), 16, 96, 112, 16);
    编辑框2 = place_edit(分组框1, "编辑框2", QStringLiteral("15"), 132, 90, 56, 22);
    标签4 = place<QLabel>(分组框1, "标签4", tr("分钟(最大15分钟)"), 198, 96, 98, 16);

    分组框2 = place<QGroupBox>(this, "分组框2", tr("提取验证码设置"), 8, 152, 304, 120);
    选择框4 = place<QCheckBox>(分组框2, "选择框4", tr("自动提取验证码"), 12, 24, 104, 16);
    标签5 = place<QLabel>(分组框2, "标签5", tr("关键字:"), 12, 42, 56, 24);
    编辑框3 = place_edit(分组框2, "编辑框3", QString(), 68, 44, 72, 22);
    单选框1 = place<QRadioButton>(分组框2, "单选框1", tr("前"), 152, 50, 32, 16);
    单选框2 = place<QRadioButton>(分组框2, "单选框2", tr("后"), 188, 50, 40, 16);
    编辑框4 = place_edit(分组框2, "编辑框4", QString(), 236, 44, 32, 22);
    标签6 = place<QLabel>(分组框2, "标签6", tr("位"), 276, 42, 16, 24);
    标签7 = place<QLabel>(分组框2, "标签7", tr("如短信内容:您的验证码888888【XXXX】\n则关键为\"验证码\"选择后8位"), 16,
                          80, 264, 32);

    按钮1 = place<QPushButton>(this, "按钮1", tr("保存"), 232, 280, 80, 24);
    扩展按钮 = place<QPushButton>(this, "扩展按钮", tr("扩展设置..."), 8, 280, 88, 24);
    connect(扩展按钮, &QPushButton::clicked, this, [this] { open_extended(); });

    // Digits only from the keyboard; the box's repair handles empty and out-of-range values.
    accept_digits_only(编辑框1);
    accept_digits_only(编辑框2);
    for (auto [edit, box] : {std::pair{编辑框1, SettingsBox::interval}, std::pair{编辑框2, SettingsBox::duration},
                             std::pair{编辑框3, SettingsBox::keyword}, std::pair{编辑框4, SettingsBox::digits}}) {
        // Repaired when the person has finished with the box (leaving it, or Enter), not at
        // every keystroke: "10" can then be typed through "1", and "16" through "1".
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, box] { repair(edit, box, true); });
        // Typed anew: an earlier repair of this box is no longer news.
        connect(edit, &QLineEdit::textEdited, this, [this, box] { repairs_.erase(box); });
    }
    编辑框1->setToolTip(tr("%1 到 %2 秒").arg(kMinPollIntervalSeconds).arg(kMaxPollIntervalSeconds));
    编辑框2->setToolTip(tr("%1 到 %2 分钟").arg(kMinPollMinutes).arg(kMaxPollMinutes));
    // Names for the boxes and the two choices whose captions alone say too little.
    编辑框1->setAccessibleName(tr("获取验证码间隔时间(秒)"));
    编辑框1->setAccessibleDescription(编辑框1->toolTip());
    编辑框2->setAccessibleName(tr("持续验证码时间(分钟)"));
    编辑框2->setAccessibleDescription(编辑框2->toolTip());
    编辑框3->setAccessibleName(tr("关键字"));
    编辑框3->setAccessibleDescription(tr("短信中标出验证码位置的文字"));
    单选框1->setAccessibleName(tr("验证码在关键字前"));
    单选框2->setAccessibleName(tr("验证码在关键字后"));
    编辑框4->setAccessibleName(tr("验证码位数"));
    扩展按钮->setAccessibleDescription(tr("到码提醒、验证码规则、代理、历史记录和界面语言"));
    connect(按钮1, &QPushButton::clicked, this, [this] { save(); });
    // Tab follows the screen: the bottom row from the left.
    setTabOrder(编辑框4, 扩展按钮);
    setTabOrder(扩展按钮, 按钮1);
    close_on_escape(this);
    make_room(this);

    // A main window kept on top would cover this one; its own "顶置" state stays as it is.
    if (main_window) set_top_most(main_window, false);
    load();
}

SettingsWindow::~SettingsWindow() { delete extended_.data(); }

ExtendedSettingsWindow* SettingsWindow::extended_window() const { return extended_.data(); }

void SettingsWindow::open_extended() {
    if (!extended_) {
        // A window of its own, deleted when closed.
        extended_ = new ExtendedSettingsWindow(file_, store_);
        show_over(extended_, this);
        return;
    }
    extended_->showNormal();
    extended_->raise();
    extended_->activateWindow();
}

void SettingsWindow::load() {
    const VerificationSettings s = load_verification_settings(file_);
    选择框1->setChecked(s.copy_number);
    选择框2->setChecked(s.copy_code);
    选择框3->setChecked(s.auto_poll);
    选择框4->setChecked(s.extract);
    编辑框1->setText(from_gbk(s.interval));
    编辑框2->setText(from_gbk(s.duration));
    编辑框3->setText(from_gbk(s.keyword));
    // Radio buttons in one group cannot be cleared one by one; neither stored flag set means
    // neither is checked.
    if (s.code_before) 单选框1->setChecked(true);
    if (s.code_after) 单选框2->setChecked(true);
    编辑框4->setText(from_gbk(s.digits));
    // Every loaded value must pass its box's rule.
    repair_all(false);
}

void SettingsWindow::repair(QLineEdit* edit, SettingsBox box, bool tell) {
    const std::string typed = to_gbk(edit->text());
    const auto repaired = repair_setting(box, typed);
    if (!repaired) return;
    edit->setText(from_gbk(*repaired));
    if (tell) repairs_[box] = repair_notice(box, *repaired);
}

void SettingsWindow::repair_all(bool tell) {
    repair(编辑框1, SettingsBox::interval, tell);
    repair(编辑框2, SettingsBox::duration, tell);
    repair(编辑框3, SettingsBox::keyword, tell);
    repair(编辑框4, SettingsBox::digits, tell);
}

void SettingsWindow::save() {
    // A box the person is still in has not been repaired yet: what is saved passed its rule.
    repair_all(true);
    VerificationSettings s;
    s.copy_number = 选择框1->isChecked();
    s.copy_code = 选择框2->isChecked();
    s.auto_poll = 选择框3->isChecked();
    s.interval = to_gbk(编辑框1->text());
    s.duration = to_gbk(编辑框2->text());
    s.extract = 选择框4->isChecked();
    s.keyword = to_gbk(编辑框3->text());
    s.code_before = 单选框1->isChecked();
    s.code_after = 单选框2->isChecked();
    s.digits = to_gbk(编辑框4->text());
    // A write that did not reach the disk is not reported as saved; a value the client changed
    // is told with the success.
    if (!save_verification_settings(file_, s)) {
        message_box::show(tr("保存失败"));
        return;
    }
    QString told = tr("保存成功");
    for (const auto& [box, notice] : repairs_) told += QLatin1Char('\n') + shown(notice);
    repairs_.clear();
    message_box::show(told);
}

}  // namespace quorvel
