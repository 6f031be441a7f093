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

    // Merging: the returned text is the new cookie text; no blank is left in the response,
    // no deleted item survives.
    const std::string merged = cookie_merge(cookies, response);
    FUZZ_CHECK(merged == cookies);
    FUZZ_CHECK(!has_blank(response));
    if (plain_ascii(merged) && plain_ascii(response)) {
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
    (void)cookie_name(response);
    return 0;
}
