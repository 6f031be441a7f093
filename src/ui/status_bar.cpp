#include "ui/status_bar.h"

#include <QLabel>

#include "ui/gbk_qstring.h"
#include "ui/service_text.h"

namespace quorvel {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    int left = 0;
    for (std::size_t part = 0; part < parts_.size(); ++part) {
        auto* p = new QLabel(from_gbk(initial_status_texts()[part]), this);
        p->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        p->setGeometry(left, 0, kStatusPartWidths[part], kHeight);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setTextFormat(Qt::PlainText);  // the service's figures are never markup
        p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        parts_[part] = p;
        left += kStatusPartWidths[part];
    }
}

void StatusBar::set_account_text(std::string text) {
    board_.set_account_text(std::move(text));
    render();
}

void StatusBar::apply(const AccountPollResult& result) {
    board_.apply(result);
    render();
}

void StatusBar::set_progress(std::string text) {
    if (text == progress_) return;
    progress_ = std::move(text);
    render();
}

void StatusBar::set_poll_notice(std::string text) {
    if (text == poll_notice_) return;
    poll_notice_ = std::move(text);
    render();
}

QString StatusBar::part_text(int part) const {
    if (part < 0 || part >= static_cast<int>(parts_.size())) return {};
    return parts_[static_cast<std::size_t>(part)]->text();
}

void StatusBar::render() {
    std::array<std::string, 4> texts = board_.texts();
    // The retries of a number run share the part of the limit, which is wide and mostly empty.
    for (const std::string* said : {&progress_, &poll_notice_})
        if (!said->empty()) texts[3] += "    " + *said;
    for (std::size_t part = 0; part < parts_.size(); ++part) show_service_text(parts_[part], texts[part]);
}

}  // namespace quorvel
