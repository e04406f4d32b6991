#include "freespace/FreeSpaceShredder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "engine/ForkWriter.h"
#include "engine/NameShredder.h"
#include "platform/FileOperations.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace korvane {
namespace {

std::string fillFileName(int index) { return "FreeSpace." + std::to_string(index); }

// Held for the whole fill; released when the descriptor closes, also when a process dies.
UniqueFd lockFillFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
    return fd;
}

bool isOwnFolder(const std::string& path) {
    const auto st = statNoFollow(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid();
}

}  // namespace

std::int64_t freeBytesAt(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return 0;
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

FreeSpaceShredder::Outcome FreeSpaceShredder::treatVolume(RunState& run, const std::string& entry) {
    std::string running;
    if (!engine_.beginFreeSpace(entry, running)) {
        engine_.showAlertOnMainThread(
            run, EngineAlert{"In Progress",
                             "Free space shredding is already in progress.  You must wait until the task completes "
                             "for this item: " + engine_.volumeTitle(running),
                             "OK", "", ""});
        return Outcome::Busy;
    }
    engine_.notifications().post(kFreespaceNotification, entry);
    const std::string title = engine_.volumeTitle(entry);
    const std::string folder = appendPath(entry, kFreeSpaceFolderName);
    engine_.setFreeSpaceFile(folder);

    // The folder is made in the entry itself only, never with missing parents, and an existing
    // one is used only when it is a real folder of ours: a link planted under that name must not
    // send the fill files elsewhere, and in a shared folder such as /tmp another user's folder of
    // that name is not ours to fill.
    Outcome outcome = Outcome::Filled;
    UniqueFd lock;
    const int madeError = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
    if (madeError != 0 && !(madeError == EEXIST && isOwnFolder(folder))) {
        engine_.showAlertOnMainThread(
            run, EngineAlert{"No Access",
                             "You do not have permission (perhaps this is a read only volume) to shred free space "
                             "on this item: " + title,
                             "OK", "", ""});
        engine_.log("No permission.  Freespace shredding skipped: " + title);
        run.report.noteProblem(ShredProblem{folder, "free space not shredded", madeError == EEXIST ? 0 : madeError,
                                            madeError == EEXIST ? "the folder there is not ours" : errorText(madeError)});
        outcome = Outcome::NoAccess;
    } else if (lock = lockFillFolder(folder); !lock) {
        // Another program of ours (the windows, the command line) is filling this volume: its
        // clean-up would delete our fill files and ours its. The busy marker holds across
        // processes through this lock, and the run stops as it does for a fill of its own.
        engine_.showAlertOnMainThread(
            run, EngineAlert{"In Progress",
                             "Free space shredding is already in progress.  You must wait until the task completes "
                             "for this item: " + title,
                             "OK", "", ""});
        outcome = Outcome::Busy;
    } else if (!engine_.gYesToAll.load() && engine_.preferences().flag(SettingKey::ConfirmFreespace) &&
               engine_.showAlertOnMainThread(
                   run, EngineAlert{"Confirm",
                                    "If you are shredding the free space on your Startup Disk, it is normal for the "
                                    "Finder to display a warning telling you that the disk is getting full.  It is "
                                    "safe to ignore that warning.\n\nAre you sure you want to shred the FREE SPACE "
                                    "on this item: " + title + " ?",
                                    "No", "Yes", ""}) == kAlertOk) {
        // Declined: the empty fill folder stays and is reused next time.
        outcome = Outcome::Declined;
    } else {
        const std::int64_t free = freeBytesAt(folder);
        engine_.mFreeSpaceSize = free;
        engine_.mOriginalFreeSpace = free;
        run.mDeepPathSize += free;
        engine_.log("Freespace shredding begin for: " + title);
        NameShredder hooks(engine_, run);
        removeFileAtPath(folder, &hooks);
        engine_.log("Freespace shredding end for: " + title);
        run.mDeepPathSize -= free;
        run.mDeepShreddedSize -= free;
    }

    engine_.endFreeSpace();
    engine_.notifications().post(kFreespaceNotification, std::nullopt);
    engine_.mFreeSpaceSize = 0;
    return outcome;
}

void FreeSpaceShredder::shredFreespace(RunState& run, const std::string& folder) {
    // A folder of the user's that happens to carry the fill folder's name is shredded as a
    // folder, never filled.
    if (engine_.freeSpaceFile() != folder) return;
    const std::string title = engine_.volumeTitle(engine_.freeSpaceVolume().value_or(""));

    engine_.mUserDidCancelFreespace = false;
    engine_.mainThread().post([this] { engine_.display().setCancelFreespaceEnabled(true); });
    engine_.postLabel("Free space on " + title);

    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // What the fill wrote counts against the drift, not what the run had written before it.
    const std::int64_t shreddedBefore = run.mDeepShreddedSize;
    int nextIndex = 0;
    int lastIndex = -1;
    while (dir) {
        const std::int64_t remaining = engine_.mFreeSpaceSize.load();
        const std::int64_t size = std::min(remaining, kFillFileCap);
        engine_.mFreeSpaceSize = remaining > kFillFileCap ? remaining - kFillFileCap : 0;

        int index = nextIndex;
        UniqueFd fd;
        for (;; ++index) {
            fd.reset(::openat(dir.get(), fillFileName(index).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd || errno != EEXIST) break;
        }
        nextIndex = index + 1;
        lastIndex = index;
        if (!fd) break;

        const std::string fillPath = appendPath(folder, fillFileName(index));
        ForkWriter(engine_, run).shredFork(fd.get(), size, true);
        struct stat written {};
        const bool wroteNothing = ::fstat(fd.get(), &written) == 0 && written.st_size == 0;
        fd.reset();
        engine_.log("File shredded successfully: " + fillPath);

        const std::int64_t measured = freeBytesAt(folder);
        if (measured > kDriftThreshold || engine_.mFreeSpaceSize.load() > 0) {
            if (measured == 0) {
                engine_.mFreeSpaceSize = 0;
            } else {
                const std::int64_t drift =
                    engine_.mOriginalFreeSpace.load() - measured - (run.mDeepShreddedSize - shreddedBefore);
                run.mDeepPathSize -= drift;
                engine_.mFreeSpaceSize -= drift;
                engine_.mOriginalFreeSpace -= drift;
            }
        }
        if (engine_.mUserDidCancelFreespace.load()) {
            engine_.mUserDidCancelFreespace = false;
            engine_.mFreeSpaceSize = 0;
            break;
        }
        // A volume that refuses every write while it still reports free space (a quota, a
        // server) would otherwise get empty fill files without end.
        if (wroteNothing) break;
        if (engine_.mFreeSpaceSize.load() <= 0) break;
    }

    engine_.mainThread().post([this] { engine_.display().setCancelFreespaceEnabled(false); });
    for (int i = 0; i <= lastIndex; ++i) {
        if (dir) ::unlinkat(dir.get(), fillFileName(i).c_str(), 0);
        engine_.log("File deleted successfully: " + appendPath(folder, fillFileName(i)));
    }
}

}  // namespace korvane
