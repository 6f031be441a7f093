// The settings file's INI reading and editing on arbitrary file contents, in memory: read every
// key, set one, read it back equal, and find every other key unchanged; the one-pass reading
// of several keys, and reading from a section's part of the text, agree with reading them
// one by one from the whole text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "settings/profile_text.h"
#include "text/charset.h"

using namespace quorvel;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\v')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\v')) s.remove_suffix(1);
    return s;
}

// Section and key names that look like entries of the file; the reader decides what they are.
std::vector<std::pair<std::string, std::string>> entries_of(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size() && entries.size() < 24) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = strip(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = std::string(strip(line.substr(
                1, line.find(']') == std::string_view::npos ? std::string_view::npos : line.find(']') - 1)));
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            entries.emplace_back(section, std::string(strip(line.substr(0, eq))));
        }
    }
    return entries;
}

// A name of letters, digits and Chinese characters, never empty.
std::string name_from(FuzzedDataProvider& in) {
    static const std::string chinese[] = {"验证设置"_gbk, "账号设置"_gbk, "用户名"_gbk, "几位"_gbk, "键"_gbk};
    std::string name;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 6);
    for (std::size_t k = 0; k < length; ++k) {
        const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
        if (pick < 26)
            name += static_cast<char>('a' + pick);
        else if (pick < 52)
            name += static_cast<char>('A' + pick - 26);
        else if (pick < 62)
            name += static_cast<char>('0' + pick - 52);
        else
            name += chinese[pick % 5];
    }
    return name;
}

// A value that reads back as written: no line break, no blank or quote at either end.
std::string value_from(FuzzedDataProvider& in) {
    std::string value = in.ConsumeRandomLengthString(64);
    for (char& c : value)
        if (c == '\r' || c == '\n') c = '_';
    auto plain = [](char c) { return c != ' ' && c != '\t' && c != '\v' && c != '"' && c != '\''; };
    if (!value.empty() && !plain(value.front())) value.front() = 'v';
    if (!value.empty() && !plain(value.back())) value.back() = 'v';
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace profile = quorvel::profile_text;
    FuzzedDataProvider in(data, size);
    const std::string section = name_from(in);
    const std::string key = name_from(in);
    const std::string value = value_from(in);
    const std::string content = in.ConsumeRemainingBytesAsString();

    std::vector<std::pair<std::string, std::string>> others;
    for (auto& entry : entries_of(content))
        if (!(lower(entry.first) == lower(section) && lower(entry.second) == lower(key)))
            others.push_back(std::move(entry));
    std::vector<std::string> before;
    for (const auto& [s, k] : others) {
        before.push_back(profile::read_value(content, s, k));
        FUZZ_CHECK(before.back().size() <= profile::kValueLimit);
    }

    // Reading the keys of one section in one pass gives what reading each alone gives.
    if (!others.empty()) {
        const std::string& first_section = others.front().first;
        std::vector<std::string> keys;
        for (const auto& [s, k] : others)
            if (s == first_section) keys.push_back(k);
        keys.push_back(key);
        const auto together = profile::find_values(content, first_section, keys);
        FUZZ_CHECK(together.size() == keys.size());
        // The section's part of the text reads as the whole text does.
        const std::string_view part = profile::section_text(content, first_section);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            FUZZ_CHECK(together[i] == profile::find_value(content, first_section, keys[i]));
            FUZZ_CHECK(together[i] == profile::find_value(part, first_section, keys[i]));
        }
    }

    const std::string written = profile::set_value(content, section, key, value);
    FUZZ_CHECK(profile::read_value(written, section, key) == value);
    FUZZ_CHECK(profile::find_value(written, section, key).has_value());
    for (std::size_t i = 0; i < others.size(); ++i)
        FUZZ_CHECK(profile::read_value(written, others[i].first, others[i].second) == before[i]);
    // Only one line's value changes, or lines are inserted: everything else of the old text
    // stays byte for byte.
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(content.size(), written.size());
    while (prefix < shorter && content[prefix] == written[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && content[content.size() - 1 - suffix] == written[written.size() - 1 - suffix])
        ++suffix;
    if (profile::find_value(content, section, key)) {
        const std::string_view replaced(content.data() + prefix,
                                        content.size() - std::min(content.size(), prefix + suffix));
        FUZZ_CHECK(replaced.find('\n') == std::string_view::npos);
    } else {
        FUZZ_CHECK(prefix + suffix == content.size());
    }

    // Setting the same value again leaves the text as it is.
    FUZZ_CHECK(profile::set_value(written, section, key, value) == written);
    return 0;
}
