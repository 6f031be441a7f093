// What the client's secondary windows do like any desktop window: Escape closes them, and
// they come back where the person left them.
#pragma once

#include <string>

#include "settings/settings_file.h"

class QWidget;

namespace quorvel {

// Escape closes `window`, as its close button does.
void close_on_escape(QWidget* window);

// Puts `window` where it was when last kept under `key` (GBK) of the settings file; false when
// nothing was kept (the caller then gives it its default size).
bool restore_place(QWidget* window, const SettingsFile& file, const std::string& key);
// Keeps the size and place of `window` under `key`.
void keep_place(const QWidget* window, const SettingsFile& file, const std::string& key);

}  // namespace quorvel
