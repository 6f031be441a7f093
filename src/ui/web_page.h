// Hands an address to the desktop's browser; only http:// and https:// addresses are opened.
// In the message box's test mode the address is recorded instead.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// False when refused or failed.
bool open_url(const QString& url);
QStringList take_opened_urls();  // test mode

}  // namespace quorvel
