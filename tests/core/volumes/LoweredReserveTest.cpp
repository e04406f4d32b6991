// SPDX-License-Identifier: GPL-3.0-or-later
// The reserve a fill lowers, on real ext4 and xfs volumes: put back by the fill, by a process that
// ends at once, and from the record a killed fill leaves, but never over a value that somebody
// else set meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/LoweredReserve.h"

namespace korvane {
namespace {

class LoweredReserveTest : public ::testing::TestWithParam<test::FsKind> {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        volume = std::make_unique<test::TestVolume>(
            dir.path(), test::VolumeSpec{.kind = GetParam(), .bytes = 512LL << 20});
        KORVANE_REQUIRE_VOLUME(*volume);
        folder.reset(::open(volume->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);
        reserve = reserveOf(folder.get());
        ASSERT_TRUE(reserve.has_value());
        original = now();
        ASSERT_GT(original, 0u);
    }
    std::uint64_t now() const {
        const auto value = readReserve(folder.get(), *reserve);
        return value ? value.value() : ~0ULL;
    }
    bool recorded() const { return test::exists(volume->path() + "/" + kReserveRecordName); }
    // A fill that lowers the reserve and is killed outright.
    void killedFill() const {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LoweredReserve lowered(folder.get());
            const char done = lowered.lowered() ? 'y' : 'n';
            (void)::write(ready[1], &done, 1);
            ::raise(SIGKILL);
        }
        ::close(ready[1]);
        char done = 0;
        ASSERT_EQ(::read(ready[0], &done, 1), 1);
        ::close(ready[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(done, 'y');
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    test::TempDir dir;
    std::unique_ptr<test::TestVolume> volume;
    UniqueFd folder;
    std::optional<FileSystemReserve> reserve;
    std::uint64_t original = 0;
};

TEST_P(LoweredReserveTest, IsZeroWhileHeldWithItsOldValueRecordedOwnerOnly) {
    {
        LoweredReserve lowered(folder.get());
        ASSERT_TRUE(lowered.lowered()) << lowered.problem();
        EXPECT_EQ(now(), 0u);
        struct stat st {};
        ASSERT_EQ(::stat((volume->path() + "/" + kReserveRecordName).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(now(), original);
    EXPECT_FALSE(recorded());
}

TEST_P(LoweredReserveTest, AProcessEndingAtOncePutsItBackFirst) {
    LoweredReserve lowered(folder.get());
    ASSERT_TRUE(lowered.lowered());
    restoreLoweredReserves();
    EXPECT_EQ(now(), original);
    lowered.restore();  // the fill's own turn comes later and changes nothing
    EXPECT_EQ(now(), original);
    EXPECT_FALSE(recorded());
}

TEST_P(LoweredReserveTest, AKilledFillsRecordPutsItBack) {
    killedFill();
    ASSERT_EQ(now(), 0u) << "nothing put it back";
    ASSERT_TRUE(recorded());
    const auto restored = restoreRecordedReserve(folder.get());
    ASSERT_TRUE(restored) << restored.error().message;
    ASSERT_TRUE(restored.value().has_value());
    EXPECT_EQ(restored.value()->value, original);
    EXPECT_EQ(now(), original);
    EXPECT_FALSE(recorded());
}

// A remount or the administrator changed it after the fill died: theirs stands.
TEST_P(LoweredReserveTest, AValueSetSinceTheKillStands) {
    killedFill();
    ASSERT_TRUE(setReserve(folder.get(), *reserve, 1234));
    const auto restored = restoreRecordedReserve(folder.get());
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_FALSE(restored.value().has_value());
    EXPECT_EQ(now(), 1234u);
    EXPECT_FALSE(recorded());
    ASSERT_TRUE(setReserve(folder.get(), *reserve, original));
}

// A record planted as a link is not read through: nothing changes.
TEST_P(LoweredReserveTest, ARecordThatIsALinkIsNotFollowed) {
    ASSERT_EQ(::symlink("/etc/hostname", (volume->path() + "/" + kReserveRecordName).c_str()), 0);
    const auto restored = restoreRecordedReserve(folder.get());
    EXPECT_FALSE(restored);
    EXPECT_EQ(now(), original);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoweredReserveTest, ::testing::Values(test::FsKind::Ext4, test::FsKind::Xfs),
                         [](const auto& row) { return std::string(test::fsKindName(row.param)); });

// Only file systems that keep a reserve we know are touched.
TEST(LoweredReserve, ATmpfsHasNone) {
    KORVANE_REQUIRE_ROOT();
    test::TempDir dir;
    test::ScopedTmpfs tmpfs(dir.path(), 8 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    const UniqueFd folder(::open(tmpfs.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(reserveOf(folder.get()).has_value());
    LoweredReserve lowered(folder.get());
    EXPECT_FALSE(lowered.lowered());
    EXPECT_EQ(lowered.problem(), "");
    EXPECT_FALSE(test::exists(tmpfs.path() + "/" + kReserveRecordName));
}

}  // namespace
}  // namespace korvane
