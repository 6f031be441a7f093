#include "ui/service_text.h"

#include <QLabel>
#include <QList>
#include <QStringList>

#include "text/text.h"
#include "ui/gbk_qstring.h"

namespace quorvel {

namespace {
constexpr std::size_t kShownBytes = 256;
constexpr std::size_t kTipBytes = 4096;
// A tooltip line holds about 80 narrow characters (a CJK character counts two), and a tooltip
// at most 30 lines: a few hundred pixels either way, well within any screen.
constexpr int kTipColumns = 80;
constexpr int kTipLines = 30;

int columns_of(char32_t c) { return c >= 0x1100 ? 2 : 1; }

// Breaks each line where it would pass kTipColumns, at the last blank of its final quarter
// when there is one, and keeps the first kTipLines lines, marking a cut with "…".
QString wrapped(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    QStringList lines;
    QList<uint> line;
    int width = 0;
    bool cut = false;
    auto end_line = [&](qsizetype keep) {
        lines.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(line.constData()), keep));
        line.remove(0, keep);
        while (!line.isEmpty() && line.front() == ' ') line.removeFirst();
        width = 0;
        for (const uint c : line) width += columns_of(c);
    };
    for (const uint c : chars) {
        if (lines.size() >= kTipLines) {
            cut = true;
            break;
        }
        if (c == '\n') {
            end_line(line.size());
            continue;
        }
        if (width + columns_of(c) > kTipColumns) {
            qsizetype keep = line.size();
            for (qsizetype i = line.size() - 1; i > line.size() * 3 / 4; --i) {
                if (line[i] == ' ') {
                    keep = i;
                    break;
                }
            }
            end_line(keep);
        }
        line.append(c);
        width += columns_of(c);
    }
    if (!cut) {
        if (lines.size() < kTipLines) {
            lines.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(line.constData()), line.size()));
        } else {
            cut = !line.isEmpty();
        }
    }
    if (cut) {
        QString& last = lines.back();
        int last_width = 0;
        for (const uint c : last.toUcs4()) last_width += columns_of(c);
        if (last_width >= kTipColumns) last.chop(last.back().isLowSurrogate() ? 2 : 1);
        last.append(QChar(0x2026));
    }
    return lines.join(u'\n');
}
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
    return QStringLiteral("<p style='white-space:pre'>") + wrapped(lines).toHtmlEscaped() + QStringLiteral("</p>");
}

void show_service_text(QLabel* label, const std::string& gbk) {
    label->setText(shown_line(gbk));
    label->setToolTip(plain_tooltip(shown_tip(gbk)));
}

}  // namespace quorvel
