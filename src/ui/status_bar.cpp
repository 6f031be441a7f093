/*
 * Builds the four labels once and then shows each change along one path: a setter stores the new
 * text or figures and calls render(), which works out all four texts afresh from the board, the
 * progress text and the poll notice. Nothing else writes to the labels after the constructor.
 * Because the last part is rebuilt from its sources, an emptied progress text or notice vanishes
 * from it without extra work.
 */
#include "ui/status_bar.h"

#include <QAccessible>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/service_text.h"

namespace quorvel {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("状态栏"));
    int left = 0;
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        auto* p = new QLabel(shown(initial_status_texts()[part]), this);
        p->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        p->setGeometry(left, 0, kStatusPartWidths[part], kHeight);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setTextFormat(Qt::PlainText);  // the service's figures are never markup
        p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        parts_[part] = p;
        // Each part begins where the one before it ends, so left is the sum of the widths so far.
        left += kStatusPartWidths[part];
    }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QLabel* last = parts_.back();
    // In a window narrower than the design the last part keeps its least width and runs past the
    // right edge.
    last->resize(std::max(kStatusPartWidths.back(), width() - last->x()), kHeight);
}

void StatusBar::set_account_text(ShownText text) {
    board_.set_account_text(std::move(text));
    render();
}

void StatusBar::apply(const AccountPollResult& result) {
    board_.apply(result);
    render();
}

void StatusBar::set_progress(ShownText text) {
    // An unchanged text ends here, so repeated reports cost no render().
    if (text == progress_) return;
    progress_ = std::move(text);
    render();
}

void StatusBar::set_poll_notice(ShownText text) {
    if (text == poll_notice_) return;
    poll_notice_ = std::move(text);
    render();
}

void StatusBar::announce(const QString& text) {
    setAccessibleDescription(text);
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QString StatusBar::part_text(int part) const {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (part < 0 || part >= static_cast<int>(parts_.size())) return {};
    return parts_[static_cast<std::size_t>(part)]->text();
}

void StatusBar::render() {
    std::array<QString, 4> texts;
    for (std::size_t part = 0; part < parts_.size(); ++part) texts[part] = shown(board_.texts()[part]);
    // The retries of a number run share the part of the limit, which is wide and mostly empty.
    for (const ShownText* said : {&progress_, &poll_notice_})
        if (!said->empty()) texts[3] += QStringLiteral("    ") + shown(*said);
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        QLabel* p = parts_[part];
        const QString before = p->text();
        show_service_text(p, to_gbk(texts[part]));
        // A screen reader reads the part again when its text changed.
        if (p->text() != before) {
            QAccessibleEvent event(p, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

}  // namespace quorvel
