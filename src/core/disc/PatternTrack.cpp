// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/PatternTrack.h"

namespace korvane {

// Maps each medium kind to how its track is written. For example, BlankableCD gives 2352-byte raw
// blocks written session at once and appended, while Overwritable and PseudoDrive media are
// overwritten in place from byte 0.
TrackProperties trackPropertiesFor(MediaKind kind) {
    switch (kind) {
        case MediaKind::BlankableCD:
            return {BlockForm::Raw2352, 2352, WriteMode::SessionAtOnce, false};
        case MediaKind::BlankableDVD:
            return {BlockForm::Data2048, 2048, WriteMode::RecorderChooses, false};
        case MediaKind::Overwritable:
        case MediaKind::PseudoDrive:
            return {BlockForm::Data2048, 2048, WriteMode::RecorderChooses, true};
        case MediaKind::None:
        case MediaKind::WriteOnce:
            break;
    }
    // None and WriteOnce fall through to here. A blockSize of 0 is the marker for "no track".
    return {BlockForm::Data2048, 0, WriteMode::RecorderChooses, false};
}

std::unique_ptr<PatternTrack> PatternTrack::make(std::unique_ptr<PatternTrackProducer> producer,
                                                 MediaKind kind) {
    const TrackProperties properties = trackPropertiesFor(kind);
    // A missing producer or a zero block size yields nullptr, so a PatternTrack never holds a null
    // producer or a zero block size.
    if (!producer || properties.blockSize == 0) return nullptr;
    return std::unique_ptr<PatternTrack>(new PatternTrack(std::move(producer), properties));
}

}  // namespace korvane
