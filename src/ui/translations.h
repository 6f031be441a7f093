// The client's language: its own texts (Chinese in the sources, English from the translation
// built into the program), Qt's own texts (standard buttons, the file dialog, the edit boxes'
// menus) and its formats (dates, month names), all in one language whatever the desktop's.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>

#include "settings/extended_settings.h"

namespace quorvel {

enum class Language { chinese, english };

// The language of a choice: the one chosen, or for the system's, English where `system` names
// a language other than Chinese; a locale that names none ("C", "POSIX") keeps the client's
// own Chinese.
Language choose_language(LanguageChoice choice, const QLocale& system = QLocale::system());
// "zh" or "en" (the command line's words), any case; nothing for another word.
std::optional<Language> language_named(const QString& word);

// Puts the client's texts and Qt's in `language`, replacing an earlier choice. Windows made
// afterwards speak it. False when a translation could not be loaded.
bool use_language(Language language);
Language current_language();
QLocale locale_of(Language language);

// Puts Qt's own texts and formats in `language`, replacing an earlier choice; false when Qt's
// translation for it is not installed (its texts then stay English, its formats follow).
bool use_qt_language(const QLocale& language);

// The client's language: Chinese unless use_language() chose another.
QLocale client_language();
inline bool install_qt_translations() { return use_qt_language(client_language()); }

}  // namespace quorvel
