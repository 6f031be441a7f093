// The settings file's writers in several processes at once (the desktop client and any number
// of quorvel-cli): under SettingsWriteLock no read-modify-replace undoes another.
#include "settings/settings_write_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quorvel {
namespace {

class SettingsWriteLockTest : public test::TempFolderTest {};

TEST_F(SettingsWriteLockTest, WritersInSeveralProcessesLoseNoKey) {
    const SettingsFile file((dir_ / "quorvelconfig.ini").string());
    constexpr int kProcesses = 4;
    constexpr int kWrites = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each process its own key, written again and again: a write made from a stale
            // reading would take another process's last value away.
            bool ok = true;
            for (int i = 1; i <= kWrites; ++i) {
                SettingsWriteLock lock(file);
                ok = lock.across_processes() &&
                     file.write_value("s", "key" + std::to_string(p), std::to_string(i)).ok() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(file.read_value("s", "key" + std::to_string(p)), std::to_string(kWrites)) << p;
    // Nothing of the lock is left in the folder.
    EXPECT_EQ(entries(), std::vector<std::string>{"quorvelconfig.ini"});
}

}  // namespace
}  // namespace quorvel
