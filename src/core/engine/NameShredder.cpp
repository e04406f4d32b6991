#include "engine/NameShredder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/ForkWriter.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"

namespace korvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789AB";
static_assert(sizeof kAlphabet == 65);

constexpr auto kErrorPause = std::chrono::seconds(1);

std::string format(const char* fmt, const std::string& a, const std::string& b) {
    std::string out;
    const std::string f(fmt);
    const auto first = f.find("%@");
    const auto second = f.find("%@", first + 2);
    out = f.substr(0, first) + a + f.substr(first + 2, second - first - 2) + b + f.substr(second + 2);
    return out;
}

// "._name" beside an existing "name": the other forks of that file, kept by another system.
bool isCompanionOfExisting(const std::string& path) {
    const std::string name = lastPathComponent(path);
    if (name.size() <= 2 || name.compare(0, 2, "._") != 0) return false;
    return existsNoFollow(appendPath(parentPath(path), name.substr(2)));
}

}  // namespace

void NameShredder::randomizeName(char* buffer) {
    const auto length = static_cast<std::size_t>((engine_.random().next() & 0xFFFF) % 24 + 9);
    buffer[length] = '\0';
    for (std::size_t i = length; i-- > 0;)
        buffer[i] = kAlphabet[static_cast<std::size_t>(engine_.random().next()) % 64];
}

std::string NameShredder::randomName() {
    char buffer[kRandomNameBuffer];
    randomizeName(buffer);
    return buffer;
}

std::string NameShredder::freeRandomPath(const std::string& folder) {
    // A collision among 9 to 32 random characters is next to impossible; still, never let it
    // count as a failure, and never let it replace anything.
    std::string target;
    do {
        target = appendPath(folder, randomName());
    } while (existsNoFollow(target));
    return target;
}

std::string NameShredder::makeHoldingFolder(const std::string& parent) {
    // Unique by time as the name says, without waiting a second per item: when a name is taken,
    // the next second's name is tried at once. mkdir is the test and the claim in one step.
    long stamp = static_cast<long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100000; ++attempt, ++stamp) {
        char name[64];
        std::snprintf(name, sizeof name, "Korvane X Items (%ld)", stamp);
        const std::string path = appendPath(parent, name);
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

void NameShredder::makeOwnerWritable(const std::string& path) {
    auto st = statNoFollow(path);
    if (!st || S_ISLNK(st->st_mode)) return;
    if (!S_ISDIR(st->st_mode) && st->st_nlink > 1) return;
    if (isMountPoint(path)) return;
    chmodNoFollow(path, 0700);
}

bool NameShredder::renameEntry(const std::string& path, bool renameLines, std::string& newPath) {
    const std::string folder = parentPath(path);
    const std::string name = lastPathComponent(path);
    const std::string companion = appendPath(folder, "._" + name);
    if (existsNoFollow(companion)) {
        ForkWriter(engine_, run_).shredForks(companion, false);
        unlinkItem(companion);
    }
    newPath = freeRandomPath(folder);
    if (!movePath(path, newPath, this)) return false;
    if (renameLines) engine_.log(format("Rename %@ to %@", path, newPath));
    return true;
}

std::optional<std::string> NameShredder::moveAndRename(const std::string& item, std::int64_t& bytesMoved) {
    const auto settings = engine_.preferences().preferences();
    const bool renameLines = settings->flag(SettingKey::ActivityLog) && settings->flag(SettingKey::LogFilenames);
    run_.mRenameInProgress = true;

    const std::string original = standardizedPath(item);
    const std::string parent = parentPath(original);
    std::string top;
    std::string holding;
    std::string itemNow;  // where the item itself is now, to put it back from

    if (engine_.appIsSandboxed()) {
        top = freeRandomPath(parent);
        if (!movePath(original, top, this)) return std::nullopt;
        if (renameLines) engine_.log(format("Rename %@ to %@", original, top));
        itemNow = top;
    } else {
        holding = makeHoldingFolder(parent);
        const std::string target = appendPath(holding, lastPathComponent(original));
        if (holding.empty()) {
            run_.report.noteProblem(ShredProblem{parent, "no holding folder could be made here", errno,
                                                 errorText(errno)});
        }
        if (holding.empty() || !movePath(original, target, this)) {
            if (!holding.empty() && isRealDirectory(holding)) ::rmdir(holding.c_str());
            run_.mRenameInProgress = false;
            return std::nullopt;
        }
        top = holding;
        itemNow = target;
    }

    auto undo = [&]() -> std::optional<std::string> {
        if (moveItem(itemNow, original) && !holding.empty()) ::rmdir(holding.c_str());
        return std::nullopt;
    };

    // Files pass. The list is taken before any rename, so each file present now gets exactly
    // one random name; an entry gone meanwhile (a "._" companion already destroyed) is passed.
    for (const std::string& rel : subpathsAtPath(top)) {
        const std::string path = appendPath(top, rel);
        auto st = statNoFollow(path);
        if (!st || S_ISDIR(st->st_mode)) continue;
        // A "._" companion is destroyed with the file it belongs to, whichever the walk meets first.
        if (isCompanionOfExisting(path)) continue;
        std::string renamed;
        if (!renameEntry(path, renameLines, renamed)) return undo();
        if (path == itemNow) itemNow = renamed;
        bytesMoved += ForkWriter::forksSize(renamed);
    }

    // Folders pass, deepest first: a folder's contents are listed after it, so walking the list
    // backwards renames every folder before its parent and no listed path goes stale.
    std::vector<std::string> subpaths = subpathsAtPath(top);
    std::reverse(subpaths.begin(), subpaths.end());
    for (const std::string& rel : subpaths) {
        const std::string path = appendPath(top, rel);
        if (!isRealDirectory(path)) continue;
        std::string renamed;
        if (!renameEntry(path, renameLines, renamed)) return undo();
        if (path == itemNow) itemNow = renamed;
    }
    return top;
}

void NameShredder::willProcessPath(const std::string& path) {
    if (auto st = statNoFollow(path)) {
        makeOwnerWritable(path);
        FreeSpaceFiller* filler = engine_.freeSpaceFiller();
        if (hasSuffix(path, kFreeSpaceFolderName) && S_ISDIR(st->st_mode) && filler) {
            filler->shredFreespace(run_, path);
        } else if (!S_ISDIR(st->st_mode)) {
            ForkWriter(engine_, run_).shredForks(path, true);
        }
    }
    if (engine_.preferences().flag(SettingKey::ActivityLog) && !run_.nameShreddingPhase)
        engine_.log("File shredded successfully: " + path);
}

bool NameShredder::shouldProceedAfterError(const FileOperationError& error) {
    const std::string& path = error.path;
    engine_.pause(kErrorPause);  // give whatever holds the item a moment to let go
    if (!existsNoFollow(path) && !run_.mRenameInProgress) return true;
    if (!path.empty() && !run_.mRenameInProgress) {
        makeOwnerWritable(path);
        if (!isMountPoint(path)) unlinkItem(path);
        if (!existsNoFollow(path)) return true;
    }
    // What the front end says was left: the path as it is named now, and the system's reason.
    run_.report.noteProblem(ShredProblem{path, run_.mRenameInProgress ? "name not shredded" : "not removed",
                                         error.code, error.error});
    if (run_.mRenameInProgress) {
        engine_.showAlertOnMainThread(
            run_, EngineAlert{"Korvane",
                              "Filename Shredding Failed, please check to see if you have permission to write to "
                              "the selected item and that it is not in use.",
                              "Stop", "", ""});
        run_.mRenameInProgress = false;
        return false;
    }
    const int answer = engine_.showAlertOnMainThread(
        run_, EngineAlert{"Korvane", format("File Operation Error: %@ with file: %@", error.error, path), "Proceed",
                          "Stop", ""});
    return answer == kAlertOk;
}

}  // namespace korvane
