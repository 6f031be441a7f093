// An edit box for a whole number: digits only from the keyboard, and a word at the box when a
// typed or pasted character was dropped, so that "-5" never silently becomes "5".
#pragma once

class QLineEdit;

namespace quorvel {

// At most `max_digits` digits when it is above 0.
void accept_digits_only(QLineEdit* edit, int max_digits = 0);

}  // namespace quorvel
