// The JScript 5.5 pattern dialect (an ECMAScript 3 dialect) rewritten into PCRE2 syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Rewrites a UTF-8 pattern of the JScript dialect into a PCRE2 pattern (UTF mode, without UCP)
// with the same meaning, so that PCRE2's extensions (verbs, named groups, look-behind,
// possessive quantifiers, \A, \h, \Q...\E, POSIX classes) are not reachable and the dialect's
// own readings of \s, \v, \cX, legacy octal escapes and identity escapes hold. Nothing where the
// dialect has a syntax error.
std::optional<std::string> translate_pattern(std::string_view pattern);

}  // namespace quorvel
