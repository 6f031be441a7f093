// A text a person reads that the core makes: a Chinese literal marked for translation, with
// "%1" to "%9" where parts are put in. The parts are texts of their own: marked ones, or
// verbatim ones (the service's words, names, numbers, file names), which are never
// translated. gbk() is the Chinese text; the windows show it in the person's language
// (ui/core_text.h). lupdate collects ui_text(...) as it does QT_TRANSLATE_NOOP.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class ShownText {
public:
    ShownText() = default;
    // Verbatim: shown as it is in every language. Implicit, so that a plain text still fits
    // where a shown text is expected, and is then never translated.
    ShownText(std::string gbk) : source_(std::move(gbk)) {}

    // Puts `part` in place of the next "%n", in order: the first arg() fills %1.
    ShownText arg(ShownText part) const;
    ShownText arg(std::int64_t number) const { return arg(ShownText(std::to_string(number))); }

    // The Chinese text (GBK), its parts in place.
    std::string gbk() const;
    operator std::string() const { return gbk(); }
    bool empty() const { return source_.empty() && parts_.empty(); }

    // What a translation needs: the marked source (GBK, UTF-8 in the translation files), its
    // context (null: verbatim) and its parts.
    const std::string& source() const { return source_; }
    const char* context() const { return context_; }
    const std::vector<ShownText>& parts() const { return parts_; }

    friend bool operator==(const ShownText& a, const ShownText& b) { return a.gbk() == b.gbk(); }

private:
    friend ShownText ui_text(const char* context, const char* utf8);

    std::string source_;
    const char* context_ = nullptr;
    std::vector<ShownText> parts_;
};

// A marked text: `utf8` is its Chinese source text, `context` its context in the translation
// files ("core" for the whole core); both string literals.
ShownText ui_text(const char* context, const char* utf8);

// Puts parts[n - 1] in place of each "%n" of `text` (n from 1 to 9) in one pass, so that a
// part holding "%2" stays as it is. Works on GBK and UTF-8 alike: neither has "%" inside a
// character.
std::string fill_parts(const std::string& text, const std::vector<std::string>& parts);

}  // namespace quorvel
