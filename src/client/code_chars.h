// An SMS in UTF-8 read as characters for the code finder: digits of every script as ASCII
// digits, full-width letters as ASCII letters, the many blanks and dashes as one each, the
// invisible direction and joining marks left out; and each character's folded form (lower
// case, Latin letters without their accents), against which the finder's words are matched,
// since many services drop the accents to fit an SMS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

enum class CharKind : std::uint8_t {
    digit,   // 0-9 (of any script)
    ascii,   // A-Z, a-z
    latin,   // another Latin letter, or a combining mark: part of a word, never of a code
    letter,  // a letter of another alphabet (Cyrillic, Greek, Arabic, Hebrew, Thai ...)
    ideo,    // Chinese, Japanese, Korean: each one a word of its own
    blank,   // blanks of every width
    line,    // CR, LF
    other,   // punctuation, signs
};

struct SmsChar {
    char32_t cp = 0;         // as read: ASCII for digits, full-width ASCII, blanks and dashes
    char32_t fold = 0;       // for matching words; 0: left out of a match (a combining mark)
    std::uint32_t byte = 0;  // where it starts in the UTF-8 text
    CharKind kind = CharKind::other;

    bool is_word() const {
        return kind == CharKind::digit || kind == CharKind::ascii || kind == CharKind::latin ||
               kind == CharKind::letter;
    }
    bool is_alpha() const { return kind == CharKind::ascii || kind == CharKind::latin || kind == CharKind::letter; }
    bool is_space() const { return kind == CharKind::blank || kind == CharKind::line; }
};

// The characters of `utf8`; a byte that starts no valid character is one character of kind
// other. Linear in the text.
std::vector<SmsChar> read_sms_chars(std::string_view utf8);

// The folded form of one character, as read_sms_chars gives it (the same for a word list).
char32_t fold_char(char32_t cp);
// The kind read_sms_chars gives a character (after its digits and blanks were mapped).
CharKind char_kind(char32_t cp);

}  // namespace quorvel
