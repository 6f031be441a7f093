// Cookie merging and de-duplication on arbitrary cookie texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "http/cookies.h"
#include "text/text.h"

using namespace quorvel;

namespace {

// A half-width or full-width blank as a character of its own (a byte of 0x80 or more takes its
// follower, so a blank byte can hide inside a pair).
bool has_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) {
            if (text.substr(i, 2) == "\xA1\xA1") return true;
            i += 2;
        } else {
            if (text[i] == ' ') return true;
            ++i;
        }
    }
    return false;
}

bool plain_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string separator = in.ConsumeRandomLengthString(3);
    std::string cookies = in.ConsumeRandomLengthString(256);
    std::string response = in.ConsumeRemainingBytesAsString();

    // Merging: no blank is left in the response, no deleted item survives, every name the
    // response set is kept, and so is every old name it did not set.
    const std::string old_cookies = cookies;
    const std::string merged = cookie_merge(cookies, response);
    FUZZ_CHECK(!has_blank(response));
    if (plain_ascii(merged) && plain_ascii(response) && plain_ascii(old_cookies)) {
        std::set<std::string> names;
        for (const std::string& item : split(merged, "; ")) {
            FUZZ_CHECK(item.size() < 8 || item.compare(item.size() - 8, 8, "=deleted") != 0);
            FUZZ_CHECK(item.find(' ') == std::string::npos);
            names.insert(cookie_name(item));
        }
        // Every name the response set is kept, unless its item was deleted.
        for (const std::string& item : split(response, ";")) {
            const bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
            if (!deleted && !item.empty()) FUZZ_CHECK(names.count(cookie_name(item)) == 1);
        }
        std::set<std::string> response_names;
        bool names_distinct = true;  // the response sets no name twice
        for (const std::string& item : split(response, ";"))
            names_distinct = response_names.insert(cookie_name(item)).second && names_distinct;
        std::string old_without_blanks;
        for (char c : old_cookies)
            if (c != ' ') old_without_blanks += c;
        std::set<std::string> old_names;  // the first old item of a name is the one that counts
        for (const std::string& item : split(old_without_blanks, ";")) {
            const bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
            const bool first = old_names.insert(cookie_name(item)).second;
            if (first && !deleted && !item.empty() && response_names.count(cookie_name(item)) == 0)
                FUZZ_CHECK(names.count(cookie_name(item)) == 1);
        }
        // The merged text is settled: merging it with nothing new gives it back. (A response
        // that sets one name twice keeps both items; the next merge keeps the first.)
        std::string again = merged, nothing;
        if (names_distinct) FUZZ_CHECK(cookie_merge(again, nothing) == merged);
        // A name is a trimmed piece of its item before any "=".
        const std::string name = cookie_name(response);
        FUZZ_CHECK(response.find(name) != std::string::npos && name.find('=') == std::string::npos);
    }

    // De-duplication: no piece twice, and nothing new; on ASCII with a one-byte separator a
    // second pass changes nothing (unless the text ends in the separator: splitting drops
    // the empty piece after a last separator).
    const std::string source = merged + separator + response;
    const std::string deduped = dedupe_items(source, separator);
    FUZZ_CHECK(deduped.size() <= source.size());
    if (separator.size() == 1 && plain_ascii(source)) {
        std::set<std::string> seen;
        for (const std::string& piece : split(deduped, separator)) FUZZ_CHECK(seen.insert(piece).second);
        if (deduped.empty() || deduped.back() != separator[0]) FUZZ_CHECK(dedupe_items(deduped, separator) == deduped);
    }
    return 0;
}
