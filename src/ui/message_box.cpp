#include "ui/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <deque>

namespace quorvel::message_box {

namespace {

QString title() { return QCoreApplication::translate("message_box", "信息："); }

// Boxes are shown on the window thread only, so the test records need no lock.
struct TestRecords {
    bool on = false;
    QStringList shown;
    std::deque<bool> answers;
};

TestRecords& records() {
    static TestRecords r;
    return r;
}

QMessageBox::StandardButton run_box(const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) {
    // Owned by the window the person is working in, so that it opens centred over it; still
    // modal to every window of the client. That window may go while the box is up (a late
    // answer closes it): the box then goes with it, and counts as refused.
    QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(title());
    box->setTextFormat(Qt::PlainText);  // service answers must never be read as markup
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(buttons);
    if (default_button != QMessageBox::NoButton) box->setDefaultButton(default_button);
    box->setWindowModality(Qt::ApplicationModal);
    // A box only as wide as "保存成功" leaves the title no room beside the frame's buttons. Qt
    // sizes a message box from its layout, so the least width is a spacer there.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(minimum_width(), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    const int answer = box->exec();
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace

int minimum_width() {
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title()) + 200;
}

void show(const QString& text) {
    if (records().on) {
        records().shown.append(text);
        return;
    }
    run_box(text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ask_yes_no(const QString& text, Default default_answer) {
    TestRecords& r = records();
    if (r.on) {
        r.shown.append(text);
        if (r.answers.empty()) return false;
        const bool yes = r.answers.front();
        r.answers.pop_front();
        return yes;
    }
    return run_box(text, QMessageBox::Yes | QMessageBox::No,
                   default_answer == Default::no ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

void set_test_mode(bool on) {
    records() = TestRecords{};
    records().on = on;
}

bool test_mode() { return records().on; }

QStringList take_shown() {
    QStringList out;
    out.swap(records().shown);
    return out;
}

void queue_answer(bool yes) { records().answers.push_back(yes); }

}  // namespace quorvel::message_box
