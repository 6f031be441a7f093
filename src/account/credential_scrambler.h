// Reversible scrambling of the stored user name: position-dependent substitution passes and
// interleaving with random filler. n bytes become 16n bytes; unscramble(scramble(x)) == x.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

class CredentialScrambler {
public:
    static std::string scramble(std::string_view text);
    static std::string unscramble(std::string_view text);

    // The inner operations, public for their tests.
    static std::string substitute_pass(std::string_view text);
    static std::string restore_pass(std::string_view text);
    static std::string substitute_rounds(std::string_view text, int p);
    static std::string restore_rounds(std::string_view text, int p);
    static std::string interleave_stage(std::string_view text, int a, int b, int c);
    static std::string extract_stage(std::string_view text, int a, int b, int c);

    // The fixed configuration, public for its tests. Changing any of it makes stored texts
    // unreadable.
    static std::string_view domain();                       // the 80 characters a pass substitutes
    static std::string_view filler_alphabet(int index);     // index 0..5; empty outside
    static int pass_count(int p);                           // passes a stage parameter stands for
    static bool character_first(int c, std::size_t group);  // group layout; groups count from 1
};

}  // namespace quorvel
