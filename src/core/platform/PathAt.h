// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Items named by a folder descriptor and a name, so that walks never hand the kernel a full
// path: such a path may be longer than PATH_MAX, and any folder on it could be swapped for a
// symbolic link between two calls. Only the user's own path to an item's parent is resolved
// by name; the item itself and everything below it are reached through descriptors.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/UniqueFd.h"

namespace korvane {

// Which folder or item this is, and on which mount: the mount id tells bind mounts of one file
// system apart, where the device number alone cannot.
struct ItemId {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;
    mode_t mode = 0;  // type and permission bits

    bool isFolder() const;
};

// True when both lie on the same mount. Without mount ids (a kernel before 5.8) the device
// number decides.
bool onSameMount(const ItemId& a, const ItemId& b);

// A path split into its parent folder, opened, and the item's own name.
struct ParentAndName {
    UniqueFd parent;     // O_PATH descriptor of the folder that holds the item
    std::string prefix;  // the path up to and including the last '/', empty for a bare name
    std::string name;    // the item's own name; never empty, "." or ".."

    std::string path() const { return prefix + name; }
};

// Splits `path` (trailing slashes ignored: the item is what the last name names, even when that
// is a link to a folder) and opens its parent one component at a time, so that a parent path
// longer than PATH_MAX still resolves. The parent components are followed like any path the
// user gives, symbolic links included; the last component is never touched.
Result<ParentAndName> openParent(const std::string& path);

// lstat-like look at `name` in `folder`, never following a link or triggering an automount.
Result<ItemId> itemAt(int folder, const std::string& name);
// The same for an open descriptor.
Result<ItemId> itemOf(int fd);

// Opens the folder `name` in `folder` for reading, refusing a symbolic link or anything else
// that is not a folder.
Result<UniqueFd> openFolderAt(int folder, const std::string& name);

// The names in an open folder, "." and ".." left out, in byte order so that walks are repeatable.
Result<std::vector<std::string>> namesIn(int folderFd);

// The system's description of an errno value.
std::string errorText(int code);

}  // namespace korvane
