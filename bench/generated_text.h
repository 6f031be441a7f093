// Pieces shared by the benchmarks that generate their own texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench_text {

// Deterministic, so every run (and the Node side of the matcher comparison) sees the same text.
class Lcg {
public:
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 20240601;
};

// The characters of a UTF-8 text, one string each.
inline std::vector<std::string> utf8_characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace bench_text
