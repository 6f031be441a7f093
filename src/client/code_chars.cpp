#include "client/code_chars.h"

namespace quorvel {
namespace {

// The scripts' digit blocks whose zero is at these points: Arabic-Indic, Persian, Devanagari,
// Bengali, Gurmukhi, Gujarati, Tamil, Telugu, Kannada, Malayalam, Thai, Lao, Myanmar, Khmer,
// full-width.
constexpr char32_t kDigitZeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0BE6, 0x0C66,
                                    0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x1040, 0x17E0, 0xFF10};

constexpr char32_t kDropped = 0xFFFFFFFF;

// What the finder reads for a character: kDropped for the invisible ones.
char32_t normalized(char32_t c) {
    if (c < 0x80) return c == '\t' ? U' ' : c;
    for (char32_t zero : kDigitZeros)
        if (c >= zero && c <= zero + 9) return U'0' + (c - zero);
    if (c >= 0xFF21 && c <= 0xFF3A) return U'A' + (c - 0xFF21);
    if (c >= 0xFF41 && c <= 0xFF5A) return U'a' + (c - 0xFF41);
    switch (c) {
    case 0xFF0B: return U'+';
    case 0xFF0D: return U'-';
    case 0xFF03: return U'#';
    case 0xFF04: return U'$';
    case 0xFF05: return U'%';
    case 0xFF1A: return U':';
    case 0xFF0F: return U'/';
    case 0xFF08: return U'(';
    case 0xFF09: return U')';
    case 0xFF3B: return U'[';
    case 0xFF3D: return U']';
    case 0xFF0A: return U'*';
    case 0x066B: return U'.';  // Arabic decimal separator
    case 0x066C: return U',';  // Arabic thousands separator
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000: return U' ';
    case 0x2212:
    case 0xFE58:
    case 0xFE63: return U'-';
    case 0x2018:
    case 0x2019:
    case 0x02BC: return U'\'';
    case 0x00AD:  // soft hyphen
    case 0x061C:  // Arabic letter mark
    case 0x0640:  // Arabic tatweel
    case 0xFEFF: return kDropped;
    default: break;
    }
    if (c >= 0x2000 && c <= 0x200A) return U' ';
    if (c >= 0x2010 && c <= 0x2015) return U'-';
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)) return kDropped;
    return c;
}

// Latin-1 letters 0xC0 to 0xFF without their accents (upper case mapped to lower below).
constexpr char kLatin1Base[] =
    "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
// Latin Extended-A, 0x100 to 0x17F.
constexpr char kExtendedABase[] =
    "aaaaaaccccccccdd"
    "ddeeeeeeeeeegggg"
    "gggghhhhiiiiiiii"
    "iijjjjkkklllllll"
    "lllnnnnnnnnnoooo"
    "oooorrrrrrssssss"
    "ssttttttuuuuuuuu"
    "uuuuwwyyyzzzzzzs";

char32_t latin_base(char32_t c) {
    if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7 && c != 0xDF) return kLatin1Base[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) return kExtendedABase[c - 0x100];
    switch (c) {
    case 0x1A0:
    case 0x1A1: return U'o';
    case 0x1AF:
    case 0x1B0: return U'u';
    case 0x218:
    case 0x219: return U's';
    case 0x21A:
    case 0x21B: return U't';
    default: break;
    }
    // Vietnamese, in Latin Extended Additional.
    if (c >= 0x1EA0 && c <= 0x1EB7) return U'a';
    if (c >= 0x1EB8 && c <= 0x1EC7) return U'e';
    if (c >= 0x1EC8 && c <= 0x1ECB) return U'i';
    if (c >= 0x1ECC && c <= 0x1EE3) return U'o';
    if (c >= 0x1EE4 && c <= 0x1EF1) return U'u';
    if (c >= 0x1EF2 && c <= 0x1EF9) return U'y';
    return 0;
}

bool combining_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05C7) ||
           (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED) ||
           (c >= 0x0E31 && c <= 0x0E3A && c != 0x0E32 && c != 0x0E33) || (c >= 0x0E47 && c <= 0x0E4E) ||
           (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool ideographic(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3130 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool other_letter(char32_t c) {
    return (c >= 0x0370 && c <= 0x03FF) ||  // Greek
           (c >= 0x0400 && c <= 0x052F) ||  // Cyrillic
           (c >= 0x0531 && c <= 0x0587) ||  // Armenian
           (c >= 0x05D0 && c <= 0x05F2) ||  // Hebrew
           (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D5) || (c >= 0x06FA && c <= 0x06FF) ||
           (c >= 0x0750 && c <= 0x077F) ||                                  // Arabic, Persian
           (c >= 0x0904 && c <= 0x0939) || (c >= 0x0958 && c <= 0x0961) ||  // Devanagari
           (c >= 0x0980 && c <= 0x0DFF) ||                                  // the other Indic scripts
           (c >= 0x0E01 && c <= 0x0E4E) ||                                  // Thai
           (c >= 0x0E81 && c <= 0x0EDF) ||                                  // Lao
           (c >= 0x10A0 && c <= 0x10FF) ||                                  // Georgian
           (c >= 0x1000 && c <= 0x103F) || (c >= 0x1780 && c <= 0x17DD) ||  // Myanmar, Khmer
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);    // presentation forms
}

bool latin_letter(char32_t c) {
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF) ||
           (c >= 0x250 && c <= 0x2AF);
}

}  // namespace

CharKind char_kind(char32_t c) {
    if (c >= U'0' && c <= U'9') return CharKind::digit;
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return CharKind::ascii;
    if (c == U' ') return CharKind::blank;
    if (c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0x0B || c == 0x0C || c == 0x85)
        return CharKind::line;
    if (c < 0x80) return CharKind::other;
    if (latin_letter(c) || combining_mark(c)) return CharKind::latin;
    if (ideographic(c)) return CharKind::ideo;
    if (other_letter(c)) return CharKind::letter;
    return CharKind::other;
}

char32_t fold_char(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    if (combining_mark(c)) return 0;
    if (const char32_t base = latin_base(c)) return base;
    if (c == 0xDF) return c;
    if (c >= 0x0391 && c <= 0x03A9) return c + 32;                         // Greek
    if (c >= 0x0410 && c <= 0x042F) return c + 32;                         // Cyrillic
    if (c >= 0x0400 && c <= 0x040F) return c == 0x0401 ? 0x0435 : c + 80;  // Ё as е
    if (c == 0x0451) return 0x0435;
    if (c >= 0x0460 && c <= 0x04FF && c % 2 == 0) return c + 1;
    // The Arabic and Persian forms of ye and kaf, and alef with hamza, as one letter each.
    switch (c) {
    case 0x064A:
    case 0x0649: return 0x06CC;
    case 0x0643: return 0x06A9;
    case 0x0623:
    case 0x0625:
    case 0x0622: return 0x0627;
    case 0x0629: return 0x0647;  // teh marbuta as heh
    default: break;
    }
    if (c >= 0x1E00 && c <= 0x1EFF && c % 2 == 0) return c + 1;
    return c;
}

std::vector<SmsChar> read_sms_chars(std::string_view utf8) {
    std::vector<SmsChar> chars;
    chars.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t size = 1;
        char32_t cp = lead;
        if (lead >= 0x80) {
            size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
            if (size == 0 || at + size > utf8.size()) {
                size = 1;
                cp = 0xFFFD;
            } else {
                cp = lead & (size == 2 ? 0x1F : size == 3 ? 0x0F : 0x07);
                for (std::size_t i = 1; i < size; ++i) {
                    const auto next = static_cast<unsigned char>(utf8[at + i]);
                    if ((next & 0xC0) != 0x80) {
                        size = 1;
                        cp = 0xFFFD;
                        break;
                    }
                    cp = (cp << 6) | (next & 0x3F);
                }
            }
        }
        const char32_t read = normalized(cp);
        if (read != kDropped) {
            SmsChar c;
            c.cp = read;
            c.fold = fold_char(read);
            c.byte = static_cast<std::uint32_t>(at);
            c.kind = char_kind(read);
            chars.push_back(c);
        }
        at += size;
    }
    return chars;
}

}  // namespace quorvel
