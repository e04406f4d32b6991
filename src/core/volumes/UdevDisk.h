// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What udev says about the disk under a mount: the links it keeps in a /dev/disk folder
// ("by-label", "by-uuid"), named after a property of the disk, and the properties in its
// database entry (/run/udev/data/bMAJ:MIN).

#include <optional>
#include <string>
#include <string_view>

#include "volumes/BlockDevice.h"
#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"

namespace korvane {

// udev's encoding of names in /dev/disk/by-label and the *_ENC properties: "\xNN" for a byte.
std::string decodeUdevEscapes(std::string_view text);

// The decoded name of the link in roots.dev/disk/<folder> that leads to the mount's device.
std::optional<std::string> udevLinkName(const MountEntry& mount, const SystemRoots& roots,
                                        const std::optional<DeviceNumber>& device, std::string_view folder);

// The property "E:<name>_ENC=" (decoded), else "E:<name>=" of the device's database entry.
std::optional<std::string> udevProperty(const SystemRoots& roots, const DeviceNumber& device,
                                        std::string_view name);

}  // namespace korvane
