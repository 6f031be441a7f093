// Whether a window stays above all others. Changing the flag hides a window; a window that
// was visible is shown again.
#pragma once

class QWidget;

namespace quorvel {

void set_top_most(QWidget* window, bool on);

}  // namespace quorvel
