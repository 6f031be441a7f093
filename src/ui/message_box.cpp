#include "ui/message_box.h"

#include <QMessageBox>
#include <deque>

namespace quorvel::message_box {

namespace {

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

QMessageBox::StandardButton run_box(const QString& text, QMessageBox::StandardButtons buttons) {
    // No owner window: the box belongs to the client as a whole and blocks all its windows.
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("信息："));
    box.setTextFormat(Qt::PlainText);  // service answers must never be read as markup
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(buttons);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void show(const QString& text) {
    if (records().on) {
        records().shown.append(text);
        return;
    }
    run_box(text, QMessageBox::Ok);
}

bool ask_yes_no(const QString& text) {
    TestRecords& r = records();
    if (r.on) {
        r.shown.append(text);
        if (r.answers.empty()) return false;
        const bool yes = r.answers.front();
        r.answers.pop_front();
        return yes;
    }
    return run_box(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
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
