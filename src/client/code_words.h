// The words the code finder looks for around a number, in the languages verification SMS are
// written in, and one pass that finds them all in a message (a trie walked from each
// character: linear in the text, the longest word winning where several start).
#pragma once

#include <cstdint>
#include <vector>

#include "client/code_chars.h"

namespace quorvel {

enum class WordKind : std::uint8_t {
    code,      // points at the code: 验证码, code, код, رمز ...
    context,   // says the message is about signing in or confirming: a lone number may be its code
    other,     // makes the number after it something else: order, card, balance, 订单号, promo code ...
    currency,  // before or after a number: an amount
    unit,      // after a number: a time, a date, a count, a size
    month,     // a date's month, before or after its numbers
    promo,     // an advertisement: no code of letters in it
    filler,    // words between a code word and its code that say nothing (is, your, 是, 为 ...)
};

struct WordMatch {
    std::uint32_t begin = 0;  // character indices, [begin, end)
    std::uint32_t end = 0;
    WordKind kind = WordKind::filler;
};

// Every word in `chars`, in order of where they begin; none overlap (a word inside a longer
// one that began earlier is left out).
std::vector<WordMatch> find_code_words(const std::vector<SmsChar>& chars);

}  // namespace quorvel
