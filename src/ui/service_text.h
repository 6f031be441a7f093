// How a text from the service is shown in a small control: plain text, one line, bounded,
// with the longer text in the tooltip. An error page of markup or a megabyte of text then
// neither stretches a row nor stalls the window.
#pragma once

#include <QString>
#include <string>

class QLabel;

namespace quorvel {

// The first line of the text, at most kShownBytes of it.
QString shown_line(const std::string& gbk);
// The text for a tooltip: the whole text up to kTipBytes; empty when the line says it all.
QString shown_tip(const std::string& gbk);
// A tooltip that shows `text` as it is. Qt renders a tooltip as markup whenever its text
// merely looks like markup (Qt::mightBeRichText), so the text goes in escaped, as markup
// that says nothing but the text; empty stays empty (no tooltip). Long lines are broken and a
// long text cut, so that a tooltip never grows past the screen.
QString plain_tooltip(const QString& text);
// Both on a label (plain text).
void show_service_text(QLabel* label, const std::string& gbk);

}  // namespace quorvel
