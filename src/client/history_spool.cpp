/*
 * Turns history records into lines of text and back, and keeps those lines in one file until they
 * can be handed on. A record goes through spool_line into spool_record, which appends it and
 * flushes it to the disk; drain_spool later reads the file, rebuilds the records with
 * parse_spool_line, gives them to the caller's function in file order and then empties the file.
 * Both hold an exclusive flock until they return, so an append cannot fall between the reading and
 * the emptying. The line writer and the parser must agree on the order of the fields.
 */
#include "client/history_spool.h"

#include "files/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {
namespace {

// Texts are any bytes: each field is written as hex, so that a line holds no tab nor line end.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Through unsigned char, since a plain char may be negative: the byte 0xC4 would then give
        // a negative index instead of the digits c and 4.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "4109" gives the two bytes 0x41 and 0x09. Upper-case digits are refused, since hex writes lower
// case. On false, `out` may hold the part decoded so far.
bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool whole_number(const std::string& text, std::int64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    std::int64_t value = 0;
    for (std::size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = text[0] == '-' ? -value : value;
    return text != "-";
}

// Empty fields are kept, so an empty text still takes its place in the count: "1\t\t5" gives "1",
// "" and "5".
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

constexpr const char* kVersion = "1";

// A write may take only part of the bytes, so it goes on from `done`; a signal merely repeats the
// call.
bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the file on every way out; its lock goes with it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::string history_spool_path(const std::string& history_path) {
    return history_path.empty() ? std::string() : history_path + ".spool";
}

std::string spool_line(const HistoryRecord& r) {
    std::string line = kVersion;
    for (const std::string* text : {&r.account, &r.project_id, &r.project_name, &r.region, &r.operator_name, &r.number,
                                    &r.sms_text, &r.code, &r.state_cell})
        line += "\t" + hex(*text);
    line += "\t" + std::to_string(r.rented_at_ms);
    // The state goes out as its number, so renumbering HistoryState would change the meaning of
    // lines already on the disk.
    line += "\t" + std::to_string(static_cast<int>(r.state));
    line += "\t" + (r.code_ms ? std::to_string(*r.code_ms) : std::string("-"));
    line += r.in_list ? "\t1" : "\t0";
    return line + "\n";
}

// On false, `r` may be partly filled; drain_spool therefore parses each line into a fresh record.
bool parse_spool_line(const std::string& line, HistoryRecord& r) {
    const std::vector<std::string> f = fields_of(line);
    // The version, nine texts, then rental time, state, code time and list flag: 1 + 9 + 4 = 14. A
    // new field needs a new count here.
    if (f.size() != 14 || f[0] != kVersion) return false;
    std::string* texts[] = {&r.account, &r.project_id, &r.project_name, &r.region,    &r.operator_name,
                            &r.number,  &r.sms_text,   &r.code,         &r.state_cell};
    for (std::size_t i = 0; i < 9; ++i)
        if (!unhex(f[1 + i], *texts[i])) return false;
    std::int64_t state = 0, code_ms = 0;
    if (!whole_number(f[10], r.rented_at_ms) || !whole_number(f[11], state) || state < 0 || state >= kHistoryStateCount)
        return false;
    r.state = static_cast<HistoryState>(state);
    if (f[12] == "-")
        r.code_ms.reset();
    else if (whole_number(f[12], code_ms))
        r.code_ms = code_ms;
    else
        return false;
    if (f[13] != "0" && f[13] != "1") return false;
    r.in_list = f[13] == "1";
    // The spool carries no id, as the database gives one when the row is inserted.
    r.id = 0;
    return true;
}

bool spool_record(const std::string& spool_path, const HistoryRecord& record, std::string& error) {
    Fd fd(open_kept_file(spool_path, O_WRONLY | O_CREAT | O_APPEND));
    if (fd.get() < 0 || !lock(fd.get())) {
        error = std::strerror(errno);
        return false;
    }
    // Taken under the lock, so st_size is exactly where this line will begin, and cutting back to
    // it removes this line alone.
    struct stat st {};
    const std::string line = spool_line(record);
    if (::fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) + line.size() > kMaxSpoolBytes) {
        error = "the spool is full";
        return false;
    }
    if (!write_all(fd.get(), line) || ::fsync(fd.get()) != 0) {
        error = std::strerror(errno);
        // A line cut short by a full disk is dropped by the reader; the size is put back.
        const bool restored = ::ftruncate(fd.get(), st.st_size) == 0;
        (void)restored;
        return false;
    }
    return true;
}

bool drain_spool(const std::string& spool_path,
                 const std::function<bool(const std::vector<HistoryRecord>&)>& write_in) {
    Fd fd(open_kept_file(spool_path, O_RDWR));
    // No spool file means nothing is waiting, which counts as success.
    if (fd.get() < 0) return errno == ENOENT;
    if (!lock(fd.get())) return false;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 2 * kMaxSpoolBytes) break;
    }
    if (text.empty()) return true;
    std::vector<HistoryRecord> records;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        HistoryRecord r;
        if (parse_spool_line(text.substr(start, lf - start), r)) records.push_back(std::move(r));
    }
    // On false the file is left as it is, so the same records are offered again at the next call.
    if (!records.empty() && !write_in(records)) return false;
    // Emptied only after `write_in` succeeded. If the program ends between the two, the records
    // are handed over a second time, so `write_in` should tolerate repeats.
    return ::ftruncate(fd.get(), 0) == 0 && ::fsync(fd.get()) == 0;
}

}  // namespace quorvel
