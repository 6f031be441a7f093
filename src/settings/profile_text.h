// Private-profile (INI) text held in memory, read and edited as the platform's profile
// functions do it, on GBK bytes: section lines "[name]", key lines "key=value", lines ended by
// CR LF or LF. Names compare ignoring ASCII letter case (a double-byte character must match
// exactly) and lose surrounding spaces; only the first section of a name counts, and in it only
// the first key of a name. Lines before the first section, comment lines (';') and lines
// without '=' hold no keys. Each function makes one pass over the text and keeps no list of its
// lines, so time and memory follow the size of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::profile_text {

// One read gives at most this many bytes of a value.
inline constexpr std::size_t kValueLimit = 10239;

// The value as a reader sees it: blanks around it removed, one pair of matching quotes (" or ')
// removed, cut at kValueLimit bytes without splitting a double-byte character. Nothing when
// the section or the key is missing.
std::optional<std::string> find_value(std::string_view text, std::string_view section, std::string_view key);
// The same, with the empty text for a missing section or key.
std::string read_value(std::string_view text, std::string_view section, std::string_view key);
// Several keys of one section in one pass; the results follow the order of `keys`.
std::vector<std::optional<std::string>> find_values(std::string_view text, std::string_view section,
                                                    std::span<const std::string> keys);

// The part of the text from the header of the first section named `section` up to the next
// section: any key of that section reads from it as from the whole text. Empty when the
// section is missing. Lets a reader of many keys pass over the rest of the text only once.
std::string_view section_text(std::string_view text, std::string_view section);

// The text with `key` of `section` set to `value`. An existing value is replaced in place; a
// missing key is added after the last key line of the section; a missing section is added at
// the end. Added lines end with CR LF; every other byte stays as it was.
std::string set_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// True when every line is a section line, a key line, a comment (';' or '#') or blank: a text
// the client may rewrite as settings. A copy of some other text file is not.
bool is_profile_text(std::string_view text);

}  // namespace quorvel::profile_text
