// Regular-expression matcher for service answers, on PCRE2, with the rules of the
// JScript 5.5 dialect: matching on characters of the GBK subject, the dot excluding only
// the line feed, IgnoreCase / Multiline / Global switches. It keeps the matches of its
// last run so that counts and group texts can be read afterwards.
//
// Every run is bounded: PCRE2's match and depth limits hold for each place a match is tried,
// and a matcher given a time limit (patterns of the person's own) stops when a run has taken
// that much of its thread's processor time. A run that hits a limit ends like a pattern that
// does not compile: false, and no matches.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

    // The processor time each later run may take; zero (the default): PCRE2's limits alone.
    void set_time_limit(std::chrono::microseconds limit) { time_limit_ = limit; }

    // False when the pattern does not compile or a run hit a limit (then no matches are kept).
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
    // Where group m of match n lies in the subject, as byte offsets [begin, end) (m = 0: the
    // whole match); nothing when there is no such group or it took no part.
    std::optional<std::pair<std::size_t, std::size_t>> submatch_span(std::int32_t n, std::int32_t m) const;

private:
    struct Expression;  // compiled pattern and flags, shared by copies
    struct Matches;     // the match collection of the last run, shared by copies
    struct Scratch;     // buffers kept from run to run, so a large subject costs no fresh memory
    // Group `group` of match n (group 0: the whole match), with the position out-value.
    std::string text_of(std::int32_t n, std::int32_t group, long* position) const;
    std::shared_ptr<const Expression> compile(std::string pattern, std::uint32_t options, bool multiline,
                                              bool timed) const;
    std::shared_ptr<const Expression> expression_;
    std::shared_ptr<Matches> matches_;  // never changed while a copy shares it
    std::string subject_;
    std::unique_ptr<Scratch> scratch_;
    std::chrono::microseconds time_limit_{0};
};

}  // namespace quorvel
