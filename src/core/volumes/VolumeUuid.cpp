// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/VolumeUuid.h"

#include <blkid/blkid.h>
#include <unistd.h>

#include <memory>

#include "volumes/BlockDevice.h"
#include "volumes/UdevDisk.h"

namespace korvane {
namespace {

struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// Machines without udev (containers, minimal systems) and devices it has not seen (a loop device
// set up a moment ago): the superblock says it.
std::optional<std::string> uuidFromSuperblock(const std::string& node) {
    // An ordinary user may not read a disk; asking libblkid would only fail more slowly.
    if (node.empty() || ::access(node.c_str(), R_OK) != 0) return std::nullopt;
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe_from_filename(node.c_str()));
    if (!probe) return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    // 0: one file system found; anything else (none, two signatures, an error) says nothing.
    if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) != 0 || !value || !*value)
        return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> volumeUuid(const MountEntry& mount, const SystemRoots& roots) {
    const std::optional<DeviceNumber> device = deviceOfMount(mount, roots.dev);
    if (auto uuid = udevLinkName(mount, roots, device, "by-uuid")) return uuid;
    if (!device) return std::nullopt;
    if (auto uuid = udevProperty(roots, *device, "ID_FS_UUID"); uuid && !uuid->empty()) return uuid;
    return uuidFromSuperblock(deviceNodePath(mount.source, roots.dev));
}

}  // namespace korvane
