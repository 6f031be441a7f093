/*
 * Turns a window's stay-on-top flag on or off, leaving the window untouched where it already
 * matches.
 */
#include "ui/top_most.h"

#include <QWidget>

namespace quorvel {

void set_top_most(QWidget* window, bool on) {
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) window->show();
}

}  // namespace quorvel
