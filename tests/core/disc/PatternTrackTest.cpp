// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "DiscTestSupport.h"
#include "disc/PatternTrack.h"

namespace korvane {
namespace {

// One profile row: the media kind it maps to, the block size of its track, and whether writing
// starts at byte zero.
struct ProfileCase {
    int profile;
    MediaKind kind;
    std::uint32_t blockSize;  // 0: no track
    bool fromByteZero;
};

class TrackPerMedium : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(TrackPerMedium, MapsTheProfileToTheWayItIsWiped) {
    const ProfileCase& c = GetParam();
    EXPECT_EQ(mediaKindForProfile(c.profile), c.kind);
    const TrackProperties p = trackPropertiesFor(c.kind);
    EXPECT_EQ(p.blockSize, c.blockSize);
    EXPECT_EQ(p.fromByteZero, c.fromByteZero);
    // Raw 2352-byte blocks go with session-at-once writing; 2048-byte blocks use the plain data
    // form.
    if (c.blockSize == 2352) {
        EXPECT_EQ(p.form, BlockForm::Raw2352);
        EXPECT_EQ(p.writeMode, WriteMode::SessionAtOnce);
    }
    if (c.blockSize == 2048) {
        EXPECT_EQ(p.form, BlockForm::Data2048);
    }

    test::PatternSetting setting(3);
    ProcessRandom random;
    auto track = PatternTrack::make(
        std::make_unique<PatternTrackProducer>(300, VerificationType::None, setting.prefs(), random), c.kind);
    ASSERT_EQ(track != nullptr, c.blockSize != 0);
    if (track) {
        // For example, 300 × 2352 = 705600 bytes on CD-RW, and 300 × 2048 = 614400 bytes on the
        // 2048-byte kinds.
        EXPECT_EQ(track->lengthBytes(), 300u * c.blockSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, TrackPerMedium,
    ::testing::Values(ProfileCase{0x0a, MediaKind::BlankableCD, 2352, false},   // CD-RW
                      ProfileCase{0x14, MediaKind::BlankableDVD, 2048, false},  // DVD-RW sequential
                      ProfileCase{0x13, MediaKind::Overwritable, 2048, true},   // DVD-RW restricted
                      ProfileCase{0x1a, MediaKind::Overwritable, 2048, true},   // DVD+RW
                      ProfileCase{0x12, MediaKind::Overwritable, 2048, true},   // DVD-RAM
                      ProfileCase{0x43, MediaKind::Overwritable, 2048, true},   // BD-RE
                      ProfileCase{0xffff, MediaKind::PseudoDrive, 2048, true},  // stdio:
                      ProfileCase{0x09, MediaKind::WriteOnce, 0, false},        // CD-R
                      ProfileCase{0x1b, MediaKind::WriteOnce, 0, false},        // DVD+R
                      ProfileCase{0, MediaKind::None, 0, false}));              // no disc

}  // namespace
}  // namespace korvane
