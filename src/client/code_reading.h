// An SMS read for the code finder: its characters (code_chars.h), the words it holds
// (code_words.h), its tokens (runs of letters and digits, each Chinese character alone), and
// what the finder asks of the places between them: how much is said between a code word and
// a number, whether a sentence ends there, whether a place is in a link or a sender's name.
// Everything is found in one pass over the text; the questions are answered by prefix sums
// and binary searches, so a search stays linear in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/code_chars.h"
#include "client/code_words.h"

namespace quorvel {

inline constexpr std::uint8_t kNoWord = 0xFF;

enum class TokenKind : std::uint8_t { digits, ascii, word, ideo };

struct Token {
    std::uint32_t first = 0;  // character indices, [first, end)
    std::uint32_t end = 0;
    TokenKind kind = TokenKind::word;
    std::uint8_t word = kNoWord;  // the kind of word its first character is part of
    std::uint32_t size() const { return end - first; }
};

inline bool is(std::uint8_t word, WordKind kind) { return word == static_cast<std::uint8_t>(kind); }
// A word of this kind weighs nothing between a code word and its code.
inline bool weightless(std::uint8_t word) {
    return is(word, WordKind::code) || is(word, WordKind::context) || is(word, WordKind::filler);
}

class SmsReading {
public:
    explicit SmsReading(std::string_view utf8);

protected:
    bool word_split(std::size_t at) const;
    bool starts_word(std::size_t at) const;
    // Links, e-mail addresses and app hashes: nothing in them is a code.
    void mark_links();
    void cut_tokens();
    bool hard_break(std::size_t i) const;
    // Prefix sums over characters: the weight of the words between two places (two for a
    // word, one for a Chinese character or a line break, none for fillers and code words),
    // and the sentence ends between them.
    void sum_weights();
    std::uint32_t weight_between(std::size_t from, std::size_t to) const { return weight_[to] - weight_[from]; }
    bool break_between(std::size_t from, std::size_t to) const { return breaks_[to] != breaks_[from]; }
    char32_t cp(std::size_t i) const { return i < chars_.size() ? chars_[i].cp : 0; }
    // The single character between two neighbouring tokens, 0 when they are further apart.
    char32_t joiner(const Token& a, const Token& b) const { return b.first == a.end + 1 ? chars_[a.end].cp : 0; }
    std::string text_of(std::uint32_t from, std::uint32_t to) const;
    std::string token_text(const Token& t) const { return text_of(t.first, t.end); }
    // A bracketed sender's name at either end of the message: 【淘宝】, [Telegram]; not one right
    // after a code word (验证码【123456】).
    void find_signatures();
    bool in_signature(std::uint32_t begin, std::uint32_t end) const;
    // A code word ends right before the character (blanks and colons between).
    bool word_right_before(std::size_t at) const;
    std::u32string folded(const Token& t) const;
    bool gap_has(std::size_t from, std::size_t to, char32_t ch) const;
    bool only_blanks_or(std::size_t from, std::size_t to, char32_t ch) const;
    bool only_blanks(std::size_t from, std::size_t to) const;
    // A comma or a bracket between two words: what came before belongs to another clause.
    bool gap_has_clause_end(std::size_t from, std::size_t to) const;
    // A code or context word in the candidate's sentence.
    bool context_in_sentence(std::uint32_t begin, std::uint32_t end) const;
    // Little besides the number: three words or so.
    bool short_message() const { return short_; }
    // A message written in capitals: its capital words are words, not codes.
    bool mostly_capitals(std::uint32_t begin, std::uint32_t end) const;

    std::vector<SmsChar> chars_;
    std::vector<WordMatch> words_;
    std::vector<WordMatch> code_words_;
    std::vector<WordMatch> context_words_;  // code and context words
    std::vector<std::uint8_t> word_of_char_;
    std::vector<bool> in_link_;
    std::vector<Token> tokens_;
    std::vector<std::uint32_t> weight_;
    std::vector<std::uint32_t> breaks_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> signatures_;
    bool promo_ = false;
    bool short_ = false;
    std::size_t upper_ = 0;  // capital and small ASCII letters in the message
    std::size_t lower_ = 0;
};

}  // namespace quorvel
