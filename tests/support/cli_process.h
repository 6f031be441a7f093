// quorvel-cli (QUORVEL_CLI_PATH) for a test, run as a person installs it portably: a folder
// of its own holding the executable, the file "portable" and a quorvel.conf that points at a
// stand-in service. Its settings file and history lie in that folder. Runs a command to its
// end, or starts one whose output the test reads line by line while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/history_store.h"

namespace quorvel::test {

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    return lines;
}

class CliProcess {
public:
    CliProcess() = default;
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) ::close(fd);
    }

    // Starts `argv` with `input` on its stdin (then closed); false when it could not start.
    bool start(const std::vector<std::string>& argv, const std::string& input) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
        std::vector<char*> args;
        std::vector<std::string> copy = argv;
        for (auto& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test program
            if (::getppid() != parent) ::_exit(127);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (pid_ < 0) {
            ::close(in[1]);
            ::close(out[0]);
            ::close(err[0]);
            return false;
        }
        // Small inputs only (a password): they fit in the pipe.
        const ssize_t written = ::write(in[1], input.data(), input.size());
        (void)written;
        ::close(in[1]);
        out_ = out[0];
        err_ = err[0];
        return true;
    }

    // The next whole line of stdout (without its LF); nothing at the end or after `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto lf = out_text_.find('\n', line_start_); lf != std::string::npos) {
                std::string line = out_text_.substr(line_start_, lf - line_start_);
                line_start_ = lf + 1;
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) return std::nullopt;
        }
    }

    void signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    // Waits for the end (killing it after `timeout`); the exit status, or -1 for a signal.
    int finish(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out_ >= 0 || err_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid_, SIGKILL);
                break;
            }
            pump(static_cast<int>(left.count()));
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (pump(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    // Reads what is there within `timeout_ms`; false when both streams are closed or nothing came.
    bool pump(int timeout_ms) {
        pollfd fds[2];
        int n = 0;
        for (int fd : {out_, err_})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        if (n == 0 || ::poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return false;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            int& fd = fds[i].fd == out_ ? out_ : err_;
            std::string& text = fds[i].fd == out_ ? out_text_ : err_text_;
            if (got <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
    std::size_t line_start_ = 0;
};

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliInstall {
public:
    // A portable install in `folder` (made) whose service is `service_url`.
    CliInstall(const std::filesystem::path& folder, const std::string& service_url) : folder_(folder) {
        namespace fs = std::filesystem;
        fs::create_directories(folder_);
        std::error_code error;
        // The executable decides where its files are by its own path: a link of it here, and
        // of the password store's module, which a portable folder holds beside it.
        for (const auto& [from, to] : {std::pair{fs::path(QUORVEL_CLI_PATH), fs::path(executable())},
                                       std::pair{fs::path(QUORVEL_KEYRING_PATH), folder_ / "quorvel-keyring.so"}}) {
            fs::create_hard_link(from, to, error);
            if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        }
        std::ofstream(folder_ / "portable");
        std::ofstream(folder_ / "quorvel.conf") << "service=" << service_url << "\nupdate=" << service_url << "\n";
    }

    std::string executable() const { return (folder_ / "quorvel-cli").string(); }
    std::string settings_path() const { return (folder_ / "quorvelconfig.ini").string(); }
    std::string history_path() const { return (folder_ / "quorvelhistory.db").string(); }
    // Every record of the history, newest first.
    std::vector<HistoryRecord> history() const {
        HistoryStore store;
        if (!store.open_existing(history_path())) return {};
        return store.records({}, 0, 1000);
    }

    // Runs `args` to its end (at most `timeout`), `input` on its stdin.
    CliRun run(const std::vector<std::string>& args, const std::string& input = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        CliProcess process;
        CliRun run;
        if (!start(process, args, input)) return run;
        run.status = process.finish(timeout);
        run.out = process.out();
        run.err = process.err();
        return run;
    }
    bool start(CliProcess& process, const std::vector<std::string>& args, const std::string& input = {}) const {
        std::vector<std::string> argv{executable()};
        argv.insert(argv.end(), args.begin(), args.end());
        return process.start(argv, input);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace quorvel::test
