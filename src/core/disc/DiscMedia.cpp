// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/DiscMedia.h"

namespace korvane {

MediaKind mediaKindForProfile(int profile) {
    switch (profile) {
        case 0x0a:
            return MediaKind::BlankableCD;
        case 0x14:
            return MediaKind::BlankableDVD;
        case 0x12:  // DVD-RAM
        case 0x13:  // DVD-RW, restricted overwrite
        case 0x1a:  // DVD+RW
        case 0x2a:  // DVD+RW dual layer
        case 0x43:  // BD-RE
            return MediaKind::Overwritable;
        case 0xffff:
            return MediaKind::PseudoDrive;
        case 0x08:  // CD-ROM
        case 0x09:  // CD-R
        case 0x10:  // DVD-ROM
        case 0x11:  // DVD-R
        case 0x15:  // DVD-R dual layer
        case 0x16:
        case 0x1b:  // DVD+R
        case 0x2b:  // DVD+R dual layer
        case 0x40:  // BD-ROM
        case 0x41:  // BD-R
        case 0x42:
            return MediaKind::WriteOnce;
        // Every unlisted profile maps to None, which isRewritable treats as not rewritable.
        default:
            return MediaKind::None;
    }
}

// Only None and WriteOnce are false.
bool isRewritable(MediaKind kind) {
    return kind == MediaKind::BlankableCD || kind == MediaKind::BlankableDVD ||
           kind == MediaKind::Overwritable || kind == MediaKind::PseudoDrive;
}

std::string statusText(DiscStatus status) {
    switch (status) {
        case DiscStatus::Empty:
            return "no disc";
        case DiscStatus::Blank:
            return "blank";
        case DiscStatus::Appendable:
            return "appendable";
        case DiscStatus::Full:
            return "full";
        case DiscStatus::Unsuitable:
            return "unsuitable";
        // Unknown, and any value outside the listed cases, falls through to "state unknown" after
        // the switch.
        case DiscStatus::Unknown:
            break;
    }
    return "state unknown";
}

namespace {
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Commas are inserted from the right so that earlier positions stay valid. For 1234567: i=4
    // gives "1234,567", then i=1 gives "1,234,567". Below 1000, i is never positive and nothing is
    // inserted.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}
}  // namespace

std::string mediaText(const MediaFacts& media) {
    // With no disc, neither the profile nor the free space is mentioned.
    if (media.status == DiscStatus::Empty) return "no disc";
    std::string text = media.profileName.empty() ? "unknown medium" : media.profileName;
    text += ", " + statusText(media.status);
    // Zero free bytes (for example a full disc) adds nothing rather than "0 bytes free".
    if (media.freeBytes > 0) text += ", " + grouped(media.freeBytes) + " bytes free";
    if (media.kind() == MediaKind::WriteOnce) text += ", not rewritable";
    return text;
}

std::string driveTitle(const DriveEntry& drive) {
    std::string name = drive.vendor;
    // The space is added only when a vendor precedes the product.
    if (!drive.product.empty()) name += (name.empty() ? "" : " ") + drive.product;
    // A drive with neither vendor nor product is named by its address alone.
    if (name.empty()) return drive.address;
    return name + " (" + drive.address + ")";
}

}  // namespace korvane
