#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "text.h"

namespace sim {
namespace {

constexpr const char* kHeader = "quorvel-sim state 1";

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // At the last field `tab` is npos, and substr clamps the huge count to the rest of the
        // line. Empty fields are kept, so a row with two tabs side by side still has its full
        // number of columns.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The whole text must be used up: "12x" fails, although `value` then holds 12. A minus sign is
// accepted, which own_delay_ms needs for its -2; a number too large for long long fails.
bool whole_number(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && at == end;
}

bool digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool from_hex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return true;
}

bool token(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> parts;
    if (text == "-") return parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

bool read_activation(const std::vector<std::string>& f, SavedActivation& a) {
    long long number = 0;
    if (f.size() != 15 || !whole_number(f[1], a.id) || a.id < 1 || !token(f[2]) || !token(f[3]) || !token(f[4]) ||
        !digits(f[5]) || f[5].size() > 15 || !whole_number(f[6], a.cost_cents) || a.cost_cents < 0 ||
        !whole_number(f[7], a.rented_at_ms) || a.rented_at_ms < 0 || a.rented_at_ms > kLatestTimeMs ||
        !whole_number(f[8], a.waiting_since_ms) || a.waiting_since_ms < 0 || a.waiting_since_ms > kLatestTimeMs ||
        !whole_number(f[9], a.own_delay_ms) || a.own_delay_ms < -2 || a.own_delay_ms > kLongestDelayMs ||
        !whole_number(f[10], number) || (number != 0 && number != 1 && number != 3) || (f[11] != "0" && f[11] != "1") ||
        (f[12] != "0" && f[12] != "1" && f[12] != "2"))
        return false;
    a.service = f[2];
    a.country = f[3];
    a.op = f[4];
    a.phone = f[5];
    a.last_status = static_cast<int>(number);
    a.wants_another = f[11] == "1";
    a.end = f[12][0] - '0';
    a.codes = split_list(f[13]);
    std::vector<std::string> texts = split_list(f[14]);
    if (texts.size() != a.codes.size()) return false;
    for (const std::string& code : a.codes)
        if (!digits(code) || code.size() > 12) return false;
    for (const std::string& hex : texts) {
        std::string text;
        if (!from_hex(hex, text)) return false;
        a.texts.push_back(std::move(text));
    }
    return true;
}

std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Only the user (or root) can put a name into the folder: a link there is the user's own.
bool own_folder(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The whole file, or why not: the same rule as the client's for the files it keeps.
std::string read_whole(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    struct stat st {};
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (link && !own_folder(folder_of(path)))
        return "state file " + path + " is a link in a folder others may write in; not followed";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        return system_error("cannot read", path);
    }
    std::string error;
    if (::fstat(fd, &st) != 0) {
        error = system_error("cannot read", path);
    } else if (!S_ISREG(st.st_mode)) {
        error = "state file " + path + " is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        error = "state file " + path + " belongs to another user";
    } else if (st.st_size > kStateFileLimit) {
        error = "state file " + path + " is larger than " + std::to_string(kStateFileLimit) + " bytes";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = system_error("cannot read", path);
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return error;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string read_state(const std::string& path, SavedState& state) {
    state = SavedState();
    std::string text;
    bool missing = false;
    if (std::string error = read_whole(path, text, missing); !error.empty() || missing) return error;
    std::istringstream in(text);
    std::string line;
    int line_number = 1;
    auto damaged = [&] {
        state = SavedState();
        return "state file " + path + " is damaged (line " + std::to_string(line_number) +
               "); move it away to start empty";
    };
    if (!std::getline(in, line) || line != kHeader) return damaged();
    ++line_number;
    if (!std::getline(in, line) || !line.starts_with("rented ") ||
        !whole_number(line.substr(7), state.numbers_rented) || state.numbers_rented < 0)
        return damaged();
    while (std::getline(in, line)) {
        ++line_number;
        const std::vector<std::string> f = split_tabs(line);
        if (f[0] == "activate") {
            if (f.size() != 3 || !whole_number(f[1], state.next_activation_id) || state.next_activation_id < 1 ||
                !whole_number(f[2], state.spent_cents))
                return damaged();
            continue;
        }
        if (f[0] == "activation") {
            SavedActivation a;
            if (!read_activation(f, a) || a.id >= state.next_activation_id) return damaged();
            state.activations.push_back(std::move(a));
            continue;
        }
        SavedRental r;
        if (f.size() != 7 || f[0].size() != 11 || !digits(f[0]) || !from_hex(f[1], r.account) || !digits(f[2]) ||
            !whole_number(f[3], r.rented_at_ms) || r.rented_at_ms < 0 || r.rented_at_ms > kLatestTimeMs ||
            !whole_number(f[4], r.own_delay_ms) || r.own_delay_ms < -2 || r.own_delay_ms > kLongestDelayMs ||
            f[5].size() != 6 || !digits(f[5]) || (f[6] != "0" && f[6] != "1"))
            return damaged();
        r.number = f[0];
        r.project_id = f[2];
        r.code = f[5];
        r.sms_sent = f[6] == "1";
        state.rentals.push_back(std::move(r));
    }
    // A file cut short in its last line has no newline after it.
    if (text.back() != '\n') return damaged();
    return {};
}

std::string write_state(const std::string& path, const SavedState& state) {
    std::ostringstream out;
    out << kHeader << '\n' << "rented " << state.numbers_rented << '\n';
    for (const SavedRental& r : state.rentals)
        out << r.number << '\t' << hex_lower(r.account) << '\t' << r.project_id << '\t' << r.rented_at_ms << '\t'
            << r.own_delay_ms << '\t' << r.code << '\t' << (r.sms_sent ? '1' : '0') << '\n';
    if (state.next_activation_id > 0)
        out << "activate\t" << state.next_activation_id << '\t' << state.spent_cents << '\n';
    for (const SavedActivation& a : state.activations) {
        std::string codes, texts;
        for (std::size_t i = 0; i < a.codes.size(); ++i) {
            codes += (i ? "," : "") + a.codes[i];
            texts += (i ? "," : "") + hex_lower(a.texts[i]);
        }
        out << "activation\t" << a.id << '\t' << a.service << '\t' << a.country << '\t' << a.op << '\t' << a.phone
            << '\t' << a.cost_cents << '\t' << a.rented_at_ms << '\t' << a.waiting_since_ms << '\t' << a.own_delay_ms
            << '\t' << a.last_status << '\t' << (a.wants_another ? '1' : '0') << '\t' << a.end << '\t'
            << (codes.empty() ? "-" : codes) << '\t' << (texts.empty() ? "-" : texts) << '\n';
    }
    // A new name each time, made exclusively: nothing planted beside the file is written through.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return system_error("cannot write", temporary);
    ::fchmod(fd, 0600);
    if (!write_all(fd, out.str()) || ::fsync(fd) != 0) {
        std::string error = system_error("cannot write", temporary);
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string error = system_error("cannot replace", path);
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with its folder.
    const std::string folder = folder_of(path);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace sim
