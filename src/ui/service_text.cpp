/*
 * Bounds a GBK text for a label: one short line is shown, and a longer piece goes escaped into the
 * tooltip. Both cuts come before the conversion, so a huge text is never converted whole.
 */
#include "ui/service_text.h"

#include <QLabel>

#include "text/text.h"
#include "ui/gbk_qstring.h"

namespace quorvel {

namespace {
constexpr std::size_t kShownBytes = 256;
constexpr std::size_t kTipBytes = 4096;
}  // namespace

QString shown_line(const std::string& gbk) { return from_gbk(cut_text(first_line(gbk), kShownBytes)); }

QString shown_tip(const std::string& gbk) {
    // A 12-byte single line needs no tooltip; 300 bytes, or two short lines, do.
    if (gbk.size() <= kShownBytes && first_line(gbk).size() == gbk.size()) return {};
    return from_gbk(cut_text(gbk, kTipBytes));
}

QString plain_tooltip(const QString& text) {
    if (text.isEmpty()) return {};
    // Line breaks as they are kept; CR LF is one.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QStringLiteral("<p style='white-space:pre-wrap'>") + lines.toHtmlEscaped() + QStringLiteral("</p>");
}

void show_service_text(QLabel* label, const std::string& gbk) {
    label->setText(shown_line(gbk));
    label->setToolTip(plain_tooltip(shown_tip(gbk)));
}

}  // namespace quorvel
