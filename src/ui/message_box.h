// The one message box of the client: title "信息：", plain text, no icon, modal to the
// client's windows. Tests call set_test_mode(true): boxes are then recorded instead of shown,
// and ask_yes_no answers with the next queued answer (default: No).
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::message_box {

void show(const QString& text);
bool ask_yes_no(const QString& text);
void set_test_mode(bool on);
bool test_mode();
QStringList take_shown();     // texts shown since the last call (test mode)
void queue_answer(bool yes);  // next ask_yes_no answer (test mode)

}  // namespace quorvel::message_box
