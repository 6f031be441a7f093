// Hands an address to the desktop's browser; only http:// and https:// addresses are opened.
// In the message box's test mode the address is recorded instead.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace quorvel {

// False when refused or failed. The desktop may still fail after saying yes (its opener finds
// no browser): where that matters, use open_url_checked.
bool open_url(const QString& url);

// Opens `url` with the desktop's opener (xdg-open) and tells `done`, on the window thread and
// only while `context` lives, whether the page was opened: the opener ended without a failure,
// or is still busy after a few seconds (then it waits on a browser it started itself).
void open_url_checked(const QString& url, QObject* context, std::function<void(bool opened)> done);

QStringList take_opened_urls();  // test mode
// Test mode: open_url_checked runs the opener for real, as the test's PATH finds it.
void run_opener_in_test_mode(bool on);

}  // namespace quorvel
