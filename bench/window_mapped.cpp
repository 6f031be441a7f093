// Starts a program and reports how long it took until its window with a given title was
// mapped on the X display, and its resident memory a moment later; then ends it.
//
//   bench_window_mapped --title TITLE [--settle-ms MS] [--timeout-ms MS] -- COMMAND [ARGS...]
//
// Prints one line: "<milliseconds to mapped> <CPU milliseconds to mapped> <resident KiB>". The
// clock starts just before the fork; the window counts when the X server sends its MapNotify
// (no window manager: a top-level window is mapped as soon as the program asks). The CPU time
// is what all the program's threads had used by then (/proc/PID/task/*/schedstat), which a
// busy machine disturbs less than the wall clock. The resident memory is read from /proc after
// MS more milliseconds (default 1000), when the program has settled.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string text_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
    if (!reply) return {};
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<size_t>(length));
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Nanoseconds on a CPU, summed over the process's threads.
double cpu_ms(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return -1;
    double ns = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double on_cpu = 0;
        if (stat >> on_cpu) ns += on_cpu;
    }
    ::closedir(dir);
    return ns / 1e6;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_window_mapped --title TITLE [--settle-ms MS] [--timeout-ms MS] -- COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string title;
    int settle_ms = 1000;
    int timeout_ms = 60000;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--title")
            title = argv[++i];
        else if (arg == "--settle-ms")
            settle_ms = std::atoi(argv[++i]);
        else if (arg == "--timeout-ms")
            timeout_ms = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (i >= argc || title.empty()) return usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_window_mapped: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t net_wm_name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(argv[i], argv + i);
        std::perror("bench_window_mapped: exec");
        _exit(127);
    }

    double mapped_ms = -1;
    double mapped_cpu_ms = -1;
    const int fd = xcb_get_file_descriptor(c);
    while (mapped_ms < 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const int left =
            timeout_ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped_ms < 0) {
                const auto now = std::chrono::steady_clock::now();
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::string name = text_property(c, window, net_wm_name, utf8);
                if (name.empty()) name = text_property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
                if (name == title) {
                    mapped_ms = std::chrono::duration<double, std::milli>(now - start).count();
                    mapped_cpu_ms = cpu_ms(child);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) break;
    }

    long rss = -1;
    if (mapped_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        rss = resident_kib(child);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    xcb_disconnect(c);
    if (mapped_ms < 0) {
        std::fprintf(stderr, "bench_window_mapped: no window titled '%s' within %d ms\n", title.c_str(), timeout_ms);
        return 1;
    }
    std::printf("%.1f %.1f %ld\n", mapped_ms, mapped_cpu_ms, rss);
    return 0;
}
