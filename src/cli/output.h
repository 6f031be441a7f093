// What quorvel-cli writes. stdout holds nothing but results: lines for people (aligned
// columns, UTF-8) or, with --json, one JSON object per line. Messages, warnings and the
// progress of a wait go to stderr. Safe to use from several threads (a code is printed by the
// poll's thread the moment it arrives).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// A JSON string literal of a UTF-8 text, quotes included.
std::string json_string(std::string_view utf8);

// One JSON object, built field by field in the order given.
class JsonObject {
public:
    JsonObject& text(std::string_view name, std::string_view utf8);
    // A GBK text of the core or the service, as UTF-8.
    JsonObject& gbk(std::string_view name, std::string_view gbk);
    JsonObject& integer(std::string_view name, std::int64_t value);
    // A number with at most `decimals` places (trailing zeros dropped).
    JsonObject& decimal(std::string_view name, double value, int decimals);
    JsonObject& boolean(std::string_view name, bool value);
    JsonObject& null(std::string_view name);
    // "{...}", no line end.
    std::string str() const;

private:
    JsonObject& field(std::string_view name, const std::string& value);
    std::string body_;
};

// Columns a UTF-8 text takes on a terminal: East Asian wide characters count two.
std::size_t display_width(std::string_view utf8);
// Rows as lines of columns, each column as wide as its widest cell and two blanks apart; the
// last column is not padded. Cells are shown as terminal_text, lines cut at kLineChars.
// Every line ends with "\n".
std::string aligned(const std::vector<std::vector<std::string>>& rows);
// The longest line of human output, in characters: a longer one is cut and ends in "…".
inline constexpr std::size_t kLineChars = 200;

// A UTF-8 text as a terminal may show it: every control character (C0, DEL, C1, and the
// bidirectional overrides and isolates U+202A-202E, U+2066-2069) as a visible escape ("\r",
// "\x1b", "\u202e"), judged by characters, so that a service's or a sender's text can
// neither move the cursor, recolour, set the clipboard, nor reorder what the person reads.
// Bytes that are not UTF-8 show as "\xNN" too.
std::string terminal_text(std::string_view utf8);
// At most `max_chars` characters of a UTF-8 text: a longer one keeps its first max_chars - 1
// and ends in "…".
std::string cut_chars(std::string_view utf8, std::size_t max_chars);
// A text of the service as one line of a terminal: escaped as above, at most kLineChars
// characters. An error page or a long message then keeps one result to one line.
std::string service_line(const std::string& gbk);
// One line of cells two blanks apart, no line end.
std::string joined(const std::vector<std::string>& cells);

class Output {
public:
    Output(bool json, bool quiet);

    bool json() const { return json_; }

    // One result: `text_line` for people (no line end; shown as terminal_text, cut at
    // kLineChars), `object` for machines.
    void result(const std::string& text_line, const JsonObject& object);
    // A result only machines are given (people read a note on stderr instead).
    void json_only(const JsonObject& object);
    // Bytes for stdout as they are (a table made by aligned(), CSV).
    void raw(std::string_view bytes);
    // On stderr, always; shown as terminal_text.
    void error(std::string_view utf8);
    // On stderr unless --quiet; shown as terminal_text.
    void note(std::string_view utf8);
    // The state of a wait, on stderr unless --quiet: on a terminal one line rewritten in place,
    // elsewhere one line per call.
    void progress(std::string_view utf8);
    // Progress is one line rewritten in place (stderr is a terminal).
    bool progress_in_place() const { return stderr_terminal_; }
    // Ends a progress line left on a terminal.
    void end_progress();

private:
    void put_stdout(std::string_view bytes);
    void put_stderr(std::string_view line);  // under mutex_

    std::mutex mutex_;
    const bool json_;
    const bool quiet_;
    const bool stderr_terminal_;
    bool progress_open_ = false;  // under mutex_
};

}  // namespace quorvel::cli
