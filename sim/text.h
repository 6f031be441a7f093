// Text handling of the stand-in service: GBK <-> UTF-8 and the form decoder.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Lossy on bad input: a byte that does not convert becomes '?'.
std::string utf8_to_gbk(std::string_view utf8);
std::string gbk_to_utf8(std::string_view gbk);

// Percent-escapes decoded, "+" read as a blank; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

// "a=1&b=2" as a standard form decoder reads it: pairs in order, names and values decoded,
// empty pieces skipped, a piece without "=" is a name with an empty value.
using Form = std::vector<std::pair<std::string, std::string>>;
Form parse_form(std::string_view text);
// The value of the last pair with this name (as a form decoder keeps the last one).
const std::string* form_value(const Form& form, std::string_view name);

std::string hex_lower(std::string_view bytes);
bool starts_with(std::string_view text, std::string_view prefix);
std::string ascii_lower(std::string_view text);

}  // namespace sim
