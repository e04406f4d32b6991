// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/LeftoverFills.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "volumes/FillFolder.h"
#include "volumes/FreeBytes.h"
#include "volumes/LoweredReserve.h"

namespace korvane {
namespace {

std::vector<std::string> fillFileNames(int folder) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(dir))
        if (isFillFileName(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

// Removes them when `remove` says so, else only measures them.
std::vector<LeftoverFill> leftoverFills(const std::vector<OfferedVolume>& volumes, bool remove) {
    std::vector<LeftoverFill> found;
    for (const OfferedVolume& v : volumes) {
        const std::string folder = appendPath(v.freespacePath, kFreeSpaceFolderName);
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) continue;
        struct stat st {};
        // Only a folder of ours, and only while no fill holds it; the lock is kept until the
        // folder is gone, so a fill that starts meanwhile is told that one is in progress. Only
        // looking, a shared lock is enough to tell a live fill's folder.
        if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (::flock(fd.get(), (remove ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) continue;
        const auto named = statNoFollow(folder);
        if (!named || named->st_dev != st.st_dev || named->st_ino != st.st_ino) continue;

        // An empty folder holds no space; a declined fill leaves one on purpose, to be reused.
        const std::vector<std::string> names = fillFileNames(fd.get());
        if (names.empty()) continue;
        LeftoverFill leftover{v.title, folder, 0, false, v.volume.mountPoint};
        bool any = false;
        for (const std::string& name : names) {
            struct stat file {};
            if (::fstatat(fd.get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode))
                continue;
            if (remove && ::unlinkat(fd.get(), name.c_str(), 0) != 0) continue;
            any = true;
            // Space comes back only with the last name of the data.
            if (file.st_nlink == 1) leftover.bytes += static_cast<std::int64_t>(file.st_blocks) * 512;
        }
        if (remove) leftover.folderRemoved = ::rmdir(folder.c_str()) == 0;
        if (any) found.push_back(std::move(leftover));
    }
    return found;
}

}  // namespace

std::vector<LeftoverFill> removeLeftoverFills(const std::vector<OfferedVolume>& volumes) {
    return leftoverFills(volumes, true);
}

std::vector<LeftoverFill> findLeftoverFills(const std::vector<OfferedVolume>& volumes) {
    return leftoverFills(volumes, false);
}

std::string leftoverFillLine(const LeftoverFill& leftover) {
    std::string line = "Removed the free-space fill files an interrupted run left on " + leftover.volume +
                       ": " + byteCountText(leftover.bytes) + " given back";
    if (!leftover.folderRemoved) line += " (" + leftover.folder + " holds other items and was kept)";
    return line;
}

std::vector<std::string> restoreLeftoverReserves(const std::vector<OfferedVolume>& volumes) {
    std::vector<std::string> lines;
    for (const OfferedVolume& v : volumes) {
        const std::string folder = appendPath(v.freespacePath, kFreeSpaceFolderName);
        const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) continue;
        struct stat st {};
        // Only a folder of ours, and only while no fill holds it: a live fill puts back its own.
        if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        const auto restored = restoreRecordedReserve(fd.get());
        if (!restored) {
            lines.push_back(
                "The reserve of " + v.title +
                " that an interrupted fill lowered could not be put back: " + restored.error().message);
        } else if (restored.value()) {
            lines.push_back("Put back the reserve of " + v.title + " that an interrupted fill had lowered (" +
                            reserveKindName(restored.value()->kind) + ": " +
                            std::to_string(restored.value()->value) + ")");
        }
    }
    return lines;
}

}  // namespace korvane
