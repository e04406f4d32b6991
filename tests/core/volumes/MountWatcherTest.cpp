// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "volumes/MountWatcher.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

TEST(MountWatcher, WakesWhenATmpfsIsMounted) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    auto watcher = MountWatcher::open();
    ASSERT_TRUE(watcher.ok()) << watcher.error().message;
    test::ScopedTmpfs tmpfs(dir.path(), 1 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    auto woke = watcher.value().waitForChange(5s);
    ASSERT_TRUE(woke.ok()) << woke.error().message;
    EXPECT_EQ(woke.value(), MountWatcher::Wait::Changed);
}

// In a mount namespace of its own, where nobody else's mounts arrive, a child process checks
// that the watcher stays quiet without a change and wakes once for each mount, remount and
// unmount. Each failed step has its own exit code.
int watchInPrivateNamespace(const std::string& mountPoint) {
    if (::unshare(CLONE_NEWNS) != 0) return 100;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 100;
    // The namespace starts with copies of the mounts other tests have made right now. When such a
    // test removes its mount point folder, the kernel unmounts our copy too, which is a change
    // here: let go of those copies first, so that only our own mounts can wake the watcher.
    for (bool detached = true; detached;) {
        detached = false;
        std::ifstream table("/proc/self/mountinfo");
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string id, parent, dev, root, point;
            fields >> id >> parent >> dev >> root >> point;
            if (point.find("/korvane-test-") != std::string::npos && point.rfind(mountPoint, 0) != 0 &&
                ::umount2(point.c_str(), MNT_DETACH) == 0)
                detached = true;
        }
    }
    auto watcher = MountWatcher::open();
    if (!watcher) return 1;
    auto quiet = [&](std::chrono::milliseconds t) {
        auto w = watcher.value().waitForChange(t);
        return w.ok() && w.value() == MountWatcher::Wait::TimedOut;
    };
    auto wakes = [&] {
        auto w = watcher.value().waitForChange(5s);
        return w.ok() && w.value() == MountWatcher::Wait::Changed;
    };
    if (!quiet(0ms) || !quiet(50ms)) return 2;
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) return 100;
    if (!wakes()) return 3;
    if (!quiet(0ms)) return 4;  // one change, one wake-up
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 100;
    if (!wakes()) return 5;
    if (::umount2(mountPoint.c_str(), 0) != 0) return 100;
    if (!wakes()) return 6;
    return 0;
}

TEST(MountWatcher, WakesOnceForEachChangeAndNeverWithout) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    std::fflush(nullptr);  // or the child repeats what the test program has printed so far
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(watchInPrivateNamespace(dir.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MountWatcher, ATableThatCannotBeOpenedIsAnError) {
    auto watcher = MountWatcher::open("/nonexistent/mountinfo");
    ASSERT_FALSE(watcher.ok());
    EXPECT_EQ(watcher.error().code, ENOENT);
}

}  // namespace
}  // namespace korvane
