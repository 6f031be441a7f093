/*
 * Recognises a web address by its leading scheme alone; what follows the slashes is not examined.
 */
#include "text/web_address.h"

namespace quorvel {

namespace {
// Folds only `text`, so `lower_prefix` must already be lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}
}  // namespace

bool is_web_address(std::string_view text) {
    return starts_with_ignoring_case(text, "http://") || starts_with_ignoring_case(text, "https://");
}

}  // namespace quorvel
