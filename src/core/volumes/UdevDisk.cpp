// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/UdevDisk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Returns the value of one hex digit in either case, or -1 for anything else so that the caller
// leaves the escape undecoded.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// stat() follows the link, so this checks the node the link leads to: it must be a block device
// with the same major and minor.
bool isBlockDevice(const fs::path& path, const DeviceNumber& device) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::major(st.st_rdev) == device.major &&
           ::minor(st.st_rdev) == device.minor;
}

}  // namespace

std::string decodeUdevEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only "\x" plus two hex digits is decoded. "\x20" gives 2*16+0 = 32, a space, while
        // "\xg1", or a "\x2" at the end, is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            int high = hexValue(text[i + 2]);
            int low = hexValue(text[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> udevLinkName(const MountEntry& mount, const SystemRoots& roots,
                                        const std::optional<DeviceNumber>& device, std::string_view folder) {
    std::error_code ec;
    fs::path source;
    if (std::string node = deviceNodePath(mount.source, roots.dev); !node.empty()) {
        source = fs::canonical(node, ec);
        if (ec) source.clear();
    }
    // With neither a resolvable source node nor device numbers, there is nothing to compare a link
    // with.
    if (source.empty() && !device) return std::nullopt;

    // A missing folder sets ec and the loop does not run. The listing order is unspecified, so of
    // several matching links any one may be returned.
    for (auto it = fs::directory_iterator(fs::path(roots.dev) / "disk" / folder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A link names a device node; the mount names the same node, possibly by another path.
        std::error_code linkEc;
        fs::path target = fs::canonical(it->path(), linkEc);
        if (linkEc) continue;
        // Matching by device numbers also finds the link when the mount's source names no node
        // under roots.dev.
        bool same = (!source.empty() && target == source) || (device && isBlockDevice(target, *device));
        if (same) {
            std::string name = decodeUdevEscapes(it->path().filename().string());
            if (!name.empty()) return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> udevProperty(const SystemRoots& roots, const DeviceNumber& device,
                                        std::string_view name) {
    // A missing record file reads as no lines, which gives nullopt. For device 8:1 the file is
    // udevData + "/b8:1".
    std::ifstream record(roots.udevData + "/b" + std::to_string(device.major) + ":" +
                         std::to_string(device.minor));
    // The _ENC form keeps the value as it is; the plain form has spaces turned into '_'.
    const std::string encoded = "E:" + std::string(name) + "_ENC=";
    const std::string plainKey = "E:" + std::string(name) + "=";
    std::optional<std::string> plain;
    std::string line;
    // A non-empty _ENC value is returned at once. Of the plain lines, the last non-empty one is
    // kept, and it is used only when no non-empty _ENC value is found.
    while (std::getline(record, line)) {
        if (line.compare(0, encoded.size(), encoded) == 0) {
            std::string value = decodeUdevEscapes(std::string_view(line).substr(encoded.size()));
            if (!value.empty()) return value;
        } else if (line.compare(0, plainKey.size(), plainKey) == 0 && line.size() > plainKey.size()) {
            plain = line.substr(plainKey.size());
        }
    }
    return plain;
}

}  // namespace korvane
