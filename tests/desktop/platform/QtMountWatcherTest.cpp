// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include "desktop/platform/QtMountWatcher.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using namespace std::chrono_literals;

// A shell in a mount namespace of its own, so that the mounts and unmounts other tests (and
// other programs) make on this machine cannot be mistaken for the test's: the watcher watches
// that namespace's table, and only the commands sent here change it.
class MountNamespace {
public:
    MountNamespace() {
        shell_.start(
            QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("while IFS= read -r line; do eval \"$line\" && echo ok || echo failed; done")});
        started_ = shell_.waitForStarted(10000);
    }
    ~MountNamespace() {
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(5000)) shell_.kill();
        shell_.waitForFinished(5000);
    }

    bool started() const { return started_; }
    std::string mountInfo() const { return "/proc/" + std::to_string(shell_.processId()) + "/mountinfo"; }

    // Runs one shell command in the namespace and waits for it.
    bool run(const std::string& command) {
        shell_.write(QByteArray::fromStdString(command + "\n"));
        while (!shell_.canReadLine()) {
            if (!shell_.waitForReadyRead(10000)) return false;
        }
        return shell_.readLine().trimmed() == "ok";
    }

private:
    QProcess shell_;
    bool started_ = false;
};

class QtMountWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            GTEST_SKIP() << "needs unshare";
        ASSERT_TRUE(ns.started());
        // The namespace starts with copies of other tests' mounts; when such a test removes its
        // mount point folder, the kernel unmounts our copy too, which would be a change here.
        ASSERT_TRUE(ns.run(R"(for m in $(awk '$5 ~ /\/korvane-test-/ {print $5}' /proc/self/mountinfo); )"
                           R"(do umount -l "$m" 2>/dev/null; done; true)"));
        ASSERT_TRUE(ns.run("mkdir " + mountPoint));
    }
    std::string mount() const { return "mount -t tmpfs -o size=1m,mode=0700 tmpfs " + mountPoint; }
    std::string unmount() const { return "umount " + mountPoint; }

    test::TempDir dir;
    const std::string mountPoint = dir / "mnt";
    MountNamespace ns;
};

TEST_F(QtMountWatcherTest, MountAndUnmountEachSignal) {
    QtMountWatcher watcher(ns.mountInfo());
    ASSERT_TRUE(watcher.watching());
    QSignalSpy changed(&watcher, &QtMountWatcher::mountsChanged);

    ASSERT_TRUE(ns.run(mount()));
    ASSERT_TRUE(changed.wait(5000)) << "no signal after a mount";
    ASSERT_TRUE(ns.run(unmount()));
    ASSERT_TRUE(changed.wait(5000)) << "no signal after an unmount";
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(QtMountWatcherTest, ABurstOfChangesGivesOneSignal) {
    QtMountWatcher watcher(ns.mountInfo(), 100ms);
    QSignalSpy changed(&watcher, &QtMountWatcher::mountsChanged);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ns.run(mount()));
        ASSERT_TRUE(ns.run(unmount()));
    }
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(changed.wait(300)) << "the burst was signalled more than once";
    EXPECT_EQ(changed.count(), 1);
}

TEST(QtMountWatcher, WatchesThisProcesssTableByDefault) {
    KORVANE_REQUIRE_ROOT();
    QtMountWatcher watcher;
    ASSERT_TRUE(watcher.watching());
    QSignalSpy changed(&watcher, &QtMountWatcher::mountsChanged);
    test::TempDir dir;
    test::ScopedTmpfs tmpfs(dir.path(), 1 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    EXPECT_TRUE(changed.wait(5000));
}

TEST(QtMountWatcher, AMissingTableIsNotWatched) {
    test::TempDir dir;
    QtMountWatcher watcher(dir / "no-such-mountinfo");
    EXPECT_FALSE(watcher.watching());
}

}  // namespace
}  // namespace korvane::desktop
