// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moves and removals that call a handler before each item they touch and on each error, as the
// name shredder and the free-space fill rely on. They never follow a symbolic link (a link is
// moved or removed as a link), never replace an existing item, and never descend into another
// mounted file system.
//
// Paths: the folders on the way to the item are resolved as the user's path, symbolic links
// included (a home folder may be a link); the item itself and everything below it are never
// followed, even when the path ends in "/". Paths may be longer than PATH_MAX. The handler
// hears full paths: the path given (without trailing slashes), then "/" + name per level.
// Answering true after an error retries the failed step once (the error hook may have made
// the item movable or deletable, or deleted it); a second failure is not reported again.
// A mount point is refused through the error hook before the per-path hook hears of it.

#include <string>
#include <utility>
#include <vector>

#include "platform/PathAt.h"
#include "platform/Result.h"

namespace korvane {

// An item as a walk reaches it: through its open parent folder, by its name there, and what the
// walk saw at that name. Whoever acts on it acts through parentFd and name, and checks that what
// it opens is still `id`: no path below the item the user chose is ever resolved again.
struct ItemAt {
    int parentFd = -1;
    std::string name;
    ItemId id;
    std::string path;  // for messages and the log only
};

struct FileOperationError {
    FileOperationError() = default;
    FileOperationError(std::string p, std::string e, int c)
        : path(std::move(p)), error(std::move(e)), code(c) {}

    std::string path;   // "Path": the path the failure concerns
    std::string error;  // "Error": a description of the error
    int code = 0;       // errno
    // Where the failure is when the operation reached it through its parent folder: the error
    // hook acts there, never on the path. parentFd is -1 otherwise.
    int parentFd = -1;
    std::string name;
    bool hasId = false;  // id is what the walk saw at the name
    ItemId id;
    bool mountPoint = false;  // refused because another file system is mounted there
    // The walk lost its way to the item (a folder moved while it was below it): the path is for
    // messages only, and nothing may be done through it.
    bool unreachable = false;
};

class FileOperationHandler {
public:
    virtual ~FileOperationHandler() = default;
    // Called with each item's path before the item is moved or deleted.
    virtual void willProcessPath(const std::string& path) = 0;
    // The same for an item reached through its parent folder; handlers that act on the item
    // must act through the folder descriptor. By default the path is enough.
    virtual void willProcessItem(const ItemAt& item) { willProcessPath(item.path); }
    // Asked by a removal after the per-path hook: true leaves the item where it is, its folders
    // with it, without an error (the hook has said why).
    virtual bool keepItem(const ItemAt&) { return false; }
    // Called on a failure; true lets the operation go on.
    virtual bool shouldProceedAfterError(const FileOperationError& error) = 0;
    // A removal emptied the folder and is about to delete it; what the folder's blocks hold
    // now is the last the file system will write of them.
    virtual void willRemoveEmptiedFolder(const ItemAt&) {}
};

// Moves or renames an item; the handler hears of the source first. Never replaces an existing
// item at `to`. True on success.
bool movePath(const std::string& from, const std::string& to, FileOperationHandler* handler);
// Deletes an item and, for a folder, everything below it; the handler hears of each item
// before it is deleted, a folder before its contents. True when everything was deleted.
bool removeFileAtPath(const std::string& path, FileOperationHandler* handler);
// The same for the item `name` in the open folder `parentFd`, named `path` in messages.
bool removeItemAt(int parentFd, const std::string& name, const std::string& path,
                  FileOperationHandler* handler);
// A plain move with no callback; never replaces an existing item.
Status moveItem(const std::string& from, const std::string& to);
// Every path below a folder, relative to it, parents before their contents; links are listed,
// not followed, and other mounted file systems are not entered.
std::vector<std::string> subpathsAtPath(const std::string& path);

}  // namespace korvane
