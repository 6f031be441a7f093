// Qt's own texts (standard buttons, the file dialog, the edit boxes' menus) and its formats
// (dates, month names) in the client's language, whatever the desktop's.
#pragma once

#include <QLocale>

namespace quorvel {

// Puts Qt's own texts and formats in `language`, replacing an earlier choice; false when Qt's
// translation for it is not installed (its texts then stay English, its formats follow).
bool use_qt_language(const QLocale& language);

// The client's language: Chinese.
QLocale client_language();
inline bool install_qt_translations() { return use_qt_language(client_language()); }

}  // namespace quorvel
