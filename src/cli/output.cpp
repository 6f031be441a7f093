#include "cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/charset.h"
#include "text/text.h"

namespace quorvel::cli {

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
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

std::string aligned(const std::vector<std::vector<std::string>>& rows) {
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
        out += line + "\n";
    }
    return out;
}

std::string service_line(const std::string& gbk) { return gbk_to_utf8(cut_text(first_line(gbk), 300)); }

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
    put_stdout((json_ ? object.str() : text_line) + "\n");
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
    put_stderr(std::string("quorvel-cli: ") + std::string(utf8));
}

void Output::note(std::string_view utf8) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    put_stderr(utf8);
}

void Output::progress(std::string_view utf8) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    if (!stderr_terminal_) {
        put_stderr(utf8);
        return;
    }
    std::fputs("\r\033[K", stderr);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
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
