// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/freespace/FreeSpaceFill.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shred/ForkWriter.h"
#include "shred/freespace/FillCompletion.h"
#include "volumes/FillFolder.h"
#include "volumes/FreeBytes.h"
#include "volumes/LoweredReserve.h"

namespace korvane {
namespace {

bool isOwnFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

// 0 when path names a real folder of ours; otherwise why it cannot serve (EEXIST: something
// that is not ours has the name).
int ownFolderError(const std::string& path) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return isOwnFolder(st) ? 0 : EEXIST;
}

// The fill folder's lock. `error` is 0 with the lock, EWOULDBLOCK when a live fill holds it, and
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
    if (::fstat(lock.fd.get(), &held) != 0 || !named || named->st_dev != held.st_dev ||
        named->st_ino != held.st_ino) {
        lock.error = ENOENT;
        lock.fd.reset();
    }
    return lock;
}

}  // namespace

FillFolderClaim claimFillFolder(const std::string& folder) {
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
    FillFolderClaim claim;
    // Only a lock that a live fill holds means "in use"; any other failure to use the folder is
    // a lack of access, with the system's reason.
    if (madeError == 0 && lock.error != 0 && lock.error != EWOULDBLOCK) madeError = lock.error;
    if (madeError != 0) {
        claim.error = madeError;
    } else if (lock.error == EWOULDBLOCK) {
        claim.state = FillFolderClaim::State::InUse;
    } else {
        claim.state = FillFolderClaim::State::Ready;
        claim.lock = std::move(lock.fd);
    }
    return claim;
}

void FreeSpaceFill::run(const std::string& folder, const std::string& title) {
    FreeSpaceSlot& slot = context_.freeSpace();
    const bool mayUseReserve = context_.mayUseReservedBlocks();
    const std::int64_t free = freeBytesFor(folder, mayUseReserve).fillable;
    state_ = FillState{free, free};
    run_.mDeepPathSize += free;
    run_.progress.fillRemaining(free);

    {
        // A cancel request exists only while this fill runs, however it ends.
        struct FillUnderWay {
            FreeSpaceSlot& slot;
            ~FillUnderWay() { slot.stepEnded(); }
        } underWay{slot};
        slot.stepStarted();
        context_.showCancelEnabled(true);
        context_.showActivity(Activity{Activity::Kind::FillingFreeSpace, title, {}});

        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::optional<ShredProblem> refusal;
        // A process that may write the administrator's blocks reaches what the file system keeps
        // back from every writer too: its reserve is lowered for the fill and put back however
        // the fill ends. A killed fill of this folder may have left its own lowering: put back
        // first, so that its old value is the one recorded again.
        std::optional<LoweredReserve> reserve;
        if (dir && mayUseReserve) {
            (void)restoreRecordedReserve(dir.get());
            reserve.emplace(dir.get());
        }
        // What the fill wrote counts against the drift, not what the run had written before it.
        const std::int64_t shreddedBefore = run_.mDeepShreddedSize;
        int nextIndex = 0;
        int lastIndex = -1;
        while (dir) {
            const std::int64_t remaining = state_.toFill;
            const std::int64_t size = std::min(remaining, kFillFileCap);
            state_.toFill = remaining > kFillFileCap ? remaining - kFillFileCap : 0;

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
            const WriteRefusal written =
                ForkWriter(context_, run_).shredFork(fd.get(), size, true, FillFile::Yes);
            // A full volume is how a fill file ends; anything else the disk refused may be free
            // space left as it was, which the measure at the end tells (some drivers answer a
            // full volume so: a FUSE FAT driver says EPERM).
            const auto full = [](int error) { return error == ENOSPC || error == EDQUOT; };
            if (written.error != 0 && !full(written.error) && !refusal)
                refusal = ShredProblem{fillPath, "free space not overwritten", written.error,
                                       errorText(written.error)};
            // A flush the disk refused: what this file wrote may not be there, which no measure of
            // free blocks shows, and a disk that fails its flushes fails the next file's too.
            const bool diskFailed = written.flushError != 0 && !full(written.flushError);
            if (diskFailed && (written.error == 0 || full(written.error)))
                run_.report.noteProblem(ShredProblem{fillPath, "free space not overwritten",
                                                     written.flushError, errorText(written.flushError)});
            struct stat st {};
            const bool wroteNothing = ::fstat(fd.get(), &st) == 0 && st.st_size == 0;
            fd.reset();
            context_.log("File shredded successfully: " + fillPath);

            const std::int64_t measured = freeBytesFor(folder, mayUseReserve).fillable;
            if (measured > kDriftThreshold || state_.toFill > 0) {
                if (measured == 0) {
                    state_.toFill = 0;
                } else {
                    const std::int64_t drift =
                        state_.original - measured - (run_.mDeepShreddedSize - shreddedBefore);
                    run_.mDeepPathSize -= drift;
                    state_.toFill -= drift;
                    state_.original -= drift;
                }
                run_.progress.fillRemaining(state_.toFill);
            }
            if (slot.cancelRequested()) {
                run_.freeSpaceCancelled = true;
                run_.report.noteProblem(ShredProblem{folder, kFillCancelled, 0, "cancelled"});
                // A request that came as the last fill file filled the volume cancelled nothing.
                if (const std::int64_t filled = run_.mDeepShreddedSize - shreddedBefore;
                    filled < state_.original)
                    run_.fillCancelledAt = static_cast<int>(filled * 100 / state_.original);
                state_.toFill = 0;
                break;
            }
            // A volume that refuses every write while it still reports free space (a quota, a
            // server) would otherwise get empty fill files without end.
            if (wroteNothing || diskFailed) break;
            if (state_.toFill <= 0) break;
        }
        // The tail, what a writeback left unwritten and what xfs keeps per group, then the measure
        // while the fill files still hold the rest: what is free now was never written.
        FillCoverage coverage;
        if (dir && !slot.cancelRequested()) {
            const auto nextFillFile = [&]() -> UniqueFd {
                UniqueFd fd;
                int index = nextIndex;
                for (;; ++index) {
                    fd.reset(::openat(dir.get(), fillFileName(index).c_str(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                    if (fd || errno != EEXIST) break;
                }
                nextIndex = index + 1;
                lastIndex = index;
                return fd;
            };
            FillPorts ports{nextFillFile,
                            [this](int file, std::int64_t from, std::int64_t length, std::size_t piece,
                                   std::int64_t* done) {
                                return ForkWriter(context_, run_)
                                    .shredRange(file, from, length, piece, true, FillFile::Yes, done);
                            },
                            [&slot] { return slot.cancelRequested(); },
                            [&] { return freeBytesFor(folder, mayUseReserve).fillable; },
                            [&] {
                                ::unlinkat(dir.get(), fillFileName(lastIndex).c_str(), 0);
                                nextIndex = lastIndex;
                                --lastIndex;
                            }};
            FillCompletion completion(dir.get(), ports);
            completion.fillTail();
            std::vector<UniqueFd> files;
            std::vector<int> open;
            for (int i = 0; i <= lastIndex; ++i) {
                UniqueFd fd(::openat(dir.get(), fillFileName(i).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
                if (!fd) continue;
                open.push_back(fd.get());
                files.push_back(std::move(fd));
            }
            completion.reachTheRest(open, "/sys", "/proc");
            coverage = completion.measure(open);
        }
        // Put back before the fill files go: the volume is never left with its reserve changed
        // a moment longer than the fill needs it.
        std::string reserveProblem;
        if (reserve) {
            reserve->restore();
            reserveProblem = reserve->problem();
        }
        const bool allReached =
            coverage.measured && coverage.unreached <= kUnreachedAllowanceBlocks * coverage.blockSize;
        if (refusal && !allReached) run_.report.noteProblem(*refusal);
        if (coverage.measured && !allReached) {
            if (mayUseReserve) {
                run_.unreachedLeft = coverage.unreached;
                run_.unreachedReason = reserveProblem;
            } else {
                run_.reserveLeft = coverage.unreached;
            }
        }

        slot.stepEnded();
        context_.showCancelEnabled(false);
        for (int i = 0; i <= lastIndex; ++i) {
            if (dir) ::unlinkat(dir.get(), fillFileName(i).c_str(), 0);
            context_.log("File deleted successfully: " + appendPath(folder, fillFileName(i)));
        }
    }
    run_.mDeepPathSize -= free;
    run_.mDeepShreddedSize -= free;
}

}  // namespace korvane
