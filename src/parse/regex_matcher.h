// Regular-expression matcher for service answers, on PCRE2, with the rules of the
// JScript 5.5 dialect: matching on characters of the GBK subject, the dot excluding only
// the line feed, IgnoreCase / Multiline / Global switches. It keeps the matches of its
// last run so that counts and group texts can be read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(RegexMatcher&&) noexcept;
    RegexMatcher& operator=(RegexMatcher&&) noexcept;
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // A new matcher sharing this one's expression and matches, with its own copy of the subject.
    RegexMatcher copy() const;

    // False only when the pattern does not compile (then no matches are kept).
    bool execute(std::string_view pattern, std::string_view subject, bool case_sensitive = false, bool multiline = true,
                 bool global = true, bool quote_marker = false);
    std::string pattern() const;
    std::string replace(std::string_view replacement) const;
    std::int32_t match_count() const;
    // n and m count from 1; out of range gives the empty text. `position`, when given,
    // receives the 0-based byte position of the text in the subject (-2 when not found).
    std::string match_text(std::int32_t n, long* position = nullptr) const;
    std::string submatch_text(std::int32_t n, std::int32_t m, long* position = nullptr) const;
    std::int32_t submatch_count() const;

private:
    struct Expression;  // compiled pattern and flags, shared by copies
    struct Matches;     // the match collection of the last run, shared by copies
    struct Scratch;     // buffers kept from run to run, so a large subject costs no fresh memory
    // Group `group` of match n (group 0: the whole match), with the position out-value.
    std::string text_of(std::int32_t n, std::int32_t group, long* position) const;
    std::shared_ptr<const Expression> compile(std::string pattern, std::uint32_t options, bool multiline) const;
    std::shared_ptr<const Expression> expression_;
    std::shared_ptr<Matches> matches_;  // never changed while a copy shares it
    std::string subject_;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace quorvel
