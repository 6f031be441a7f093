// The JScript 5.5 pattern dialect (an ECMAScript 3 dialect) rewritten into PCRE2 syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct TranslatedPattern {
    std::string pcre2;
    // A backreference carries a quantifier ("\1+", "\1{1,3}?"). The dialect matches a
    // backreference to a group that took no part as the empty text (PCRE2_MATCH_UNSET_BACKREF),
    // which PCRE2 10.42's JIT ignores for a quantified one while its interpreter honours it.
    bool quantified_backreference = false;
};

// Rewrites a UTF-8 pattern of the JScript dialect into a PCRE2 pattern (UTF mode, without UCP,
// without PCRE2_MULTILINE: `multiline` is written into the anchors) with the same meaning, so
// that PCRE2's extensions (verbs, named groups, look-behind, possessive quantifiers, \A, \h,
// \Q...\E, POSIX classes) are not reachable and the dialect's own readings of \s, \v, \cX,
// legacy octal escapes and identity escapes hold. Nothing where the dialect has a syntax error.
std::optional<TranslatedPattern> translate_pattern(std::string_view pattern, bool multiline);

}  // namespace quorvel
