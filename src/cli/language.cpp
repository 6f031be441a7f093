#include "cli/language.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/charset.h"

namespace quorvel::cli {
namespace {

struct English {
    const char* context;
    const char* source;
    const char* english;
};

// The English of the client's translation file, made by the build (english_table.py).
constexpr English kEnglish[] = {
#include "cli_english.inc"
};

Language in_force = Language::chinese;

const char* english_of(const char* context, const std::string& source_utf8) {
    static const std::unordered_map<std::string, const char*> table = [] {
        std::unordered_map<std::string, const char*> t;
        for (const English& e : kEnglish) t.emplace(std::string(e.context) + '\x04' + e.source, e.english);
        return t;
    }();
    const auto it = table.find(std::string(context) + '\x04' + source_utf8);
    return it == table.end() ? nullptr : it->second;
}

std::string lower_trimmed(std::string_view word) {
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<Language> language_named(std::string_view word) {
    const std::string w = lower_trimmed(word);
    if (w == "zh") return Language::chinese;
    if (w == "en") return Language::english;
    return std::nullopt;
}

Language locale_language(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* name = nullptr;
    for (const char* v : {lc_all, lc_messages, lang})
        if (v && *v) {
            name = v;
            break;
        }
    if (!name) return Language::chinese;
    const std::string locale(name);
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return Language::chinese;
    return locale.rfind("zh", 0) == 0 ? Language::chinese : Language::english;
}

Language chosen_language(LanguageChoice choice) {
    switch (choice) {
    case LanguageChoice::chinese: return Language::chinese;
    case LanguageChoice::english: return Language::english;
    case LanguageChoice::system: break;
    }
    return locale_language(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void use_language(Language language) { in_force = language; }

Language current_language() { return in_force; }

std::string say(const ShownText& marked, const std::vector<std::string>& utf8_parts) {
    std::string source = gbk_to_utf8(marked.source());
    if (marked.context() && in_force == Language::english)
        if (const char* english = english_of(marked.context(), source)) source = english;
    return utf8_parts.empty() ? source : fill_parts(source, utf8_parts);
}

std::string say(const ShownText& text) {
    const std::string source = say(text, {});
    if (text.parts().empty()) return source;
    std::vector<std::string> parts;
    parts.reserve(text.parts().size());
    for (const ShownText& part : text.parts()) parts.push_back(say(part));
    // One pass: a part that holds "%2" stays as it is.
    return fill_parts(source, parts);
}

}  // namespace quorvel::cli
