#include "ui/text_room.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "ui/translations.h"

namespace quorvel {

int needed_width(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        // Not sizeHint(): styles give a button with text a least width the design's are below.
        const QStyle* style = button->style();
        int text = button->fontMetrics().horizontalAdvance(button->text());
        if (!button->icon().isNull()) text += button->iconSize().width() + 4;
        // The margins as Qt's styles add them to a button's text.
        return text + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        return std::max(group->width(), label.right() + 1 + label.left());
    }
    if (qobject_cast<const QLabel*>(control) || qobject_cast<const QAbstractButton*>(control))
        return control->sizeHint().width();
    return control->width();
}

int widen_to_fit(QWidget* control) {
    const int missing = std::max(0, needed_width(control) - control->width());
    if (missing > 0) control->resize(control->width() + missing, control->height());
    return missing;
}

namespace {

// Children at fixed places; laid-out windows take care of themselves.
QList<QWidget*> placed_children(QWidget* parent) {
    QList<QWidget*> out;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow()) out << w;
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return out;
}

bool same_row(const QWidget* a, const QWidget* b) {
    return a->y() < b->geometry().bottom() && b->y() < a->geometry().bottom();
}

// Returns by how much `parent` must grow to the right to hold its children as before.
int arrange(QWidget* parent) {
    const QList<QWidget*> children = placed_children(parent);
    int old_right = 0;
    for (QWidget* c : children) old_right = std::max(old_right, c->geometry().right());
    QList<QWidget*> at_edge;
    for (QWidget* c : children)
        if (c->geometry().right() >= old_right - 2) at_edge << c;
    QHash<QWidget*, int> design_x;
    for (QWidget* c : children) design_x.insert(c, c->x());
    for (QWidget* c : children) {
        const int right = c->geometry().right();
        const int grown = qobject_cast<QGroupBox*>(c) ? std::max(0, arrange(c)) : widen_to_fit(c);
        if (grown == 0) continue;
        if (qobject_cast<QGroupBox*>(c)) c->resize(c->width() + grown, c->height());
        for (QWidget* other : children)
            if (other != c && other->x() > right && same_row(c, other)) other->move(other->x() + grown, other->y());
    }
    // What stood in one column stands in one column still: at the place of its most moved.
    for (QWidget* c : children) {
        int x = c->x();
        for (QWidget* other : children)
            if (design_x.value(other) == design_x.value(c)) x = std::max(x, other->x());
        const int moved = x - c->x();
        if (moved == 0) continue;
        for (QWidget* other : children)
            if (other != c && other->x() > c->geometry().right() && same_row(c, other))
                other->move(other->x() + moved, other->y());
        c->move(x, c->y());
    }
    int new_right = 0;
    for (QWidget* c : children) new_right = std::max(new_right, c->geometry().right());
    const int growth = std::max(0, new_right - old_right);
    // What ended at the right edge ends there still: a group box reaches it, a button moves to it.
    for (QWidget* c : at_edge) {
        const int short_of = new_right - c->geometry().right();
        if (short_of <= 0) continue;
        if (qobject_cast<QGroupBox*>(c))
            c->resize(c->width() + short_of, c->height());
        else
            c->move(c->x() + short_of, c->y());
    }
    return growth;
}

}  // namespace

void make_room(QWidget* window) {
    if (current_language() == Language::chinese) return;
    const int growth = arrange(window);
    if (growth > 0) window->setFixedSize(window->width() + growth, window->height());
}

}  // namespace quorvel
