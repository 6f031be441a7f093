#include "settings/profile_text.h"

#include <cstring>

#include "text/gbk_chars.h"

namespace quorvel::profile_text {
namespace {

std::size_t find_char(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); i += profile_char_size(s, i))
        if (s[i] == c) return i;
    return std::string_view::npos;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match ignoring ASCII letter case; a double-byte character must match exactly, even
// when its second byte happens to be a letter.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t width = profile_char_size(a, i);
        if (width == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
        i += width;
    }
    return true;
}

// Blanks the format ignores around names and values.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Names passed by a caller lose their surrounding spaces, as the platform functions did.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Where the section is and where a new key line of it goes.
struct Scan {
    bool section_found = false;
    std::size_t insert_at = 0;               // after the header or the section's last key line
    bool insert_after_unterminated = false;  // the line before insert_at has no line end
    std::size_t section_begin = 0;           // the header line
    std::size_t section_end = 0;             // the next section's header line, or the end
};

// Walks the key lines of the first section named `section`, calling
// on_key(name, value_begin, value_end) for each (the raw value runs from after '=' to the line
// end); on_key returns true to stop the walk.
template <typename OnKey>
Scan scan_section(std::string_view text, std::string_view section, OnKey&& on_key) {
    Scan scan;
    bool inside = false;
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Blank lines and the blanks that open a line say nothing; step over them in one run,
        // so that a file of empty lines costs no more than a scan of its bytes.
        while (pos < size) {
            const char c = text[pos];
            if (c == '\n' || is_blank(c)) {
                ++pos;
            } else if (c == '\r' && pos + 1 < size && text[pos + 1] == '\n') {
                pos += 2;
            } else {
                break;
            }
        }
        if (pos >= size) break;

        const std::size_t begin = pos;
        std::size_t end = size;
        bool terminated = false;
        if (const void* lf = std::memchr(text.data() + pos, '\n', size - pos)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
            end = at > begin && text[at - 1] == '\r' ? at - 1 : at;
            pos = at + 1;
            terminated = true;
        } else {
            pos = size;
        }
        const std::string_view content = text.substr(begin, end - begin);
        const std::string_view body = trim_blanks(content);
        if (body.empty()) continue;
        if (body.front() == '[') {
            if (inside) {
                scan.section_end = begin;
                return scan;
            }
            std::string_view name = body.substr(1);
            name = trim_blanks(name.substr(0, find_char(name, ']')));
            if (same_name(name, section)) {
                inside = true;
                scan.section_found = true;
                scan.section_begin = begin;
                scan.insert_at = pos;
                scan.insert_after_unterminated = !terminated;
            }
            continue;
        }
        if (!inside || body.front() == ';') continue;
        const std::size_t eq = find_char(content, '=');
        if (eq == std::string_view::npos) continue;
        scan.insert_at = pos;
        scan.insert_after_unterminated = !terminated;
        if (on_key(trim_blanks(content.substr(0, eq)), begin + eq + 1, end)) return scan;
    }
    scan.section_end = size;
    return scan;
}

std::string clean_value(std::string_view raw) {
    std::string_view value = trim_blanks(raw);
    // A value in matching quotes loses them, which lets a value keep surrounding blanks.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // Cut at the limit without splitting a double-byte character.
    return std::string(value.substr(0, whole_chars_within(value, kValueLimit, profile_char_size)));
}

}  // namespace

std::optional<std::string> find_value(std::string_view text, std::string_view section, std::string_view key) {
    key = trim_spaces(key);
    std::optional<std::string> found;
    scan_section(text, trim_spaces(section), [&](std::string_view name, std::size_t begin, std::size_t end) {
        if (!same_name(name, key)) return false;
        found = clean_value(text.substr(begin, end - begin));
        return true;
    });
    return found;
}

std::string read_value(std::string_view text, std::string_view section, std::string_view key) {
    return find_value(text, section, key).value_or(std::string());
}

std::vector<std::optional<std::string>> find_values(std::string_view text, std::string_view section,
                                                    std::span<const std::string> keys) {
    std::vector<std::optional<std::string>> found(keys.size());
    std::vector<std::string_view> wanted(keys.begin(), keys.end());
    for (auto& key : wanted) key = trim_spaces(key);
    std::size_t missing = keys.size();
    if (missing == 0) return found;
    scan_section(text, trim_spaces(section), [&](std::string_view name, std::size_t begin, std::size_t end) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (found[i] || !same_name(name, wanted[i])) continue;
            found[i] = clean_value(text.substr(begin, end - begin));
            --missing;
        }
        return missing == 0;
    });
    return found;
}

std::string_view section_text(std::string_view text, std::string_view section) {
    const Scan scan =
        scan_section(text, trim_spaces(section), [](std::string_view, std::size_t, std::size_t) { return false; });
    if (!scan.section_found) return {};
    return text.substr(scan.section_begin, scan.section_end - scan.section_begin);
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    section = trim_spaces(section);
    key = trim_spaces(key);
    bool key_found = false;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
    const Scan scan = scan_section(text, section, [&](std::string_view name, std::size_t begin, std::size_t end) {
        if (!same_name(name, key)) return false;
        key_found = true;
        value_begin = begin;
        value_end = end;
        return true;
    });

    std::string updated;
    if (key_found) {
        updated.reserve(text.size() - (value_end - value_begin) + value.size());
        updated.append(text.substr(0, value_begin)).append(value).append(text.substr(value_end));
    } else if (scan.section_found) {
        updated.reserve(text.size() + key.size() + value.size() + 5);
        updated.append(text.substr(0, scan.insert_at));
        if (scan.insert_after_unterminated) updated += "\r\n";
        updated.append(key).append("=").append(value).append("\r\n");
        updated.append(text.substr(scan.insert_at));
    } else {
        updated.reserve(text.size() + section.size() + key.size() + value.size() + 9);
        updated.append(text);
        if (!text.empty() && text.back() != '\n') updated += "\r\n";
        updated.append("[").append(section).append("]\r\n");
        updated.append(key).append("=").append(value).append("\r\n");
    }
    return updated;
}

bool is_profile_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // an editor's byte-order mark
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line.front() == ';' || line.front() == '#' || line.find('=') != std::string_view::npos) continue;
        if (line.front() == '[' && line.back() == ']') continue;
        return false;
    }
    return true;
}

}  // namespace quorvel::profile_text
