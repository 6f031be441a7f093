#include "ui/window_habits.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "settings/settings_keys.h"

namespace quorvel {

void close_on_escape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

namespace {

// The free area of the screen that holds `point`, else of the primary screen.
QRect room_at(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool on_a_screen(const QRect& frame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* s) { return s->availableGeometry().contains(frame); });
}

}  // namespace

QRect moved_inside(const QRect& frame, const QRect& room) {
    if (room.isEmpty()) return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(room.size()));
    r.moveLeft(std::clamp(r.left(), room.left(), room.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), room.top(), room.bottom() + 1 - r.height()));
    return r;
}

QRect centred_inside(const QSize& frame, const QRect& over, const QRect& room) {
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(over.center());
    return moved_inside(r, room);
}

void show_over(QWidget* window, const QWidget* opener) {
    window->ensurePolished();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    // The window manager's frame is not known before the window is shown: the opener's tells
    // it. A window's place (pos) is its frame's.
    const bool beside = opener && opener->isVisible();
    const QMargins frame = beside ? QMargins(opener->geometry().left() - opener->frameGeometry().left(),
                                             opener->geometry().top() - opener->frameGeometry().top(),
                                             opener->frameGeometry().right() - opener->geometry().right(),
                                             opener->frameGeometry().bottom() - opener->geometry().bottom())
                                  : QMargins();
    const QSize outer = window->size().grownBy(frame);
    QRect place;
    if (window->testAttribute(Qt::WA_Moved)) {
        place = moved_inside(QRect(window->pos(), outer), room_at(window->pos() + QPoint(outer.width() / 2, 0)));
    } else {
        const QRect over = beside ? opener->frameGeometry() : room_at(QPoint(0, 0));
        place = centred_inside(outer, over, room_at(over.center()));
    }
    window->resize(place.size().shrunkBy(frame).expandedTo(window->minimumSize()));
    window->move(place.topLeft());
    window->show();
    // Where the platform knows the window's own frame once it is shown, that frame counts.
    const QRect shown = window->frameGeometry();
    const QRect room = room_at(shown.center());
    if (!room.isEmpty() && !room.contains(shown)) window->move(moved_inside(shown, room).topLeft());
}

bool restore_place(QWidget* window, const SettingsFile& file, const std::string& key) {
    const std::string kept = file.read_value(settings_keys::window_section(), key);
    if (kept.empty()) return false;
    // A place on a screen that is gone, or partly off the screen, is not used.
    const QRect before = window->geometry();
    const bool moved = window->testAttribute(Qt::WA_Moved), resized = window->testAttribute(Qt::WA_Resized);
    if (window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(kept))) &&
        on_a_screen(window->frameGeometry()))
        return true;
    window->setGeometry(before);
    window->setAttribute(Qt::WA_Moved, moved);
    window->setAttribute(Qt::WA_Resized, resized);
    return false;
}

void keep_place(const QWidget* window, const SettingsFile& file, const std::string& key) {
    // Base64 turns the binary geometry into plain characters that fit a one-line value.
    file.write_value(settings_keys::window_section(), key, window->saveGeometry().toBase64().toStdString());
}

}  // namespace quorvel
