// Percent-encoding for form bodies and queries.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Every byte as "%XX" (upper-case hexadecimal digits); with `keep_unreserved` the ASCII letters,
// digits, "-" and "." stay as they are. With `utf8` the GBK text is converted to UTF-8 first.
std::string url_encode(std::string_view text, bool keep_unreserved = false, bool utf8 = false);

}  // namespace quorvel
