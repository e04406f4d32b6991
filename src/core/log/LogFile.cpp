// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <utility>

#include "log/Utf8Text.h"
#include "platform/UniqueFd.h"

namespace korvane {
namespace {

// A new log only gets in if the name stays free between destroying what is there and linking;
// an endless stream of files taking the name is not worth more tries than this.
constexpr int kPlacingAttempts = 3;

struct SplitPath {
    std::string dir;
    std::string name;
};

SplitPath splitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

Status writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno("cannot write the log");
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string randomSuffix() {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Not the process-wide generator: the temporary name must not shift the shredding sequence.
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string s(10, ' ');
    for (char& c : s) c = kChars[pick(device)];
    return s;
}

// The new log's text in a file of the log's folder that does not yet have the log's name.
class PendingLog {
public:
    PendingLog(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
    PendingLog(const PendingLog&) = delete;
    PendingLog& operator=(const PendingLog&) = delete;
    ~PendingLog() {
        if (!tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    }

    Status create(TempFileKind kind) {
        if (kind == TempFileKind::Anonymous) {
            fd_.reset(::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (fd_) return {};
            // Kernels and file systems without O_TMPFILE answer one of these.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return Error::fromErrno("cannot create the new log");
        }
        for (int tries = 0; tries < 100; ++tries) {
            std::string candidate = "." + name_ + "." + randomSuffix();
            fd_.reset(::openat(dirFd_, candidate.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd_) {
                tempName_ = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) break;
        }
        return Error::fromErrno("cannot create the new log");
    }

    Status fill(std::string_view text) {
        // The mode asked for at creation is cut by the umask; the log is the owner's, exactly.
        if (::fchmod(fd_.get(), 0600) != 0) return Error::fromErrno("cannot set the new log's mode");
        if (Status s = writeAll(fd_.get(), text); !s) return s;
        if (::fsync(fd_.get()) != 0) return Error::fromErrno("cannot flush the new log");
        return {};
    }

    // Gives the file the log's name unless something already has it (EEXIST then).
    Status place() { return tempName_.empty() ? linkAnonymous() : renameNamed(); }

private:
    Status linkAnonymous() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
        // Without /proc only AT_EMPTY_PATH can name the file, and it needs CAP_DAC_READ_SEARCH.
        if (errno != ENOENT) return Error::fromErrno("cannot link the new log");
        if (::linkat(fd_.get(), "", dirFd_, name_.c_str(), AT_EMPTY_PATH) == 0) return {};
        return Error::fromErrno("cannot link the new log");
    }

    Status renameNamed() {
        if (::renameat2(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return Error::fromErrno("cannot rename the new log");
            // File systems without RENAME_NOREPLACE: a hard link fails on an existing name just
            // as atomically.
            if (::linkat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), 0) != 0)
                return Error::fromErrno("cannot link the new log");
            ::unlinkat(dirFd_, tempName_.c_str(), 0);
        }
        tempName_.clear();
        return {};
    }

    int dirFd_;
    std::string name_;
    UniqueFd fd_;
    std::string tempName_;  // empty for an anonymous file, and once the file has the log's name
};

}  // namespace

namespace {

// mkdir's mode is cut by the umask, which could leave the owner unable to write in the folder:
// a folder made here is set to exactly 0700.
Status makeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0) return Error::fromErrno("cannot create " + dir);
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fchmod(fd.get(), 0700) != 0) return Error::fromErrno("cannot set the mode of " + dir);
    return {};
}

}  // namespace

Status makeFolders(const std::string& dir) {
    Status made = makeFolder(dir);
    if (made || made.error().code == EEXIST) return {};
    if (made.error().code != ENOENT) return made;
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) return made;
    if (Status parent = makeFolders(dir.substr(0, slash)); !parent) return parent;
    made = makeFolder(dir);
    if (made || made.error().code == EEXIST) return {};
    return made;
}

Status destroyLogFile(const std::string& path, const OldLogShredder& shredder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Status{} : Status{Error::fromErrno("cannot examine the old log")};
    if (S_ISDIR(st.st_mode)) return Error{EISDIR, "a folder has the log's name"};
    // A file with another name elsewhere still holds that name's data: only this name goes.
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && shredder) shredder(path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::fromErrno("cannot remove the old log");
    return {};
}

Status writeLogFile(const std::string& path, std::string_view text, const OldLogShredder& shredder,
                    TempFileKind kind) {
    const SplitPath where = splitPath(path);
    if (Status s = makeFolders(where.dir); !s) return s;
    const UniqueFd dir(::open(where.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return Error::fromErrno("cannot open the log's folder");

    PendingLog pending(dir.get(), where.name);
    if (Status s = pending.create(kind); !s) return s;
    if (Status s = pending.fill(text); !s) return s;
    for (int attempt = 1;; ++attempt) {
        Status placed = pending.place();
        if (placed) break;
        if (placed.error().code != EEXIST || attempt == kPlacingAttempts) return placed;
        if (Status s = destroyLogFile(path, shredder); !s) return s;
    }
    // The new name must survive a crash as well as the data.
    if (::fsync(dir.get()) != 0) return Error::fromErrno("cannot flush the log's folder");
    return {};
}

LogFileText readLogFile(const std::string& path) {
    using State = LogFileText::State;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable, {}};
    if (!S_ISREG(st.st_mode)) return {State::Unreadable, {}};
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {State::Unreadable, {}};

    LogFileText result{State::Read, {}};
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {State::Unreadable, {}};
        }
        result.text.append(chunk, static_cast<std::size_t>(n));
    }
    if (!isValidUtf8(result.text)) return {State::Unreadable, {}};
    return result;
}

}  // namespace korvane
