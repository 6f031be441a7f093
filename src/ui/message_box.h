// The one message box of the client: title "信息：", plain text the person can select and copy,
// no icon, modal to the client's windows, centred over the window the person is working in.
// Tests call set_test_mode(true): boxes are then recorded instead of shown, and ask_yes_no
// answers with the next queued answer (default: No).
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::message_box {

// The button Enter presses. A question whose Yes destroys data defaults to No.
enum class Default { yes, no };

void show(const QString& text);
bool ask_yes_no(const QString& text, Default default_answer = Default::yes);
void set_test_mode(bool on);
bool test_mode();
QStringList take_shown();     // texts shown since the last call (test mode)
void queue_answer(bool yes);  // next ask_yes_no answer (test mode)

// The least width of a box: room for the title beside the window manager's buttons.
int minimum_width();

}  // namespace quorvel::message_box
