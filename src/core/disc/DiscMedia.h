// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a drive and its medium are, in the recorder's terms and without the recorder's headers:
// the flow, the chooser and the command line decide on these facts alone.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

enum class DiscStatus { Unknown, Empty, Blank, Appendable, Full, Unsuitable };

// How a medium is wiped. Rewritable media either have a blanking command (CD-RW, sequential
// DVD-RW) or are written in place from byte 0 (DVD+RW, DVD-RAM, BD-RE, restricted-overwrite
// DVD-RW, and the recorder's pseudo-drives on files and block devices).
enum class MediaKind {
    None,          // no medium, or one the recorder cannot write
    BlankableCD,   // CD-RW: blank in full, then a track of 2352-byte raw blocks
    BlankableDVD,  // sequential DVD-RW: blank in full, then 2048-byte blocks
    Overwritable,  // random-writable: the "erase" is a full overwrite, 2048-byte blocks
    PseudoDrive,   // a file or block device named "stdio:…": written like Overwritable
    WriteOnce,     // CD-R, DVD±R, BD-R: nothing on them can be destroyed by writing again
};

// The MMC profile number (burn_disc_get_profile) of the medium mapped to how it is wiped.
MediaKind mediaKindForProfile(int profile);
bool isRewritable(MediaKind kind);

struct MediaFacts {
    DiscStatus status = DiscStatus::Unknown;
    int profile = 0;
    std::string profileName;  // the drive's name for the medium, "CD-RW", "stdio file"
    bool erasable = false;    // the recorder can blank it
    // What a track may cover from where a write would start, counted as the recorder counts it:
    // in 2048-byte data sectors. A raw CD block of 2352 bytes takes the place of one sector.
    std::uint64_t freeBytes = 0;
    std::uint64_t freeBlocks() const { return freeBytes / kDataSectorBytes; }
    static constexpr std::uint64_t kDataSectorBytes = 2048;
    MediaKind kind() const { return mediaKindForProfile(profile); }
};

struct DriveEntry {
    std::string address;  // the recorder's address: "/dev/sr0", "stdio:/dev/loop3"
    std::string vendor;
    std::string product;
    bool mediaKnown = false;  // false when the drive could not be opened to look at its medium
    MediaFacts media;
};

// For people: "blank", "appendable", "full", "no disc".
std::string statusText(DiscStatus status);
// "CD-RW, blank, 737,280,000 bytes free"; "no disc".
std::string mediaText(const MediaFacts& media);
// "HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)".
std::string driveTitle(const DriveEntry& drive);

}  // namespace korvane
