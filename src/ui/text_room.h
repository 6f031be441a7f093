// Room for a control's text: the windows are laid out for the design's Chinese texts, and a
// translation may need more.
#pragma once

class QWidget;

namespace quorvel {

// The width `control` needs to show its whole text at its font (a label, a button, a check
// box, a radio button or a group box's title); its present width for other controls.
int needed_width(const QWidget* control);
// Widens `control` to needed_width() where it is narrower; returns by how much.
int widen_to_fit(QWidget* control);
// For a window laid out at fixed places: widens every control (in group boxes too) whose text
// needs more room, moves what stands to its right in the same row along, and widens the group
// boxes and the window to hold them; what ended at the right edge stays there. In Chinese
// every control keeps the design's place and size, as the specified windows have them.
void make_room(QWidget* window);

}  // namespace quorvel
