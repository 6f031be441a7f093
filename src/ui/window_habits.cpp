/*
 * Gives a window its Escape shortcut and carries its geometry to and from the settings file.
 * keep_place() and restore_place() must be called with the same key, as both work on one section
 * and undo each other's encoding.
 */
#include "ui/window_habits.h"

#include <QByteArray>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "settings/settings_keys.h"

namespace quorvel {

void close_on_escape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

bool restore_place(QWidget* window, const SettingsFile& file, const std::string& key) {
    const std::string kept = file.read_value(settings_keys::window_section(), key);
    if (kept.empty()) return false;
    // Qt puts a window whose place is off every screen back on one.
    return window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(kept)));
}

void keep_place(const QWidget* window, const SettingsFile& file, const std::string& key) {
    // Base64 turns the binary geometry into plain characters that fit a one-line value.
    file.write_value(settings_keys::window_section(), key, window->saveGeometry().toBase64().toStdString());
}

}  // namespace quorvel
