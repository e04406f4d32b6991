// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A depth-first walk over folder descriptors: each entry is visited by name in its open parent,
// a folder's contents are visited after the folder and before the walk leaves it. The visitor
// decides what a visit does (the remover deletes, the lister records) and whether to descend.
// The walk is a loop over an explicit stack, so depth costs no call stack; only the innermost
// folders keep a descriptor open, outer ones are reopened through ".." on the way back and
// checked to be the same folder.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/PathAt.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

namespace korvane {

// What became of one entry.
struct Visit {
    enum class Kind { Done, Failed, Descend, Stop };
    Kind kind = Kind::Done;
    // With Descend: the entry opened as a folder, what it is, and the names to visit in it.
    UniqueFd folder;
    ItemId id;
    std::vector<std::string> names;

    static Visit done() { return Visit{}; }
    static Visit failed() { return Visit{Kind::Failed, {}, {}, {}}; }
    static Visit stop() { return Visit{Kind::Stop, {}, {}, {}}; }
    static Visit descend(UniqueFd fd, const ItemId& id, std::vector<std::string> names) {
        return Visit{Kind::Descend, std::move(fd), id, std::move(names)};
    }
};

class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;
    // An entry `name` of the open folder `parentFd` (which is `parent`); `path` is the walk's
    // prefix plus the names down to this entry.
    virtual Visit visit(int parentFd, const ItemId& parent, const std::string& name,
                        const std::string& path) = 0;
    // After the contents of a folder that a visit descended into (`id` is the folder the visit
    // opened; the name may hold something else by now). `contentsFailed` says that some entry
    // below ended in Failed. Answers Done, Failed or Stop.
    virtual Visit::Kind leave(int parentFd, const ItemId& id, const std::string& name,
                              const std::string& path, bool contentsFailed) = 0;
    // The walk could not get back into an outer folder (it was moved or replaced meanwhile);
    // the walk ends after this.
    virtual void lostFolder(const std::string& path, const Error& error) = 0;
};

// For visitors that only look: enters the folder `name` of `parentFd` (which is `parent`), found
// to be `item`, when it lies on the parent's mount and still does once opened; otherwise (another
// mount, or gone or unreadable meanwhile) leaves it, quietly, as Done.
Visit descendOnSameMount(int parentFd, const ItemId& parent, const std::string& name, const ItemId& item);

enum class WalkEnd { Completed, CompletedWithFailures, Stopped };

// Visits `names` in the open folder `start` (which is `startId`), then everything below them.
// Paths given to the visitor are `prefix` + name, and below that "/" + name per level.
WalkEnd walkTree(UniqueFd start, const ItemId& startId, const std::string& prefix,
                 std::vector<std::string> names, TreeVisitor& visitor);

// Test seam: called with a folder's path each time a walk has entered it (the folder open, its
// names read, nothing below visited yet), so that a test can change the tree at that moment.
// Set it while no walk runs.
void setFolderEnteredHookForTesting(void (*hook)(const std::string& path, void* context), void* context);

// How many folders of one walk keep a descriptor open at a time.
inline constexpr std::size_t kOpenFoldersPerWalk = 32;

}  // namespace korvane
