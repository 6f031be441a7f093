// What the client's secondary windows do like any desktop window: Escape closes them, they
// open over the window they were opened from, wholly on the screen, and they come back where
// the person left them.
#pragma once

#include <string>

#include "settings/settings_file.h"

class QRect;
class QSize;
class QWidget;

namespace quorvel {

// Escape closes `window`, as its close button does.
void close_on_escape(QWidget* window);

// Shows `window` for the first time: centred over `opener` (the screen when there is none)
// unless it was given a place (restore_place), and in either case wholly inside the screen,
// made smaller where the screen is.
void show_over(QWidget* window, const QWidget* opener);

// Where a window of `frame` size (its frame included) goes centred over `over`, moved and made
// smaller to lie wholly inside `room` (a screen's free area).
QRect centred_inside(const QSize& frame, const QRect& over, const QRect& room);
// `frame` moved, and made smaller where it must, to lie wholly inside `room`.
QRect moved_inside(const QRect& frame, const QRect& room);

// Puts `window` where it was when last kept under `key` (GBK) of the settings file; false when
// nothing was kept or the place is not wholly on a screen now (the caller then gives it its
// default size).
bool restore_place(QWidget* window, const SettingsFile& file, const std::string& key);
// Keeps the size and place of `window` under `key`.
void keep_place(const QWidget* window, const SettingsFile& file, const std::string& key);

}  // namespace quorvel
