#include "freespace/FreeSpaceShredder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

#include "engine/ForkWriter.h"
#include "engine/NameShredder.h"
#include "journal/JournalShredder.h"
#include "platform/FileOperations.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace korvane {
namespace {

std::string fillFileName(int index) { return "FreeSpace." + std::to_string(index); }

bool isOwnFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

// 0 when path names a real folder of ours; otherwise why it cannot serve (EEXIST: something
// that is not ours has the name).
int ownFolderError(const std::string& path) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return isOwnFolder(st) ? 0 : EEXIST;
}

// The fill folder's lock: held for the whole fill, released when the descriptor closes, also
// when a process dies. `error` is 0 with the lock, EWOULDBLOCK when a live fill holds it, and
// otherwise why the folder could not be opened (or is gone).
struct FolderLock {
    UniqueFd fd;
    int error = 0;
};

FolderLock lockFillFolder(const std::string& folder) {
    FolderLock lock;
    lock.fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.fd) {
        lock.error = errno;
        return lock;
    }
    if (::flock(lock.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        lock.error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        lock.fd.reset();
        return lock;
    }
    // Another program may have removed the folder (a clean-up of leftovers) between the open and
    // the lock: the lock is only worth something on the folder that still has the name.
    struct stat held {};
    const auto named = statNoFollow(folder);
    if (::fstat(lock.fd.get(), &held) != 0 || !named || named->st_dev != held.st_dev || named->st_ino != held.st_ino) {
        lock.error = ENOENT;
        lock.fd.reset();
    }
    return lock;
}

}  // namespace

std::int64_t freeBytesAt(const std::string& path) { return freeBytesFor(path, false).fillable; }

FreeBytes freeBytesFor(const std::string& path, bool mayUseReservedBlocks) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return {};
    const auto unit = static_cast<std::int64_t>(s.f_frsize);
    const auto all = static_cast<std::int64_t>(s.f_bfree) * unit;
    const auto user = static_cast<std::int64_t>(s.f_bavail) * unit;
    if (mayUseReservedBlocks) return {all, 0};
    return {user, all > user ? all - user : 0};
}

std::string byteCountText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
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
    FolderLock lock;
    int madeError = 0;
    // A clean-up of leftovers by another program of ours may take the folder away between its
    // making and its lock: made once more then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        madeError = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
        if (madeError == EEXIST) madeError = ownFolderError(folder);
        if (madeError == ENOENT && attempt + 1 < 3) continue;
        if (madeError != 0) break;
        lock = lockFillFolder(folder);
        if (lock.error != ENOENT) break;
    }
    // Only a lock that a live fill holds means "in progress"; any other failure to use the folder
    // is a lack of access, with the system's reason.
    if (madeError == 0 && lock.error != 0 && lock.error != EWOULDBLOCK) madeError = lock.error;
    if (madeError != 0) {
        engine_.showAlertOnMainThread(
            run, EngineAlert{"No Access",
                             "You do not have permission (perhaps this is a read only volume) to shred free space "
                             "on this item: " + title,
                             "OK", "", ""});
        engine_.log("No permission.  Freespace shredding skipped: " + title);
        run.report.noteProblem(ShredProblem{folder, "free space not shredded", madeError == EEXIST ? 0 : madeError,
                                            madeError == EEXIST ? "the folder there is not ours" : errorText(madeError)});
        outcome = Outcome::NoAccess;
    } else if (lock.error == EWOULDBLOCK) {
        // Another program of ours (the windows, the command line) is filling this volume: its
        // clean-up would delete our fill files and ours its. The busy marker holds across
        // processes through this lock, and the run stops as it does for a fill of its own.
        engine_.showAlertOnMainThread(
            run, EngineAlert{"In Progress",
                             "Free space shredding is already in progress.  You must wait until the task completes "
                             "for this item: " + title,
                             "OK", "", ""});
        outcome = Outcome::Busy;
    } else if (!run.scheduled && !engine_.gYesToAll.load() &&
               engine_.preferences().flag(SettingKey::ConfirmFreespace) &&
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
        const std::int64_t free = freeBytesFor(folder, engine_.mayUseReservedBlocks()).fillable;
        engine_.mFreeSpaceSize = free;
        engine_.mOriginalFreeSpace = free;
        run.mDeepPathSize += free;
        engine_.log("Freespace shredding begin for: " + title);
        NameShredder hooks(engine_, run);
        removeFileAtPath(folder, &hooks);
        // Journal hook: the fill files are gone; the journal's old blocks are next.
        JournalShredder(engine_, run).afterFill(entry);
        engine_.log("Freespace shredding end for: " + title);
        if (!run.fillNote.empty()) {
            engine_.log(run.fillNote);
            run.report.noteProblem(ShredProblem{entry, kReserveNotOverwritten, 0, run.fillNote});
            run.endLabel = std::move(run.fillNote);
            run.fillNote.clear();
        }
        run.mDeepPathSize -= free;
        run.mDeepShreddedSize -= free;
    }

    // The marker goes last: until the nil notification has been posted, the quit guard must hold
    // and a new fill must not start into a size that is not yet cleared.
    engine_.mFreeSpaceSize = 0;
    engine_.notifications().post(kFreespaceNotification, std::nullopt);
    engine_.endFreeSpace();
    return outcome;
}

void FreeSpaceShredder::shredFreespace(RunState& run, const std::string& folder) {
    // A folder of the user's that happens to carry the fill folder's name is shredded as a
    // folder, never filled.
    if (engine_.freeSpaceFile() != folder) return;
    const std::string title = engine_.volumeTitle(engine_.freeSpaceVolume().value_or(""));

    // A cancel request exists only while this fill runs, however it ends.
    struct FillUnderWay {
        FileAccess& engine;
        ~FillUnderWay() { engine.fillEnded(); }
    } underWay{engine_};
    engine_.fillStarted();
    engine_.mainThread().post([this] { engine_.display().setCancelFreespaceEnabled(true); });
    engine_.postLabel("Free space on " + title);

    const bool mayUseReserve = engine_.mayUseReservedBlocks();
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
        const WriteRefusal written = ForkWriter(engine_, run).shredFork(fd.get(), size, true, FillFile::Yes);
        // A full volume is how a fill file ends; anything else the disk refused is free space
        // left as it was.
        if (written.error != 0 && written.error != ENOSPC && written.error != EDQUOT)
            run.report.noteProblem(ShredProblem{fillPath, "free space not overwritten", written.error,
                                                errorText(written.error)});
        struct stat st {};
        const bool wroteNothing = ::fstat(fd.get(), &st) == 0 && st.st_size == 0;
        fd.reset();
        engine_.log("File shredded successfully: " + fillPath);

        const std::int64_t measured = freeBytesFor(folder, mayUseReserve).fillable;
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
        if (engine_.freeSpaceCancelRequested()) {
            run.freeSpaceCancelled = true;
            engine_.mFreeSpaceSize = 0;
            break;
        }
        // A volume that refuses every write while it still reports free space (a quota, a
        // server) would otherwise get empty fill files without end.
        if (wroteNothing) break;
        if (engine_.mFreeSpaceSize.load() <= 0) break;
    }
    // Measured while the fill files still hold the rest: what is free now was never written.
    if (!mayUseReserve) {
        if (const std::int64_t reserved = freeBytesFor(folder, false).reserved; reserved > 0)
            run.fillNote = title + ": " + byteCountText(reserved) +
                           " reserved for the system administrator were not overwritten; shred the free space "
                           "as root to reach them";
    }

    engine_.fillEnded();
    engine_.mainThread().post([this] { engine_.display().setCancelFreespaceEnabled(false); });
    for (int i = 0; i <= lastIndex; ++i) {
        if (dir) ::unlinkat(dir.get(), fillFileName(i).c_str(), 0);
        engine_.log("File deleted successfully: " + appendPath(folder, fillFileName(i)));
    }
}

}  // namespace korvane
