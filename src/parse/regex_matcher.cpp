#include "parse/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <time.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "parse/pattern_translator.h"
#include "text/charset.h"

namespace quorvel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Subject conversion ------------------------------------------------------------------

// Number of bytes whose top bit is set in `marks` (only bit 7 of each byte may be set).
unsigned count_marks(std::uint64_t marks) {
    return static_cast<unsigned>(((marks >> 7) * 0x0101010101010101ULL) >> 56);
}

// Notes the GBK offset of the first character boundary at or after every kStride-th byte of
// the UTF-8 output, and whether every byte from 0x80 up was half of a pair.
template <std::size_t kStride>
struct CheckpointObserver {
    std::size_t* checkpoints;
    std::size_t count = 0;
    std::size_t next = 0;  // UTF-8 offset of the next checkpoint
    bool pairs_only = true;

    void character(std::size_t g, std::size_t u) {
        if (next <= u) [[unlikely]] {  // once in kStride bytes
            do {
                checkpoints[count++] = g;
                next += kStride;
            } while (next <= u);
        }
    }
    void ascii_run(std::size_t g, std::size_t u) {
        while (next < u + 8) {  // every ASCII byte is a boundary
            checkpoints[count++] = g + (next - u);
            next += kStride;
        }
    }
    void lone_byte() { pairs_only = false; }
    void end(std::size_t g, std::size_t u) { character(g, u); }
};

// The subject in UTF-8, with what it takes to turn UTF-8 offsets back into GBK offsets.
class DecodedSubject {
public:
    static constexpr std::size_t kStride = 256;

    struct Buffers {
        std::unique_ptr<char[]> utf8;
        std::size_t capacity = 0;
        std::vector<std::size_t> checkpoints;
    };

    DecodedSubject(std::string_view gbk, Buffers& buffers) : gbk_(gbk), checkpoints_(buffers.checkpoints) {
        // Each GBK character becomes exactly one UTF-8 character, which keeps the two forms in
        // step character by character.
        const GbkDecodeTable& table = gbk_decode_table();
        const std::size_t n = gbk.size();
        const std::size_t needed = n * 3 + 8;  // a lone byte can grow to three; +8 for word stores
        if (buffers.capacity < needed) {
            buffers.utf8.reset(new char[needed]);
            buffers.capacity = needed;
        }
        buffer_ = buffers.utf8.get();
        checkpoints_.resize(n * 3 / kStride + 2);  // at most one per kStride bytes of output
        std::size_t checkpoint_count = 0;
        size_ = decode(gbk, buffers.utf8.get(), table, checkpoints_.data(), checkpoint_count, pairs_only_);
        checkpoints_.resize(checkpoint_count);
    }

    // GBK to UTF-8 by the shared loop, noting a checkpoint every kStride bytes of output. Out of
    // line and on locals only, so the loop keeps its registers.
    [[gnu::noinline]] static std::size_t decode(std::string_view gbk, char* out, const GbkDecodeTable& table,
                                                std::size_t* checkpoints, std::size_t& checkpoint_count,
                                                bool& pairs_only) {
        CheckpointObserver<kStride> observer{checkpoints};
        const std::size_t u = decode_gbk(gbk, out, table, true, observer);
        std::memset(out + u, 0, 8);  // word reads may run past the end
        checkpoint_count = observer.count;
        pairs_only = observer.pairs_only;
        return u;
    }

    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(buffer_); }
    std::size_t size() const { return size_; }

    // GBK offsets of one match's `set` offset pairs (PCRE2_UNSET stays kUnset). Groups mostly
    // lie in order inside their match, so they are taken in that order, between start and end.
    void translate_match(const PCRE2_SIZE* ov, std::size_t set, std::size_t* out) {
        out[0] = gbk_offset(ov[0]);
        for (std::size_t k = 2; k < set * 2; ++k)
            if (ov[k] != PCRE2_UNSET) out[k] = gbk_offset(ov[k]);
        out[1] = gbk_offset(ov[1]);
    }

private:
    // GBK offset of the UTF-8 character boundary `u`. Offsets asked in rising order cost one
    // pass over the text; any other order costs at most a stride per offset.
    std::size_t gbk_offset(std::size_t u) {
        if (u < cursor_u_ || u - cursor_u_ > kStride) {
            const std::size_t k = u / kStride;
            std::size_t boundary = k * kStride;
            while (boundary < size_ && (data()[boundary] & 0xC0) == 0x80) ++boundary;
            cursor_u_ = boundary;
            cursor_g_ = checkpoints_[k];
        }
        cursor_g_ += pairs_only_ ? gbk_span_of_pairs(cursor_u_, u) : gbk_span_walked(cursor_g_, cursor_u_, u);
        cursor_u_ = u;
        return cursor_g_;
    }

    // GBK bytes of the UTF-8 stretch [from, to) when every non-ASCII character is a pair:
    // one per ASCII byte, two per character, so bytes - continuation bytes + lead bytes.
    std::size_t gbk_span_of_pairs(std::size_t from, std::size_t to) const {
        const unsigned char* p = data() + from;
        std::size_t left = to - from;
        std::size_t continuation = 0, leads = 0;
        auto count = [&](std::uint64_t word) {
            const std::uint64_t high = word & 0x8080808080808080ULL;
            const std::uint64_t second = (word << 1) & 0x8080808080808080ULL;
            leads += count_marks(high & second);
            continuation += count_marks(high & ~second);
        };
        std::uint64_t word;
        for (; left >= 8; left -= 8, p += 8) {
            std::memcpy(&word, p, 8);
            count(word);
        }
        if (left > 0) {  // the buffer has eight defined bytes beyond the text
            std::memcpy(&word, p, 8);
            const std::uint64_t keep = std::endian::native == std::endian::little  // first `left` bytes
                                           ? ~std::uint64_t(0) >> (64 - 8 * left)
                                           : ~(~std::uint64_t(0) >> (8 * left));
            count(word & keep);
        }
        return (to - from) - continuation + leads;
    }

    std::size_t gbk_span_walked(std::size_t g, std::size_t u, std::size_t to) const {
        const std::size_t start = g;
        while (u < to && g < gbk_.size()) {
            const auto b = static_cast<unsigned char>(gbk_[g]);
            if (b < 0x80) {
                ++g;
                ++u;
            } else {
                g += gbk_char_size(gbk_, g);
                u += utf8_char_size(data()[u]);
            }
        }
        return g - start;
    }

    std::string_view gbk_;
    const char* buffer_ = nullptr;
    std::size_t size_ = 0;
    // GBK offset of the first character boundary at or after every kStride-th UTF-8 byte.
    std::vector<std::size_t>& checkpoints_;
    bool pairs_only_ = true;
    std::size_t cursor_u_ = 0;
    std::size_t cursor_g_ = 0;
};

std::string replace_quote_marker(std::string_view pattern) {
    static const std::string marker = "#引号"_gbk;
    std::string out;
    out.reserve(pattern.size());
    // "#" is never the second byte of a pair, so a byte search finds whole markers only.
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = pattern.find(marker, from);
        if (at == std::string_view::npos) break;
        out.append(pattern.substr(from, at - from));
        out += '"';
        from = at + marker.size();
    }
    out.append(pattern.substr(from));
    return out;
}

// 0-based byte position of `needle` in `gbk` at or after byte `start`, stepping over
// double-byte characters; -2 when absent (an empty needle is never found).
long find_from(std::string_view gbk, std::string_view needle, std::size_t start) {
    if (needle.empty()) return -2;
    std::size_t at = 0;
    while (at < start && at < gbk.size()) at += gbk_char_size(gbk, at);
    while (at + needle.size() <= gbk.size()) {
        if (gbk.compare(at, needle.size(), needle) == 0) return static_cast<long>(at);
        at += gbk_char_size(gbk, at);
    }
    return -2;
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

// PCRE2's limits for each place a match is tried: far above what a service answer needs, far
// below what holds a thread for seconds. A pattern of the person's own gets less: with a time
// limit one place must not take more than a fraction of it.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kTimedMatchLimit = 100'000;
constexpr std::uint32_t kDepthLimit = 100'000;

std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The time limit of a run, in the thread's processor time, checked by a callout at every place
// a match is tried (and, for a pattern with backreferences, before every item: one such item
// compares a whole group). PCRE2's own limits count afresh at each place, so alone they leave
// a search over a long subject quadratic or worse. The processor clock costs a system call,
// the wall clock does not: as a thread never uses more processor time than wall time, the
// processor clock is read only once the wall clock says the limit could have been reached.
struct Deadline {
    std::int64_t limit_ns = 0;
    std::int64_t cpu_start_ns = 0;
    std::int64_t wall_next_ns = 0;

    void start(std::chrono::nanoseconds limit) {
        limit_ns = limit.count();
        cpu_start_ns = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        wall_next_ns = clock_ns(CLOCK_MONOTONIC) + limit_ns;
    }

    static int check(pcre2_callout_block*, void* data) {
        auto* self = static_cast<Deadline*>(data);
        const std::int64_t wall = clock_ns(CLOCK_MONOTONIC);
        if (wall < self->wall_next_ns) return 0;
        const std::int64_t used = clock_ns(CLOCK_THREAD_CPUTIME_ID) - self->cpu_start_ns;
        if (used >= self->limit_ns) return PCRE2_ERROR_MATCHLIMIT;
        self->wall_next_ns = wall + (self->limit_ns - used);
        return 0;
    }
};

}  // namespace

struct RegexMatcher::Expression {
    std::string pattern;  // GBK, after the quote marker was replaced
    std::uint32_t options = 0;
    bool multiline = false;
    bool timed = false;                             // compiled with the callouts of the time limit
    std::unique_ptr<pcre2_code, CodeDeleter> code;  // null when the pattern does not compile
    bool jit = false;
};

struct RegexMatcher::Scratch {
    DecodedSubject::Buffers decoded;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jit_stack;
    std::shared_ptr<const Expression> data_for;  // the expression `data` was sized for, kept alive
};

// The matches of one run as byte offsets into the GBK subject.
struct RegexMatcher::Matches {
    std::size_t pairs = 1;  // capture groups + 1
    std::size_t count = 0;
    std::vector<std::size_t> offsets;  // count * pairs * 2; kUnset for a group that took no part

    const std::size_t* pair(std::size_t match, std::size_t group) const {
        return offsets.data() + (match * pairs + group) * 2;
    }

    static std::string cut(std::string_view gbk, std::size_t begin, std::size_t end) {
        if (begin == kUnset || begin >= end) return {};
        return std::string(gbk.substr(begin, end - begin));
    }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

RegexMatcher RegexMatcher::copy() const {
    RegexMatcher other;
    other.expression_ = expression_;
    other.matches_ = matches_;
    other.subject_ = subject_;
    other.time_limit_ = time_limit_;
    return other;
}

std::shared_ptr<const RegexMatcher::Expression> RegexMatcher::compile(std::string pattern, std::uint32_t options,
                                                                      bool multiline, bool timed) const {
    // The same expression as last time (the catalogue runs one pattern again and again): an
    // unchanged compiled expression gives unchanged results, so it is shared.
    if (expression_ && expression_->pattern == pattern && expression_->options == options &&
        expression_->multiline == multiline && expression_->timed == timed)
        return expression_;
    auto expression = std::make_shared<Expression>();
    expression->pattern = std::move(pattern);
    expression->options = options;
    expression->multiline = multiline;
    expression->timed = timed;
    const std::optional<TranslatedPattern> translated = translate_pattern(gbk_to_utf8(expression->pattern), multiline);
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
    if (!translated || !context) return expression;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // the dot spares only "\n"
    // Timed: a callout where each match is tried. The translation is a whole, balanced pattern,
    // so the group around it changes nothing else.
    const std::string source = timed ? "(?C)(?:" + translated->pcre2 + ")" : translated->pcre2;
    auto compile_with = [&](std::uint32_t with) {
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        expression->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), with, &error,
                                             &error_offset, context.get()));
    };
    compile_with(options);
    std::uint32_t backreferences = 0;
    if (timed && expression->code &&
        pcre2_pattern_info(expression->code.get(), PCRE2_INFO_BACKREFMAX, &backreferences) == 0 && backreferences > 0)
        compile_with(options | PCRE2_AUTO_CALLOUT);
    // The JIT would make a quantified backreference to a group that took no part fail where the
    // dialect matches it as empty; such patterns run on the interpreter.
    if (expression->code && !translated->quantified_backreference)
        expression->jit = pcre2_jit_compile(expression->code.get(), PCRE2_JIT_COMPLETE) == 0;
    return expression;
}

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool case_sensitive, bool multiline,
                           bool global, bool quote_marker) {
    std::uint32_t options =
        PCRE2_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    const bool timed = time_limit_.count() > 0;
    std::shared_ptr<const Expression> expression =
        compile(quote_marker ? replace_quote_marker(pattern) : std::string(pattern), options, multiline, timed);
    subject_.assign(subject.data(), subject.size());
    expression_ = expression;
    // Reuse the previous match collection's memory unless a copy still shares it.
    std::shared_ptr<Matches> matches = std::move(matches_);
    if (!matches || matches.use_count() != 1) matches = std::make_shared<Matches>();
    matches->count = 0;
    matches->offsets.clear();

    pcre2_code* code = expression->code.get();
    if (code == nullptr) return false;
    if (!scratch_) scratch_ = std::make_unique<Scratch>();
    Scratch& scratch = *scratch_;
    if (scratch.data_for != expression) {
        scratch.data.reset(pcre2_match_data_create_from_pattern(code, nullptr));
        scratch.data_for = scratch.data ? expression : nullptr;
    }
    if (!scratch.context) {
        scratch.context.reset(pcre2_match_context_create(nullptr));
        if (scratch.context) pcre2_set_depth_limit(scratch.context.get(), kDepthLimit);
    }
    if (!scratch.data || !scratch.context) return false;
    if (expression->jit && !scratch.jit_stack) {
        scratch.jit_stack.reset(pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr));
        if (scratch.jit_stack) pcre2_jit_stack_assign(scratch.context.get(), nullptr, scratch.jit_stack.get());
    }
    pcre2_match_data* data = scratch.data.get();
    pcre2_match_context* context = scratch.context.get();

    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    matches->pairs = std::size_t(captures) + 1;

    Deadline deadline;
    if (timed) deadline.start(time_limit_);
    pcre2_set_match_limit(context, timed ? kTimedMatchLimit : kMatchLimit);
    pcre2_set_callout(context, timed ? &Deadline::check : nullptr, &deadline);

    DecodedSubject decoded(subject_, scratch.decoded);
    const PCRE2_SPTR text = decoded.data();
    const std::size_t length = decoded.size();
    // The decoded subject is well-formed UTF-8 by construction.
    std::uint32_t match_options = PCRE2_NO_UTF_CHECK;
    bool use_jit = expression->jit;
    PCRE2_SIZE start = 0;
    while (start <= length) {
        int rc = use_jit ? pcre2_jit_match(code, text, length, start, match_options, data, context)
                         : pcre2_match(code, text, length, start, match_options, data, context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && use_jit) {
            use_jit = false;  // deep backtracking: the interpreter keeps its frames on the heap
            match_options |= PCRE2_NO_JIT;
            rc = pcre2_match(code, text, length, start, match_options, data, context);
        }
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc <= 0) {
            // A limit hit by a runaway pattern: no result is better than part of one.
            matches->count = 0;
            matches->offsets.clear();
            matches_ = std::move(matches);
            return false;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        const std::size_t set = std::min<std::size_t>(std::size_t(rc), matches->pairs);
        const std::size_t base = matches->offsets.size();
        matches->offsets.resize(base + matches->pairs * 2, kUnset);
        decoded.translate_match(ov, set, matches->offsets.data() + base);
        ++matches->count;
        if (!global) break;
        if (ov[1] > ov[0]) {
            start = ov[1];
        } else {
            // After an empty match the search goes on one character further.
            if (ov[1] >= length) break;
            start = ov[1] + utf8_char_size(text[ov[1]]);
        }
    }
    matches_ = std::move(matches);
    return true;
}

std::string RegexMatcher::pattern() const { return expression_ ? expression_->pattern : std::string(); }

std::string RegexMatcher::replace(std::string_view replacement) const {
    if (!matches_) return {};
    const Matches& m = *matches_;
    const std::size_t groups = m.pairs - 1;
    std::string out;
    out.reserve(subject_.size() + replacement.size());
    std::size_t last = 0;  // after the previous match
    for (std::size_t k = 0; k < m.count; ++k) {
        const std::size_t* whole = m.pair(k, 0);
        out += Matches::cut(subject_, last, whole[0]);
        // "$" is never the second byte of a pair, so the replacement is read byte by byte.
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            if (c != '$' || i + 1 >= replacement.size()) {
                out += c;
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out += Matches::cut(subject_, whole[0], whole[1]);
                ++i;
            } else if (next == '`') {
                out += Matches::cut(subject_, 0, whole[0]);
                ++i;
            } else if (next == '\'') {
                out += Matches::cut(subject_, whole[1], subject_.size());
                ++i;
            } else if (is_digit(next)) {
                // Two digits when they name a group, else one digit when it does, else literal.
                const std::size_t one = std::size_t(next - '0');
                const char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                const std::size_t two = is_digit(third) ? one * 10 + std::size_t(third - '0') : 0;
                const std::size_t group = (two >= 1 && two <= groups) ? two : (one >= 1 && one <= groups) ? one : 0;
                if (group == 0) {
                    out += '$';
                    continue;
                }
                const std::size_t* span = m.pair(k, group);
                out += Matches::cut(subject_, span[0], span[1]);
                i += group >= 10 ? 2 : 1;
            } else {
                out += '$';
            }
        }
        last = whole[1];
    }
    out += Matches::cut(subject_, last, subject_.size());
    return out;
}

std::int32_t RegexMatcher::match_count() const {
    if (!matches_) return 0;
    return static_cast<std::int32_t>(std::min<std::size_t>(matches_->count, std::numeric_limits<std::int32_t>::max()));
}

std::string RegexMatcher::match_text(std::int32_t n, long* position) const { return text_of(n, 0, position); }

std::string RegexMatcher::submatch_text(std::int32_t n, std::int32_t m, long* position) const {
    return text_of(n, m >= 1 ? m : -1, position);
}

std::string RegexMatcher::text_of(std::int32_t n, std::int32_t group, long* position) const {
    const bool exists =
        matches_ && n >= 1 && std::size_t(n) <= matches_->count && group >= 0 && std::size_t(group) < matches_->pairs;
    if (!exists) {
        if (position != nullptr) *position = -2;
        return {};
    }
    const std::size_t* span = matches_->pair(std::size_t(n) - 1, std::size_t(group));
    std::string result = Matches::cut(subject_, span[0], span[1]);
    if (position != nullptr) {
        // The dialect reports where the match starts in characters; the text is looked for in
        // the byte subject from that many bytes on, which is at or before the true place.
        const std::size_t match_start = matches_->pair(std::size_t(n) - 1, 0)[0];
        std::size_t characters = 0;
        for (std::size_t at = 0; at < match_start; at += gbk_char_size(subject_, at)) ++characters;
        *position = find_from(subject_, result, characters);
    }
    return result;
}

std::optional<std::pair<std::size_t, std::size_t>> RegexMatcher::submatch_span(std::int32_t n, std::int32_t m) const {
    if (!matches_ || n < 1 || std::size_t(n) > matches_->count || m < 0 || std::size_t(m) >= matches_->pairs)
        return std::nullopt;
    const std::size_t* span = matches_->pair(std::size_t(n) - 1, std::size_t(m));
    if (span[0] == kUnset) return std::nullopt;
    return std::pair{span[0], std::max(span[0], span[1])};
}

std::int32_t RegexMatcher::submatch_count() const {
    if (!matches_ || matches_->count == 0) return 0;
    return static_cast<std::int32_t>(matches_->pairs - 1);
}

}  // namespace quorvel
