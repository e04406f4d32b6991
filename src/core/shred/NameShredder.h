// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Destroys every name in an item before it is removed: the item goes into a fresh holding
// folder beside it (or, sandboxed, gets a random name in place) and every file and folder below
// gets a random name, deepest folders last. It is also the handler of the moves and removals:
// the per-path hook overwrites each file before it is moved or deleted.
//
// Only the user's path to the item is resolved by name, once. Everything below it is reached
// through the folder descriptors of a walk and checked to be what the walk saw, so a folder
// swapped for a link while the work goes on never leads outside the item.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/FileOperations.h"
#include "platform/UniqueFd.h"
#include "shred/ForkWriter.h"
#include "shred/RunState.h"
#include "shred/ShredContext.h"

namespace korvane {

inline constexpr std::size_t kRandomNameBuffer = 33;  // 32 characters and the NUL

// How many times the name shredding and the removal overwrite each file of an item: once as it
// gets its random name and once as it is removed; a file chosen by itself once more, as it
// enters the holding folder (sandboxed, it is renamed in place instead).
constexpr int overwritesPerFile(bool folderItem, bool sandboxed) { return folderItem || sandboxed ? 2 : 3; }

class NameShredder final : public FileOperationHandler {
public:
    NameShredder(ShredContext& context, RunState& run) : context_(context), run_(run) {}

    // Writes a random name of 9 to 32 characters and its NUL into buffer (>= 33 bytes).
    void randomizeName(char* buffer);
    // The new top of the item's tree, or nullopt when name shredding failed and was undone.
    // Adds the fork sizes of every file that received a random name to bytesMoved.
    std::optional<std::string> moveAndRename(const std::string& item, std::int64_t& bytesMoved);
    // Removes the top that moveAndRename gave through the folder it lies in, with this handler.
    // True when everything was deleted.
    bool removeTop();

    // fileManager:willProcessPath: (the path is resolved once, without following its last name)
    void willProcessPath(const std::string& path) override;
    void willProcessItem(const ItemAt& item) override;
    // fileManager:shouldProceedAfterError:
    bool shouldProceedAfterError(const FileOperationError& error) override;
    void willRemoveEmptiedFolder(const ItemAt& folder) override;
    // A file whose overwrite did not reach the disk is neither renamed nor removed.
    bool keepItem(const ItemAt& item) override;

    // Some file of the item had user attribute values.
    bool foundAttributeValues() const { return foundAttributeValues_; }

private:
    friend class RenamePass;
    using Key = std::pair<dev_t, ino_t>;

    std::string randomName();
    // A random name not yet taken in the folder.
    std::string freeRandomName(int folder);
    // Creates "Korvane X Items (%ld)" in the folder; its name, or the errno of the failure.
    std::pair<std::string, int> makeHoldingFolder(int parentFd);
    // Gives the item a random name in its folder, after destroying its "._" companions and
    // passing it through the hook. False when the error hook stopped it.
    // The new name, or nullopt.
    std::optional<std::string> renameEntry(const ItemAt& item, bool renameLines, bool countSize,
                                           std::int64_t* bytesMoved, bool companions = true);
    // Records what an overwrite left undone, once the removal has the last word (or at once when
    // this was the item's last chance, as for a companion unlinked after it).
    void account(const ForkOutcome& outcome, const ItemAt& item, bool lastChance = false);
    // The item's overwrite did not reach the disk: the name shredding stops here, the item
    // keeps its name (the undo puts it back), and the report says why.
    bool keptUnwritten(const ItemAt& item);
    // Overwrites and removes a folder's user attribute values before the removal frees them.
    void shredFolderAttributes(const ItemAt& folder);
    // Overwrites and unlinks "._name", after its own companion, and so on.
    void destroyCompanions(int parentFd, const std::string& name, const std::string& folderPath,
                           int depth = 0);
    // A failure of the name shredding that no file operation saw: through the error hook, with
    // our note after the system's reason.
    void failNameShredding(const std::string& path, int code, const std::string& note);
    // What the user called the item now at `path` with identity `key`.
    std::string userPath(const std::optional<Key>& key, const std::string& path) const;
    void remember(const ItemId& id, const std::string& walkPath);
    void noteProblem(std::string path, std::string what, int code, std::string reason);

    ShredContext& context_;
    RunState& run_;

    // The top of the tree once names are shredded: its folder and its name there.
    UniqueFd topParent_;
    std::string topName_;
    std::string topPath_;

    // Paths as the user chose them: the walk's paths below walkPrefix_ are the item's below
    // original_; the removal looks items up by identity, as their names are random by then.
    std::string original_;
    std::string walkPrefix_;
    std::map<Key, std::string> userPaths_;
    // Files with several names: how many of them lie inside the item, for telling a name
    // outside it (whose data must survive) from one that the removal will reach too.
    std::map<Key, std::uint64_t> namesInside_;
    std::set<Key> overwritten_;
    // Files whose last overwrite did not reach the disk (a refused write or flush), none before
    // it having done so, with the errno of the refusal: their data is all there, and their names
    // are the evidence of it.
    std::map<Key, int> notOnDisk_;
    std::set<std::pair<std::string, std::string>> noted_;
    Key itemKey_{};  // the item the user chose
    bool foundAttributeValues_ = false;
    bool renaming_ = false;  // inside moveAndRename: overwrites are tried again on removal
};

}  // namespace korvane
