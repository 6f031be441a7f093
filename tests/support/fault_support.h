// What the fault tests share: the longest stall of the window thread while waiting, the
// process's memory figures, figures printed so that a run reports them, and a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace quorvel::test {

// Ticks every 5 ms on the window thread; the longest gap between two ticks, less the
// interval, is how long the event loop did not run.
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 longest_stall_ms() const { return std::max<qint64>(0, longest_ - timer_.interval()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Spins the event loop until `done` holds or `timeout_ms` passes.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms) { return QTest::qWaitFor(done, timeout_ms); }

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
inline long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Starts a new peak: VmHWM becomes the present VmRSS.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline void report_figure(const std::string& name, const std::string& value) {
    std::printf("[ figure   ] %s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

// Writes of regular files beyond `bytes` fail with EFBIG (SIGXFSZ ignored) while it lives:
// a full disk, which even root cannot write past.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }
    bool active() const { return active_; }

private:
    rlimit old_{};
    sighandler_t old_signal_ = SIG_DFL;
    bool active_ = false;
};

}  // namespace quorvel::test
