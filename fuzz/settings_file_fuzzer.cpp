// The settings file reader and writer on arbitrary file contents: read every key, write one,
// read it back equal, and find every other key unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "settings/settings_file.h"
#include "text/charset.h"

using namespace quorvel;

namespace {

std::filesystem::path work_directory;

void remove_work_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(work_directory, ignored);
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* shm = "/dev/shm";
    std::filesystem::path base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    work_directory = base / ("quorvel-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work_directory);
    std::atexit(remove_work_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = name_from(in);
    const std::string key = name_from(in);
    const std::string value = value_from(in);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const std::string path = (work_directory / "quorvelconfig.ini").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const SettingsFile settings(path);

    std::vector<std::pair<std::string, std::string>> others;
    for (auto& entry : entries_of(content))
        if (!(lower(entry.first) == lower(section) && lower(entry.second) == lower(key)))
            others.push_back(std::move(entry));
    std::vector<std::string> before;
    for (const auto& [s, k] : others) {
        before.push_back(settings.read_value(s, k));
        FUZZ_CHECK(before.back().size() <= 10239);
    }

    settings.write_value(section, key, value);
    FUZZ_CHECK(settings.read_value(section, key) == value);
    for (std::size_t i = 0; i < others.size(); ++i)
        FUZZ_CHECK(settings.read_value(others[i].first, others[i].second) == before[i]);

    // Writing the same value again leaves the file as it is.
    std::ifstream reread(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(reread)), std::istreambuf_iterator<char>());
    settings.write_value(section, key, value);
    std::ifstream again(path, std::ios::binary);
    FUZZ_CHECK(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == written);
    return 0;
}
