// The language quorvel-cli speaks, one for all it writes for people (errors, notes, progress,
// the titles of its tables, its help): the one --language names, else the choice of the
// settings file's 界面语言, else the locale's, as the desktop client decides its own. Results
// for machines (--json, CSV) and the service's words are never translated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/extended_settings.h"
#include "text/shown_text.h"

namespace quorvel::cli {

enum class Language { chinese, english };

// "zh" or "en", any case, blanks around it; nothing for another word.
std::optional<Language> language_named(std::string_view word);
// The locale's language, by the variables the C library reads (LC_ALL, then LC_MESSAGES, then
// LANG; null for an unset one): Chinese for zh_*, and where the locale names no language ("C",
// "POSIX", none); English for any other.
Language locale_language(const char* lc_all, const char* lc_messages, const char* lang);
// The settings' choice, else the locale of the environment.
Language chosen_language(LanguageChoice choice);

void use_language(Language language);
Language current_language();

// A text for people, as UTF-8 in the language in force: a marked text of quorvel-cli
// (ui_text("cli", ...)) or of the core, its parts in place; a verbatim one as it is.
std::string say(const ShownText& text);
// A marked text of quorvel-cli with its "%n" filled by `utf8_parts`, as they are.
std::string say(const ShownText& marked, const std::vector<std::string>& utf8_parts);

}  // namespace quorvel::cli
