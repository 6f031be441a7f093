/*
 * Sets the clipboard's text and reads it back, so true means the clipboard returned exactly that
 * text.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/gbk_qstring.h"

namespace quorvel {

bool put_on_clipboard(const std::string& gbk) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString text = from_gbk(gbk);
    clipboard->setText(text);
    return clipboard->text() == text;
}

}  // namespace quorvel
