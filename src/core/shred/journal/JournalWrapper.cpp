// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/journal/JournalWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/PathAt.h"
#include "platform/UniqueFd.h"

namespace korvane {
namespace {

constexpr const char* kLinkTarget = "f";

std::string folderName(std::int64_t i) { return std::to_string(i); }
std::string entryPath(std::int64_t i, bool second) { return folderName(i) + (second ? "/b" : "/a"); }
// A name of 200 characters: three of them no longer fit in an xfs inode.
std::string paddingPath(std::int64_t i, int k) {
    return folderName(i) + "/" + std::string(196, 'p') + std::to_string(1000 + k);
}

// The scratch folder and what is left in it, removed whatever way the work ends.
class Scratch {
public:
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    static Result<std::unique_ptr<Scratch>> make(const std::string& folder, dev_t device, int paddingNames) {
        auto s = std::unique_ptr<Scratch>(new Scratch);
        s->padding_ = paddingNames;
        s->parent_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!s->parent_) return Error::fromErrno("open " + folder);
        const std::string base = std::string(kJournalScratchPrefix) + " " + std::to_string(::getpid());
        for (int n = 0;; ++n) {
            s->name_ = n == 0 ? base : base + "." + std::to_string(n);
            // Owner-only: nobody else may put anything in it or see what it holds.
            if (::mkdirat(s->parent_.get(), s->name_.c_str(), 0700) == 0) break;
            if (errno != EEXIST) return Error::fromErrno("make a folder in " + folder);
        }
        s->made_ = true;
        s->dir_.reset(
            ::openat(s->parent_.get(), s->name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!s->dir_ || ::fstat(s->dir_.get(), &st) != 0)
            return Error::fromErrno("open the folder made in " + folder);
        if (st.st_dev != device) return Error{EXDEV, folder + " is not on the journaled file system"};
        // One empty file, named once in every folder: renaming it is the work, and no data is
        // ever written.
        UniqueFd file(
            ::openat(s->dir_.get(), kLinkTarget, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) return Error::fromErrno("make a file in the folder made in " + folder);
        s->file_ = true;
        return s;
    }

    ~Scratch() {
        for (std::int64_t i = 0; i < folders_; ++i) {
            ::unlinkat(dir_.get(), entryPath(i, second_).c_str(), 0);
            for (int k = 0; k < padding_; ++k) ::unlinkat(dir_.get(), paddingPath(i, k).c_str(), 0);
            ::unlinkat(dir_.get(), folderName(i).c_str(), AT_REMOVEDIR);
        }
        if (file_) ::unlinkat(dir_.get(), kLinkTarget, 0);
        dir_.reset();
        if (made_) ::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR);
        // Its removal committed too: nothing of ours is pending in the journal.
        if (parent_) ::syncfs(parent_.get());
    }

    int fd() const { return dir_.get(); }

    // Folders 0 .. n-1, each holding the file under one name; the work stops at the first
    // folder the file system has no room for.
    Result<std::int64_t> makeFolders(std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            if (::mkdirat(fd(), folderName(i).c_str(), 0700) != 0) return stoppedAt(errno);
            for (int k = 0; k <= padding_; ++k) {
                const std::string name = k == padding_ ? entryPath(i, false) : paddingPath(i, k);
                if (::linkat(fd(), kLinkTarget, fd(), name.c_str(), 0) != 0) {
                    const int err = errno;
                    for (int j = 0; j < k; ++j) ::unlinkat(fd(), paddingPath(i, j).c_str(), 0);
                    ::unlinkat(fd(), folderName(i).c_str(), AT_REMOVEDIR);
                    return stoppedAt(err);
                }
            }
            folders_ = i + 1;
        }
        return folders_;
    }

    // Renames the file in every folder: each folder's block changes.
    Status renameAll() {
        for (std::int64_t i = 0; i < folders_; ++i) {
            if (::renameat(fd(), entryPath(i, second_).c_str(), fd(), entryPath(i, !second_).c_str()) != 0) {
                // Folders before i hold the new name, the rest the old: bring them in line, so
                // that clean-up knows every name.
                const int err = errno;
                for (std::int64_t j = 0; j < i; ++j)
                    ::renameat(fd(), entryPath(j, !second_).c_str(), fd(), entryPath(j, second_).c_str());
                return Error::fromErrno("rename in the folder made for the journal", err);
            }
        }
        second_ = !second_;
        return {};
    }

private:
    Scratch() = default;
    Result<std::int64_t> stoppedAt(int err) {
        const bool outOfRoom = err == ENOSPC || err == EDQUOT || err == EMLINK;
        if (folders_ > 0 && outOfRoom) return folders_;
        return Error::fromErrno("make a folder for the journal", err);
    }

    UniqueFd parent_;
    UniqueFd dir_;
    std::string name_;
    bool made_ = false;
    bool file_ = false;
    std::int64_t folders_ = 0;
    bool second_ = false;  // the file's name in every folder: "b" when set, else "a"
    int padding_ = 0;      // long names per folder besides the renamed one
};

}  // namespace

WrapRequest wrapRequestFor(const JournalFacts& facts, std::string folder) {
    WrapRequest request;
    request.folder = std::move(folder);
    request.device = facts.device;
    request.targetBlocks = facts.blocks;
    if (facts.xfsLog) {
        // Where the log's head stood before the first commit: the wrap is done once the head
        // has gone round to it, every block of the log written after it.
        const auto start = readLogPosition(facts.logHead);
        request.measured = [start, head = facts.logHead,
                            size = facts.blocks]() -> std::optional<std::int64_t> {
            const auto now = readLogPosition(head);
            if (!start || !now) return std::nullopt;
            return logBlocksBetween(*start, *now, size);
        };
        request.paddingNames = 3;
    }
    return request;
}

std::int64_t wrapBatchSize(std::int64_t targetBlocks) {
    return std::clamp<std::int64_t>(targetBlocks / 8, 64, 4096);
}

WrapResult wrapJournal(const WrapRequest& request) {
    WrapResult result;
    const auto start = request.now();
    const auto finish = [&](WrapOutcome outcome, Error error = {}) {
        result.outcome = outcome;
        result.error = std::move(error);
        result.elapsed = request.now() - start;
        return result;
    };
    const auto cancelled = [&] { return request.cancelled && request.cancelled(); };

    auto made = Scratch::make(request.folder, request.device, request.paddingNames);
    if (!made) return finish(WrapOutcome::Failed, made.error());
    Scratch& scratch = *made.value();
    if (cancelled()) return finish(WrapOutcome::Cancelled);

    auto folders = scratch.makeFolders(wrapBatchSize(request.targetBlocks));
    if (!folders) return finish(WrapOutcome::Failed, folders.error());
    // With inline_data a small folder lives in its inode: no block, nothing to count.
    struct stat st {};
    if (::fstatat(scratch.fd(), "0", &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_blocks == 0) {
        return finish(WrapOutcome::Failed,
                      Error{0, "new folders take no block of their own on this file system (inline data)"});
    }

    // Every commit writes at least one block for each folder: a new folder's first block, or
    // the block whose entry was renamed since the last commit. The inode table, the bitmaps
    // and the descriptor and commit blocks come on top, uncounted.
    int stalled = 0;
    for (;;) {
        if (::syncfs(scratch.fd()) != 0)
            return finish(WrapOutcome::Failed, Error::fromErrno("commit the journal"));
        if (request.measured) {
            const auto gone = request.measured();
            if (!gone) return finish(WrapOutcome::Failed, Error{0, "the log's position could not be read"});
            // A log that does not move would keep the loop going for ever.
            stalled = *gone > result.committedBlocks ? 0 : stalled + 1;
            if (stalled > 3) return finish(WrapOutcome::Failed, Error{0, "the log did not move"});
            result.committedBlocks = *gone;
        } else {
            result.committedBlocks += folders.value();
        }
        if (request.progress) request.progress(std::min(result.committedBlocks, request.targetBlocks));
        if (result.committedBlocks >= request.targetBlocks) return finish(WrapOutcome::Wrapped);
        if (cancelled()) return finish(WrapOutcome::Cancelled);
        if (request.budget && result.committedBlocks > 0) {
            const double spent = std::chrono::duration<double>(request.now() - start).count();
            const double projected = spent * static_cast<double>(request.targetBlocks) /
                                     static_cast<double>(result.committedBlocks);
            if (projected > std::chrono::duration<double>(*request.budget).count()) {
                return finish(WrapOutcome::OverBudget);
            }
        }
        if (const Status renamed = scratch.renameAll(); !renamed)
            return finish(WrapOutcome::Failed, renamed.error());
    }
}

}  // namespace korvane
