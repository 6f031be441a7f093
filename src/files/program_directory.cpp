#include "files/program_directory.h"

#include <unistd.h>

namespace quorvel {

std::string program_directory() {
    std::string exe(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < exe.size()) {
            exe.resize(static_cast<std::size_t>(n));
            break;
        }
        if (exe.size() >= 65536) return {};
        exe.resize(exe.size() * 2);
    }
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace quorvel
