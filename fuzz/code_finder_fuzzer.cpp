// The code finder on arbitrary bytes (UTF-8 or not) and rented numbers: what it gives is a
// code a person can paste, never a piece of the number, the same each time, and the same
// through the GBK entry for a text that is ASCII.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "client/code_finder.h"
#include "fuzz_check.h"

using namespace quorvel;

namespace {

void check_code(const FoundCode& found, const std::string& number) {
    if (found.code.empty()) {
        FUZZ_CHECK(found.rule == CodeRule::none);
        return;
    }
    FUZZ_CHECK(found.rule == CodeRule::code_word || found.rule == CodeRule::lone);
    FUZZ_CHECK(found.candidates.empty());
    FUZZ_CHECK(found.code.size() >= 3 && found.code.size() <= 12);
    std::string bare;
    for (char c : found.code) {
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-');
        if (c != '-') bare += c;
    }
    if (bare.size() >= 4) FUZZ_CHECK(number.find(bare) == std::string::npos);
    if (number.size() >= 4) FUZZ_CHECK(bare.find(number) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string number;
    for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 13); n > 0; --n)
        number += static_cast<char>('0' + in.ConsumeIntegralInRange<int>(0, 9));
    const std::string sms = in.ConsumeRemainingBytesAsString();

    const FoundCode found = find_code_utf8(sms, number);
    check_code(found, number);
    const FoundCode again = find_code_utf8(sms, number);
    FUZZ_CHECK(again.code == found.code && again.rule == found.rule && again.candidates == found.candidates);
    FUZZ_CHECK(found.candidates.size() != 1 && found.candidates.size() <= 10);

    const FoundCode gbk = find_code_gbk(sms, number);
    check_code(gbk, number);
    bool ascii = true;
    for (char c : sms) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) FUZZ_CHECK(gbk.code == found.code && gbk.candidates == found.candidates);
    return 0;
}
