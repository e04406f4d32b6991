// SPDX-License-Identifier: GPL-3.0-or-later
// The libburn recorder on libburn's pseudo-drives, the only drives a machine without a burner
// has: "stdio:" over a loop device (written like a DVD-RAM, not erasable) and, for the erase's
// call path, a write-only pseudo-drive over a regular file (whose erase truncates it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "DiscTestSupport.h"
#include "disc/LibburnRecorder.h"
#include "platform/UniqueFd.h"
#include "support/ScopedLoopDevice.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

// Four MiB, the loop device's size; at 2048 bytes per block that is 2048 blocks of free space.
constexpr long long kDevice = 4 * 1024 * 1024;

TEST(LibburnRecorder, EraseOfAWriteOnlyPseudoDriveTruncatesItsFile) {
    test::TempDir dir;
    const std::string file = dir / "medium";
    test::makeFileOfSize(file, 1 << 20);
    // Opened write-only and handed to libburn as /dev/fd/N, which makes a write-only pseudo-drive;
    // the option below allows that. UniqueFd closes the descriptor when the test ends.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UniqueFd owned(fd);

    LibburnRecorder recorder(LibburnOptions{.allowWriteOnlyPseudoDrives = true});
    ASSERT_TRUE(recorder.ready());
    const AccessResult access = recorder.acquire("stdio:/dev/fd/" + std::to_string(fd));
    ASSERT_EQ(access.problem, AccessProblem::None) << access.message;
    // With an empty progress function the erase must succeed, and on a regular file it shrinks the
    // 1 MiB file.
    const Status erased = recorder.erase({});
    EXPECT_TRUE(erased.ok()) << erased.error().message;
    recorder.release(DiscRecorder::Eject::No);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The erase left the file with no bytes at all.
    EXPECT_EQ(st.st_size, 0);
}

TEST(LibburnRecorder, AnEraseThatFailsAsItStartsEndsInsteadOfWaitingForever) {
    KORVANE_REQUIRE_ROOT();
    test::TempDir dir;
    test::ScopedLoopDevice loop(dir.path(), kDevice);
    ASSERT_TRUE(loop.attached());
    // The same write-only route, but over a block device, where truncation cannot work.
    const int fd = ::open(loop.device().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UniqueFd owned(fd);

    // A block device cannot be truncated: libburn says so and leaves the drive "spawning".
    LibburnRecorder recorder(LibburnOptions{.allowWriteOnlyPseudoDrives = true});
    ASSERT_EQ(recorder.acquire("stdio:/dev/fd/" + std::to_string(fd)).problem, AccessProblem::None);
    // The call must return with an error rather than block, and the message must mention
    // truncating.
    const Status erased = recorder.erase({});
    ASSERT_FALSE(erased.ok());
    EXPECT_NE(erased.error().message.find("truncate"), std::string::npos) << erased.error().message;
    recorder.release(DiscRecorder::Eject::No);
}

TEST(LibburnRecorder, PseudoDriveOverALoopDeviceIsOverwrittenWholeAndNeverOverrun) {
    KORVANE_REQUIRE_ROOT();
    test::TempDir dir;
    test::ScopedLoopDevice loop(dir.path(), kDevice);
    ASSERT_TRUE(loop.attached());

    LibburnRecorder recorder;
    ASSERT_TRUE(recorder.ready());
    // A plain "stdio:" address on the loop device. libburn opens it itself and reports a
    // pseudo-drive whose free space is the whole device.
    const std::string address = "stdio:" + loop.device();
    ASSERT_EQ(recorder.acquire(address).problem, AccessProblem::None);
    const MediaFacts facts = recorder.media();
    EXPECT_EQ(facts.kind(), MediaKind::PseudoDrive);
    EXPECT_EQ(facts.freeBytes, static_cast<std::uint64_t>(kDevice));

    // No blanking on this pseudo-drive: the failure comes with libburn's words.
    const Status erased = recorder.erase({});
    ASSERT_FALSE(erased.ok());
    EXPECT_NE(erased.error().message.find("blanking"), std::string::npos) << erased.error().message;

    // Pattern 5 writes 0x55 into every byte, as the producer tests show.
    test::PatternSetting setting(5);
    ProcessRandom random;
    // One block more than the device holds: 2048 + 1 blocks of 2048 bytes.
    auto tooLong =
        PatternTrack::make(std::make_unique<PatternTrackProducer>(kDevice / 2048 + 1, VerificationType::None,
                                                                  setting.prefs(), random),
                           facts.kind());
    const Status refused = recorder.burn(*tooLong, {});
    ASSERT_FALSE(refused.ok());
    // Refused up front with ENOSPC, while the device still holds only 0x11 bytes, so the length
    // check comes before any write.
    EXPECT_EQ(refused.error().code, ENOSPC);
    EXPECT_EQ(loop.contents(), std::vector<unsigned char>(kDevice, 0x11));  // not a byte written

    // Exactly 2048 blocks, filling the device to its last byte.
    auto track = PatternTrack::make(std::make_unique<PatternTrackProducer>(
                                        kDevice / 2048, VerificationType::None, setting.prefs(), random),
                                    facts.kind());
    double last = 0;
    // Keeps the last fraction reported, which must reach 1.0.
    const Status burnt = recorder.burn(*track, [&](double fraction) { last = fraction; });
    ASSERT_TRUE(burnt.ok()) << burnt.error().message;
    EXPECT_EQ(last, 1.0);
    recorder.release(DiscRecorder::Eject::Yes);
    const auto bytes = loop.contents();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kDevice));
    // Every byte is now 0x55, so the whole device was overwritten and no 0x11 is left.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0x55; }));
}

TEST(LibburnRecorder, ADriveThatIsNotThereIsSaidSo) {
    LibburnRecorder recorder;
    ASSERT_TRUE(recorder.ready());
    const AccessResult access = recorder.acquire("/dev/korvane-no-such-drive");
    EXPECT_NE(access.problem, AccessProblem::None);
    // Neither None nor Busy: a missing drive must not look like a drive that is in use and worth
    // asking for again.
    EXPECT_NE(access.problem, AccessProblem::Busy);
    EXPECT_FALSE(access.message.empty());
}

}  // namespace
}  // namespace korvane
