// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/VolumeName.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "volumes/BlockDevice.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlockDevice(const fs::path& path, const DeviceNumber& device) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::major(st.st_rdev) == device.major &&
           ::minor(st.st_rdev) == device.minor;
}

std::optional<std::string> labelFromByLabelLinks(const MountEntry& mount, const SystemRoots& roots,
                                                 const std::optional<DeviceNumber>& device) {
    std::error_code ec;
    fs::path source;
    if (std::string node = deviceNodePath(mount.source, roots.dev); !node.empty()) {
        source = fs::canonical(node, ec);
        if (ec) source.clear();
    }
    if (source.empty() && !device) return std::nullopt;

    for (auto it = fs::directory_iterator(fs::path(roots.dev) / "disk/by-label", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A link names a device node; the mount names the same node, possibly by another path.
        std::error_code linkEc;
        fs::path target = fs::canonical(it->path(), linkEc);
        if (linkEc) continue;
        bool same = (!source.empty() && target == source) || (device && isBlockDevice(target, *device));
        if (same) {
            std::string label = decodeUdevEscapes(it->path().filename().string());
            if (!label.empty()) return label;
        }
    }
    return std::nullopt;
}

std::optional<std::string> labelFromUdevDatabase(const SystemRoots& roots, const DeviceNumber& device) {
    std::ifstream record(roots.udevData + "/b" + std::to_string(device.major) + ":" +
                         std::to_string(device.minor));
    std::optional<std::string> plain;
    std::string line;
    while (std::getline(record, line)) {
        // The _ENC form keeps the label as it is; the plain form has spaces turned into '_'.
        static constexpr std::string_view kEncoded = "E:ID_FS_LABEL_ENC=";
        static constexpr std::string_view kPlain = "E:ID_FS_LABEL=";
        if (line.compare(0, kEncoded.size(), kEncoded) == 0) {
            std::string label = decodeUdevEscapes(std::string_view(line).substr(kEncoded.size()));
            if (!label.empty()) return label;
        } else if (line.compare(0, kPlain.size(), kPlain) == 0 && line.size() > kPlain.size()) {
            plain = line.substr(kPlain.size());
        }
    }
    return plain;
}

}  // namespace

std::string decodeUdevEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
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

std::optional<std::string> volumeLabel(const MountEntry& mount, const SystemRoots& roots) {
    std::optional<DeviceNumber> device = deviceOfMount(mount, roots.dev);
    if (auto label = labelFromByLabelLinks(mount, roots, device)) return label;
    if (device) return labelFromUdevDatabase(roots, *device);
    return std::nullopt;
}

std::string volumeDisplayName(const MountEntry& mount, const SystemRoots& roots) {
    if (auto label = volumeLabel(mount, roots)) return *label;
    std::string name = fs::path(mount.mountPoint).filename().string();
    if (!name.empty()) return name;
    return std::string(kRootVolumeName);
}

}  // namespace korvane
