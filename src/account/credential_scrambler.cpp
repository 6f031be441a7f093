/*
 * Hides a text by substituting its characters according to their position and burying each byte
 * among three random filler bytes, and undoes this without needing to know the filler. scramble
 * runs an interleaving stage, some plain substitution passes and a second interleaving stage;
 * unscramble runs the inverses in the opposite order. Both directions use the same constants and
 * lookup tables, which are built and checked at compile time. The one thing that changes at run
 * time is the random engine of each thread, which picks the filler.
 */
#include "account/credential_scrambler.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <random>

namespace quorvel {
namespace {

// Printable ASCII without blank, quotes and the bytes INI files treat specially (; = [ ] # \ and
// a few more), so a stored text has no character a profile reader would trim or unquote.
constexpr std::string_view kDomain = "!$()*,-./0123456789:?@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_abcdefghijklmnopqrstuvwxyz{|}~";

// Image of kDomain for each position class (position modulo 3, positions from 1).
constexpr std::array<std::string_view, 3> kSubstitution = {
    ",fC?V8gLFUp.HJ60(c3tah_dK7^@2sj/YnzkTZxPX!l)iGSw$m*oAv49Qq5e:uMbB}R1W-~DE{NO|ryI",
    "2xIpU!:NliW4@sB7GbX^3e8ytOmM|_Ea.c{9dqJDY$TZfu~6wA*R5g(1nrj0H}-?S,VFohKCvPz/Q)kL",
    "2Ryo!gS(skmh{)~Bz$e}c1.XUWIPQY5aiuwH*:Ld9,0pqf^t|NjOCKvDA?_VJEZx-T73864FMln/rG@b",
};

// Filler is drawn from the domain as well, so substitution passes keep it inside the domain.
constexpr std::array<std::string_view, 6> kFiller = {
    "z5g5qtVA4P_t9E!FP)k31Jy4hpS@,fm5E,QvcxzdzrCx:AoqXqDX0TQqdONHmb|iG8Q!A8S/RY4xGW/h6^kXLahEgszNOv8Z",
    "Cko|NxY3e/FT-zk{LOyKBdb)ItmM_Y{KL^^SHx6ln)Et*ryCEf)O_qv0FGd~yTo,?:^)6?li7((I@N6jI/tU-zQH4BO8I64!",
    "4betFm)lDpSmZ}Tasav?U|7{l-p!ri{*cH8(wWitKAuh0FaZ/vPmd@$4m2tkN1e8!vXXf3mcTU29:AbiF!wW35cqHH-ILnRD",
    "D}}HeTYoJpEU,HpOHciNV5XX1~9dL!d_~Iazc?Ej{PUTwrE0(9.kc|Vggj,sM*K7Mi35jTMLxqv}p!TjER0IPK{^$^2Uo8,4",
    "cQNCnLxE:oJf{z-shqL@?r^S2y6iL(*1kTj6eGikE|Yeu*Q5rd!yNez?ulCG?4uwc^)yz_o?:QTy~@4FteN130JBqqHG*WVT",
    ",BSJc.-BXa.V:V8j?}N8l/Qpma5kmhbdBI5}O6f9vEX).QAy?fF,N}7}@pSH!3DrH!Q_m0i@B3wWIcxNGHN{gG^o}Y!pSm73",
};

// Stage parameters. The last stage uses the parity layout: group 1 starts with filler and the
// even last group ends with filler, so a stored text never begins or ends with a credential byte.
struct Stage {
    // `a` sets the passes over the text before interleaving, `b` the passes over the interleaved
    // result, and `c` selects the group layout in character_first.
    int a, b, c;
};
// Through pass_count, a = 4 means 3 passes and b = 2 means 4. The even c puts the text byte first
// in groups 3, 6, 9 and so on.
constexpr Stage kFirst{4, 2, 6};
constexpr int kMiddle = 3;
constexpr Stage kLast{5, 1, 7};

using ByteMap = std::array<unsigned char, 256>;
// One map for each position class; backward[k] is the inverse of forward[k].
struct Tables {
    std::array<ByteMap, 3> forward{};
    std::array<ByteMap, 3> backward{};
};

constexpr Tables make_tables() {
    Tables t;
    for (std::size_t k = 0; k < 3; ++k) {
        // Each map starts as the identity, so bytes outside the domain, such as blanks and GBK
        // bytes from 0x80 up, pass through unchanged in both directions.
        for (std::size_t b = 0; b < 256; ++b) {
            t.forward[k][b] = static_cast<unsigned char>(b);
            t.backward[k][b] = static_cast<unsigned char>(b);
        }
        for (std::size_t j = 0; j < kDomain.size(); ++j) {
            const auto from = static_cast<unsigned char>(kDomain[j]);
            const auto to = static_cast<unsigned char>(kSubstitution[k][j]);
            t.forward[k][from] = to;
            t.backward[k][to] = from;
        }
    }
    return t;
}
constexpr Tables kTables = make_tables();

constexpr bool in_domain(char c) { return kDomain.find(c) != std::string_view::npos; }

constexpr bool configuration_is_sound() {
    if (kDomain.size() != 80) return false;
    for (std::size_t i = 0; i < kDomain.size(); ++i) {
        const char c = kDomain[i];
        if (c <= ' ' || c > '~' || c == '"' || c == '\'') return false;
        if (kDomain.find(c, i + 1) != std::string_view::npos) return false;
    }
    // An image of the domain's own length, without repeats or outside characters, is a permutation
    // of it. A repeat would send two characters to one, and the backward map could restore just
    // one of them.
    for (const auto& image : kSubstitution) {
        if (image.size() != kDomain.size()) return false;
        for (std::size_t i = 0; i < image.size(); ++i) {
            if (!in_domain(image[i]) || image.find(image[i], i + 1) != std::string_view::npos) return false;
        }
    }
    for (const auto& alphabet : kFiller) {
        if (alphabet.size() != 96) return false;
        for (const char c : alphabet)
            if (!in_domain(c)) return false;
    }
    return true;
}
static_assert(configuration_is_sound());

std::string map_bytes(std::string_view text, const std::array<ByteMap, 3>& maps) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Positions count from 1, so the first byte uses map 1, the second map 2 and the third map
        // 0. One forward pass turns "!!!" into "22,".
        const auto& map = maps[(i + 1) % 3];
        out[i] = static_cast<char>(map[static_cast<unsigned char>(out[i])]);
    }
    return out;
}

std::mt19937 seeded_engine() {
    try {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    } catch (...) {
        // No entropy source: the filler only has to vary, so the clock will do.
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        // Both halves of the clock value go into the seed, so the fast-changing low bits count as
        // well.
        std::seed_seq seed{static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
        return std::mt19937(seed);
    }
}

// One engine per thread: no locking, and no two threads share a sequence.
std::string_view random_alphabet() {
    thread_local std::mt19937 engine = seeded_engine();
    std::uniform_int_distribution<std::size_t> pick(0, kFiller.size() - 1);
    return kFiller[pick(engine)];
}

}  // namespace

std::string_view CredentialScrambler::domain() { return kDomain; }

std::string_view CredentialScrambler::filler_alphabet(int index) {
    if (index < 0 || index >= static_cast<int>(kFiller.size())) return {};
    return kFiller[static_cast<std::size_t>(index)];
}

// The remainder is brought into 0..2 even for a negative p, so the result is 2 to 4: p = 3 gives 2
// passes and p = -1 gives 4.
int CredentialScrambler::pass_count(int p) { return 2 + ((p % 3) + 3) % 3; }

bool CredentialScrambler::character_first(int c, std::size_t group) {
    if (c % 2 != 0) return group % 2 == 0;
    return group % 3 == 0;
}

std::string CredentialScrambler::substitute_pass(std::string_view text) { return map_bytes(text, kTables.forward); }

std::string CredentialScrambler::restore_pass(std::string_view text) { return map_bytes(text, kTables.backward); }

// Passes keep the length and so each byte's position class. That is why restore_rounds can undo
// them by running the same number of backward passes.
std::string CredentialScrambler::substitute_rounds(std::string_view text, int p) {
    std::string out(text);
    for (int pass = pass_count(p); pass > 0; --pass) out = substitute_pass(out);
    return out;
}

std::string CredentialScrambler::restore_rounds(std::string_view text, int p) {
    std::string out(text);
    for (int pass = pass_count(p); pass > 0; --pass) out = restore_pass(out);
    return out;
}

std::string CredentialScrambler::interleave_stage(std::string_view text, int a, int b, int c) {
    const std::size_t n = text.size();
    const std::string f = substitute_rounds(text, a);

    std::string g;
    // Whole alphabets of 96 bytes are appended until there is enough, then the surplus is cut: n =
    // 40 needs 120 bytes, so two are drawn. An empty text draws none.
    g.reserve(3 * n + 96);
    while (g.size() < 3 * n) g += random_alphabet();
    g.resize(3 * n);

    std::string result;
    result.reserve(4 * n);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string_view triple = std::string_view(g).substr(3 * i - 3, 3);
        // With n = 2 and an odd c, group 1 is filler then text byte and group 2 is text byte then
        // filler.
        if (character_first(c, i)) {
            result += f[i - 1];
            result += triple;
        } else {
            result += triple;
            result += f[i - 1];
        }
    }
    return substitute_rounds(result, b);
}

std::string CredentialScrambler::extract_stage(std::string_view text, int a, int b, int c) {
    // The b passes ran over the interleaved text, so they must be undone at those positions before
    // any byte is picked out.
    const std::string u = restore_rounds(text, b);
    const std::size_t n = text.size() / 4;  // 1 to 3 trailing bytes are ignored
    std::string picked;
    picked.reserve(n);
    // Group i covers indexes 4i-4 to 4i-1, so for group 2 the text byte is at 4 or 7. The filler
    // is dropped unread.
    for (std::size_t i = 1; i <= n; ++i) picked += character_first(c, i) ? u[4 * i - 4] : u[4 * i - 1];
    return restore_rounds(picked, a);
}

// Each stage multiplies the length by four: 5 bytes become 20, then 80. The filler is random, so
// one name can give different stored texts; compare names after unscrambling.
std::string CredentialScrambler::scramble(std::string_view text) {
    const std::string first = interleave_stage(text, kFirst.a, kFirst.b, kFirst.c);
    const std::string middle = substitute_rounds(first, kMiddle);
    return interleave_stage(middle, kLast.a, kLast.b, kLast.c);
}

// Input that scramble did not produce raises no error and still gives some text. The length is
// divided by four twice, rounding down: 35 bytes give 8, then 2, and fewer than 16 give an empty
// text.
std::string CredentialScrambler::unscramble(std::string_view text) {
    const std::string last = extract_stage(text, kLast.a, kLast.b, kLast.c);
    const std::string middle = restore_rounds(last, kMiddle);
    return extract_stage(middle, kFirst.a, kFirst.b, kFirst.c);
}

}  // namespace quorvel
