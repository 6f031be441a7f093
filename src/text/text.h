// Byte-text helpers for GBK texts: marker cuts, URL pieces and the shared conventions
// (trimming, splitting, text to whole number, number formatting).
// Positions are 1-based byte positions; a search never starts on the second byte of a
// double-byte character; case folding touches ASCII letters only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// ASCII-only lower-casing.
std::string ascii_lower(std::string_view text);

// 1-based position of the first occurrence of `needle` in `text` at or after `start`
// (values below 1 mean 1), stepping over double-byte characters; 0 when absent.
// An empty needle is never found.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t start = 1, bool ignore_case = false);
// 1-based position of the last occurrence, same stepping rule; 0 when absent.
std::size_t find_last_text(std::string_view text, std::string_view needle, bool ignore_case = false);
// True when `needle` occurs in `text` (empty needle: false).
bool contains_text(std::string_view text, std::string_view needle, bool ignore_case = false);

std::string text_between(std::string_view text, std::string_view left, std::string_view right, long start = 1,
                         bool case_sensitive = false);
std::string text_after_colon(std::string_view text);
std::string host_of(std::string_view url, bool last_two_labels = false, bool keep_port = false);
std::int32_t port_of(std::string_view url);
std::string path_of(std::string_view url);
std::string text_after_last(std::string_view text, std::string_view marker, bool ignore_case = false);
std::string text_before(std::string_view text, std::string_view marker, long start = 1, bool ignore_case = false);

// Removes half-width (0x20) and full-width (A1 A1) blanks at both ends.
std::string trim(std::string_view text);
// Removes blanks, tabs, CR and LF at both ends (a line of a text file, say).
std::string trim_space(std::string_view text);
// Pieces between separators; keeps empty pieces except one after the last separator;
// an empty text gives no pieces.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// Leading blanks skipped, optional sign, digits up to the first other character;
// full-width digits, signs and blanks count as their ASCII forms. 0 when none.
// Saturates at the 32-bit range.
std::int32_t text_to_int(std::string_view text);
// Leading decimal number of a text (sign, digits, optional fraction); 0 when none.
double text_to_double(std::string_view text);
// The text up to its first CR or LF.
std::string first_line(std::string_view text);
// At most `max_bytes` of the text, never ending inside a double-byte character.
std::string cut_text(std::string_view text, std::size_t max_bytes);
// printf "%.13g".
std::string format_g13(double value);

}  // namespace quorvel
