// RegexMatcher on arbitrary patterns and GBK subjects: execution, the match and group reads,
// replacement, copies and a second run on the same matcher.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "parse/regex_matcher.h"

using namespace quorvel;

namespace {

// A read text and its position: the text stands in the subject at that place.
void check_read(const std::string& subject, const std::string& text, long position) {
    if (text.empty()) {
        FUZZ_CHECK(position == -2);
        return;
    }
    FUZZ_CHECK(position >= 0 && static_cast<std::size_t>(position) + text.size() <= subject.size());
    FUZZ_CHECK(subject.compare(static_cast<std::size_t>(position), text.size(), text) == 0);
}

void check_matches(const RegexMatcher& m, const std::string& subject) {
    const std::int32_t count = m.match_count();
    const std::int32_t groups = m.submatch_count();
    FUZZ_CHECK(count >= 0 && groups >= 0);
    FUZZ_CHECK(count > 0 || groups == 0);
    for (std::int32_t n = 1; n <= std::min(count, 16); ++n) {
        long position = -1;
        const std::string text = m.match_text(n, &position);
        check_read(subject, text, position);
        for (std::int32_t g = 1; g <= std::min(groups, 8); ++g) {
            const std::string group = m.submatch_text(n, g, &position);
            check_read(subject, group, position);
            FUZZ_CHECK(group.size() <= subject.size());
        }
    }
    long position = 0;
    FUZZ_CHECK(m.match_text(0, &position).empty() && position == -2);
    FUZZ_CHECK(m.match_text(count + 1, &position).empty() && position == -2);
    FUZZ_CHECK(m.submatch_text(1, groups + 1, &position).empty() && position == -2);
    FUZZ_CHECK(m.submatch_text(1, 0).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool case_sensitive = in.ConsumeBool();
    const bool multiline = in.ConsumeBool();
    const bool global = in.ConsumeBool();
    const bool quote_marker = in.ConsumeBool();
    const std::string pattern = in.ConsumeRandomLengthString(96);
    const std::string replacement = in.ConsumeRandomLengthString(24);
    const std::string subject = in.ConsumeRemainingBytesAsString();

    RegexMatcher m;
    const bool compiled = m.execute(pattern, subject, case_sensitive, multiline, global, quote_marker);
    if (!compiled) {
        FUZZ_CHECK(m.match_count() == 0);
    }
    if (!global) FUZZ_CHECK(m.match_count() <= 1);
    check_matches(m, subject);
    const std::string replaced = m.replace(replacement);
    if (compiled && m.match_count() == 0) FUZZ_CHECK(replaced == subject);

    // A copy reads the same; a second run on the same expression (shared compiled form and
    // reused buffers) finds the same again.
    const RegexMatcher copy = m.copy();
    FUZZ_CHECK(copy.match_count() == m.match_count() && copy.replace(replacement) == replaced);
    const std::int32_t count = m.match_count();
    const std::string first = m.match_text(1);
    FUZZ_CHECK(m.execute(pattern, subject, case_sensitive, multiline, global, quote_marker) == compiled);
    FUZZ_CHECK(m.match_count() == count && m.match_text(1) == first);
    // The copy keeps its own results while the original runs on another subject.
    m.execute(pattern, replaced, case_sensitive, multiline, global, quote_marker);
    check_matches(m, replaced);
    FUZZ_CHECK(copy.match_count() == count && copy.match_text(1) == first);
    return 0;
}
