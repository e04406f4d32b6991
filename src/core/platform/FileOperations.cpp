// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/NoReplaceRename.h"
#include "platform/PathAt.h"
#include "platform/TreeWalk.h"

namespace korvane {
namespace {

// The system's words for the error, and ours where the refusal is our own (a sentence rather
// than the name of the call that failed).
const Error kMountedHere{EBUSY, "another file system is mounted here"};

FileOperationError failureAt(const std::string& path, const Error& e) {
    std::string text = errorText(e.code);
    if (e.message.find(' ') != std::string::npos) text += " (" + e.message + ")";
    FileOperationError error{path, std::move(text), e.code};
    error.mountPoint = e.code == kMountedHere.code && e.message == kMountedHere.message;
    return error;
}

bool mayProceed(FileOperationHandler* handler, const std::string& path, const Error& e) {
    return handler && handler->shouldProceedAfterError(failureAt(path, e));
}

// A failure of an item the walk reached through its parent folder.
bool mayProceedAt(FileOperationHandler* handler, int parentFd, const std::string& name, const ItemId* id,
                  const std::string& path, const Error& e) {
    if (!handler) return false;
    FileOperationError error = failureAt(path, e);
    error.parentFd = parentFd;
    error.name = name;
    if (id) {
        error.hasId = true;
        error.id = *id;
    }
    return handler->shouldProceedAfterError(error);
}

bool sameItem(const ItemId& a, const ItemId& b) { return a.dev == b.dev && a.ino == b.ino; }

// Whether the item at `path` lies on another mount than its folder. Anything that cannot be
// looked at is left for the operation itself to fail on.
bool liesOnAnotherMount(const std::string& path) {
    auto where = openParent(path);
    if (!where) return false;
    auto item = itemAt(where.value().parent.get(), where.value().name);
    auto parent = itemOf(where.value().parent.get());
    return item && parent && !onSameMount(item.value(), parent.value());
}

Status moveNoReplace(const std::string& from, const std::string& to) {
    auto source = openParent(from);
    if (!source) return source.error();
    auto target = openParent(to);
    if (!target) return target.error();
    return renameNoReplace(source.value().parent.get(), source.value().name, target.value().parent.get(),
                           target.value().name);
}

// Deletes what the walk visits: the hook hears of each entry before anything is done to it,
// so a folder is opened and listed only after its hook returned (the free-space fill creates
// its files inside the folder's hook). A mount point is refused before the hook, which would
// otherwise change the other file system's root.
class Remover final : public TreeVisitor {
public:
    explicit Remover(FileOperationHandler* handler) : handler_(handler) {}

    Visit visit(int parentFd, const ItemId& parent, const std::string& name,
                const std::string& path) override {
        auto before = itemAt(parentFd, name);
        if (!before) {
            if (before.error().code == ENOENT) return Visit::done();  // gone is what we want
            return mayProceedAt(handler_, parentFd, name, nullptr, path, before.error()) ? Visit::failed()
                                                                                         : Visit::stop();
        }
        const ItemId& seen = before.value();
        if (!onSameMount(seen, parent)) {
            return mayProceedAt(handler_, parentFd, name, &seen, path, kMountedHere) ? Visit::failed()
                                                                                     : Visit::stop();
        }
        const ItemAt item{parentFd, name, seen, path};
        if (handler_) {
            handler_->willProcessItem(item);
            if (handler_->keepItem(item)) return Visit::failed();
        }

        // "Proceed" after an error is worth one more try: the error hook may have fixed the
        // permissions or deleted the item itself. A second failure is not reported again.
        for (int attempt = 0;; ++attempt) {
            auto outcome = removeOrOpen(parentFd, parent, name, seen);
            if (outcome) return std::move(outcome.value());
            if (attempt > 0) return Visit::failed();
            if (!mayProceedAt(handler_, parentFd, name, &seen, path, outcome.error())) return Visit::stop();
        }
    }

    Visit::Kind leave(int parentFd, const ItemId& id, const std::string& name, const std::string& path,
                      bool contentsFailed) override {
        // What is left inside was reported when it failed; the folder's own failure would only
        // repeat that.
        if (contentsFailed) return Visit::Kind::Failed;
        if (handler_) handler_->willRemoveEmptiedFolder(ItemAt{parentFd, name, id, path});
        for (int attempt = 0;; ++attempt) {
            if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
                return Visit::Kind::Done;
            }
            const Error e = Error::fromErrno("unlinkat");
            if (attempt > 0) return Visit::Kind::Failed;
            if (!mayProceedAt(handler_, parentFd, name, &id, path, e)) return Visit::Kind::Stop;
        }
    }

    void lostFolder(const std::string& path, const Error& error) override {
        if (!handler_) return;
        FileOperationError lost = failureAt(path, error);
        lost.unreachable = true;
        handler_->shouldProceedAfterError(lost);  // the walk cannot go on whatever the answer
    }

private:
    // Looks again after the hook: deletes a non-folder, or opens and lists a folder for the
    // walk to descend into. Something else at the name than the walk saw (the hook's work
    // aside, a swap by another program) is not acted on.
    static Result<Visit> removeOrOpen(int parentFd, const ItemId& parent, const std::string& name,
                                      const ItemId& seen) {
        auto now = itemAt(parentFd, name);
        if (!now) {
            if (now.error().code == ENOENT) return Visit::done();
            return now.error();
        }
        if (!onSameMount(now.value(), parent)) return kMountedHere;
        if (!sameItem(now.value(), seen)) return Error{EAGAIN, "the item changed while it was being removed"};
        if (!now.value().isFolder()) {
            if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) return Visit::done();
            return Error::fromErrno("unlinkat");
        }
        auto folder = openFolderAt(parentFd, name);
        if (!folder) return folder.error();
        // The check above and the open are two calls: something could have been mounted on
        // the folder, or the folder swapped for another, in between.
        auto opened = itemOf(folder.value().get());
        if (!opened) return opened.error();
        if (!onSameMount(opened.value(), parent)) return kMountedHere;
        if (opened.value().ino != now.value().ino)
            return Error{EAGAIN, "the folder changed while opening it"};
        auto names = namesIn(folder.value().get());
        if (!names) return names.error();
        return Visit::descend(std::move(folder.value()), opened.value(), std::move(names.value()));
    }

    FileOperationHandler* handler_;
};

// Records every entry's path relative to the start; enters folders of the same mount only.
class Lister final : public TreeVisitor {
public:
    explicit Lister(std::vector<std::string>& out) : out_(out) {}

    Visit visit(int parentFd, const ItemId& parent, const std::string& name,
                const std::string& path) override {
        auto item = itemAt(parentFd, name);
        if (!item) return Visit::done();  // vanished meanwhile: nothing to list
        out_.push_back(path);
        if (!item.value().isFolder()) return Visit::done();
        return descendOnSameMount(parentFd, parent, name, item.value());
    }

    Visit::Kind leave(int, const ItemId&, const std::string&, const std::string&, bool) override {
        return Visit::Kind::Done;
    }
    void lostFolder(const std::string&, const Error&) override {}

private:
    std::vector<std::string>& out_;
};

}  // namespace

bool movePath(const std::string& from, const std::string& to, FileOperationHandler* handler) {
    std::string source = from;
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    // A mount point cannot be moved, and the hook would work on the other file system (make
    // its root writable, overwrite a file mounted over a file): refused before the hook.
    if (liesOnAnotherMount(source)) {
        mayProceed(handler, source, kMountedHere);
        return false;
    }
    if (handler) handler->willProcessPath(source);
    Status moved = moveNoReplace(source, to);
    if (moved) return true;
    // "Proceed" retries once: the error hook may have made the item movable. The hook for the
    // item is not called again: it has already done its work on it.
    if (!mayProceed(handler, source, moved.error())) return false;
    return moveNoReplace(source, to).ok();
}

bool removeFileAtPath(const std::string& path, FileOperationHandler* handler) {
    auto where = openParent(path);
    if (!where) {
        mayProceed(handler, path, where.error());
        return false;
    }
    return removeItemAt(where.value().parent.get(), where.value().name, where.value().path(), handler);
}

bool removeItemAt(int parentFd, const std::string& name, const std::string& path,
                  FileOperationHandler* handler) {
    if (auto top = itemAt(parentFd, name); !top) {
        mayProceedAt(handler, parentFd, name, nullptr, path, top.error());  // nothing to go on with
        return false;
    }
    auto parentId = itemOf(parentFd);
    if (!parentId) {
        mayProceedAt(handler, parentFd, name, nullptr, path, parentId.error());
        return false;
    }
    // The walk owns its start descriptor; the caller keeps its own.
    UniqueFd start(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    if (!start) {
        mayProceedAt(handler, parentFd, name, nullptr, path, Error::fromErrno("fcntl"));
        return false;
    }
    const std::string prefix = path.substr(0, path.size() - std::min(path.size(), name.size()));
    Remover remover(handler);
    return walkTree(std::move(start), parentId.value(), prefix, {name}, remover) == WalkEnd::Completed;
}

Status moveItem(const std::string& from, const std::string& to) { return moveNoReplace(from, to); }

std::vector<std::string> subpathsAtPath(const std::string& path) {
    std::vector<std::string> out;
    auto where = openParent(path);
    if (!where) return out;
    // The start itself must be a folder, not a link to one (O_NOFOLLOW refuses that).
    auto folder = openFolderAt(where.value().parent.get(), where.value().name);
    if (!folder) return out;
    auto id = itemOf(folder.value().get());
    if (!id) return out;
    auto names = namesIn(folder.value().get());
    if (!names) return out;
    Lister lister(out);
    walkTree(std::move(folder.value()), id.value(), {}, std::move(names.value()), lister);
    return out;
}

}  // namespace korvane
