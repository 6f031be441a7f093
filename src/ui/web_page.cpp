#include "ui/web_page.h"

#include <QDesktopServices>
#include <QUrl>

#include "text/web_address.h"
#include "ui/message_box.h"

namespace quorvel {

namespace {
// Opened on the window thread only.
QStringList& opened() {
    static QStringList list;
    return list;
}
}  // namespace

bool open_url(const QString& url) {
    // Anything but a web address (a file, a program, another scheme) is refused.
    if (!is_web_address(url.toStdString())) return false;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    if (message_box::test_mode()) {
        opened().append(url);
        return true;
    }
    return QDesktopServices::openUrl(parsed);
}

QStringList take_opened_urls() {
    QStringList out;
    out.swap(opened());
    return out;
}

}  // namespace quorvel
