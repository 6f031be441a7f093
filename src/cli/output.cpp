#include "cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/charset.h"
#include "text/text.h"

namespace quorvel::cli {

namespace {

// One character of a UTF-8 text at `at`: its code point and size; `valid` false for a byte
// that starts no well-formed character (taken alone).
struct Utf8Char {
    char32_t cp = 0;
    std::size_t size = 1;
    bool valid = true;
};

Utf8Char utf8_char_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    const std::size_t size = utf8_char_size(lead);
    if (lead < 0xC2 || lead > 0xF4 || at + size > text.size()) return {lead, 1, false};
    char32_t cp = lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {lead, 1, false};
        cp = cp << 6 | (next & 0x3F);
    }
    const bool overlong = (size == 3 && cp < 0x800) || (size == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {lead, 1, false};
    return {cp, size, true};
}

// A character a terminal acts on rather than shows, or one that reorders the text around it.
bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string hex_escape(const char* format, unsigned value) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, format, value);
    return escaped;
}

}  // namespace

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char ch = utf8_char_at(utf8, i);
        const std::string_view bytes = utf8.substr(i, ch.size);
        i += ch.size;
        switch (ch.cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // C1 and the bidirectional controls too: the same text once parsed, and a line a
            // terminal shows as it is.
            if (ch.valid && is_control(ch.cp))
                out += hex_escape("\\u%04x", static_cast<unsigned>(ch.cp));
            else
                out += bytes;
        }
    }
    return out + "\"";
}

std::string terminal_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char ch = utf8_char_at(utf8, i);
        if (!ch.valid) {
            out += hex_escape("\\x%02x", ch.cp);
        } else if (!is_control(ch.cp)) {
            out.append(utf8, i, ch.size);
        } else if (ch.cp == '\n') {
            out += "\\n";
        } else if (ch.cp == '\r') {
            out += "\\r";
        } else if (ch.cp == '\t') {
            out += "\\t";
        } else {
            out += hex_escape(ch.cp < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(ch.cp));
        }
        i += ch.size;
    }
    return out;
}

std::string cut_chars(std::string_view utf8, std::size_t max_chars) {
    if (max_chars == 0) return {};
    std::size_t chars = 0, keep = 0;
    for (std::size_t i = 0; i < utf8.size(); i += utf8_char_at(utf8, i).size) {
        if (chars == max_chars - 1) keep = i;
        if (++chars > max_chars) return std::string(utf8.substr(0, keep)) + "…";
    }
    return std::string(utf8);
}

JsonObject& JsonObject::field(std::string_view name, const std::string& value) {
    if (!body_.empty()) body_ += ',';
    body_ += json_string(name);
    body_ += ':';
    body_ += value;
    return *this;
}

JsonObject& JsonObject::text(std::string_view name, std::string_view utf8) { return field(name, json_string(utf8)); }

JsonObject& JsonObject::gbk(std::string_view name, std::string_view gbk) { return text(name, gbk_to_utf8(gbk)); }

JsonObject& JsonObject::integer(std::string_view name, std::int64_t value) {
    return field(name, std::to_string(value));
}

JsonObject& JsonObject::decimal(std::string_view name, double value, int decimals) {
    if (!std::isfinite(value)) return null(name);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string number = buffer;
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    if (number == "-0") number = "0";
    return field(name, number);
}

JsonObject& JsonObject::boolean(std::string_view name, bool value) { return field(name, value ? "true" : "false"); }

JsonObject& JsonObject::null(std::string_view name) { return field(name, "null"); }

std::string JsonObject::str() const { return "{" + body_ + "}"; }

namespace {

bool wide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::size_t display_width(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t size = std::min(utf8_char_size(lead), utf8.size() - i);
        char32_t cp = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Combining marks take no column of their own.
        if (!(cp >= 0x300 && cp <= 0x36F)) width += wide(cp) ? 2 : 1;
        i += size;
    }
    return width;
}

std::string aligned(const std::vector<std::vector<std::string>>& shown_rows) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : shown_rows) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (const std::string& cell : row) cells.push_back(terminal_text(cell));
    }
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.resize(c + 1, 0);
            widths[c] = std::max(widths[c], display_width(row[c]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line.append(widths[c] - display_width(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += cut_chars(line, kLineChars) + "\n";
    }
    return out;
}

std::string service_line(const std::string& gbk) { return cut_chars(terminal_text(gbk_to_utf8(gbk)), kLineChars); }

std::string joined(const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& cell : cells) line += (line.empty() ? "" : "  ") + cell;
    return line;
}

Output::Output(bool json, bool quiet) : json_(json), quiet_(quiet), stderr_terminal_(::isatty(STDERR_FILENO) == 1) {}

void Output::put_stdout(std::string_view bytes) {
    // A reader that went away (`| head -1`) ends nothing: the work and the history go on.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void Output::put_stderr(std::string_view line) {
    if (progress_open_) {
        std::fputs("\r\033[K", stderr);
        progress_open_ = false;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Output::result(const std::string& text_line, const JsonObject& object) {
    std::lock_guard lock(mutex_);
    put_stdout((json_ ? object.str() : cut_chars(terminal_text(text_line), kLineChars)) + "\n");
}

void Output::json_only(const JsonObject& object) {
    if (json_) result({}, object);
}

void Output::raw(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    put_stdout(bytes);
}

void Output::error(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    put_stderr("quorvel-cli: " + terminal_text(utf8));
}

void Output::note(std::string_view utf8) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    put_stderr(terminal_text(utf8));
}

void Output::progress(std::string_view utf8) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    if (!stderr_terminal_) {
        put_stderr(terminal_text(utf8));
        return;
    }
    std::fputs("\r\033[K", stderr);
    const std::string shown = terminal_text(utf8);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
    progress_open_ = true;
}

void Output::end_progress() {
    std::lock_guard lock(mutex_);
    if (!progress_open_) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    progress_open_ = false;
}

}  // namespace quorvel::cli
