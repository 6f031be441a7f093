// The credential scrambler: unscrambling arbitrary stored texts, and the round trip.
#include <cstdint>
#include <string>

#include "account/credential_scrambler.h"
#include "fuzz_check.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Any stored text, also one edited by hand, reads as some text of a sixteenth its size.
    FUZZ_CHECK(CredentialScrambler::unscramble(text).size() == size / 4 / 4);

    // Every text comes back; a text of the domain stays inside the domain once scrambled.
    const std::string scrambled = CredentialScrambler::scramble(text);
    FUZZ_CHECK(scrambled.size() == 16 * size);
    FUZZ_CHECK(CredentialScrambler::unscramble(scrambled) == text);
    const std::string_view domain = CredentialScrambler::domain();
    if (text.find_first_not_of(domain) == std::string::npos)
        FUZZ_CHECK(scrambled.find_first_not_of(domain) == std::string::npos);
    return 0;
}
