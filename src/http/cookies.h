// Cookie texts kept by hand: "name=value" items joined by "; ".
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Folds `response_cookies` into `cookies` (both changed in place; `response_cookies` loses
// its blanks). New items first, then the old items the response did not set; items ending in
// "=deleted" are dropped. Returns a copy of the merged text.
std::string cookie_merge(std::string& cookies, std::string& response_cookies);
// The trimmed text before the first "=", or the whole trimmed item.
std::string cookie_name(std::string_view item);
// The pieces of `text` split at `separator`, exact repeats removed, joined again.
std::string dedupe_items(std::string_view text, std::string_view separator);
// The value of the Cookie line sent for `cookies`: the text unchanged, except that an item
// holding a CR or LF (which would end the header line early) is left out whole.
std::string cookie_header_value(std::string_view cookies);

}  // namespace quorvel
