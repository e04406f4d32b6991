// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disc's pattern track (older name: PatternTrack).
//
// The pattern track and the properties a recorder needs to write it. One mapping per medium:
//
//   CD-RW (blankable)                  2352-byte raw blocks, the CD's audio form, session at once
//   sequential DVD-RW (blankable)      2048-byte data blocks (mode 1), the recorder's write type
//   DVD+RW, DVD-RAM, BD-RE, restricted-
//   overwrite DVD-RW, pseudo-drives    2048-byte data blocks from byte 0 of the medium
//
// A raw 2352-byte block exists on CDs only; on the other media the data block is the whole
// block the drive stores, so either way the track covers every byte the medium offers.

#include <cstdint>
#include <memory>

#include "disc/DiscMedia.h"
#include "disc/PatternTrackProducer.h"

namespace korvane {

enum class BlockForm { Raw2352, Data2048 };
enum class WriteMode { SessionAtOnce, RecorderChooses };

struct TrackProperties {
    BlockForm form = BlockForm::Data2048;
    std::uint32_t blockSize = 2048;
    WriteMode writeMode = WriteMode::RecorderChooses;
    bool fromByteZero = false;  // overwrite in place rather than append
};

// The properties for a medium of that kind; nullopt-like `blockSize == 0` for media no track is
// burnt on (none, write-once).
TrackProperties trackPropertiesFor(MediaKind kind);

class PatternTrack {
public:
    // The track keeps its producer. Answers nullptr for media that take no pattern track.
    static std::unique_ptr<PatternTrack> make(std::unique_ptr<PatternTrackProducer> producer, MediaKind kind);

    const TrackProperties& properties() const { return properties_; }
    PatternTrackProducer& producer() { return *producer_; }
    std::uint64_t lengthBlocks() const { return producer_->length(); }
    std::uint64_t lengthBytes() const { return producer_->length() * properties_.blockSize; }

private:
    PatternTrack(std::unique_ptr<PatternTrackProducer> producer, TrackProperties properties)
        : producer_(std::move(producer)), properties_(properties) {}

    std::unique_ptr<PatternTrackProducer> producer_;
    TrackProperties properties_;
};

}  // namespace korvane
