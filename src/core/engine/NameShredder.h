#pragma once
// Destroys every name in an item before it is removed: the item goes into a fresh holding
// folder beside it (or, sandboxed, gets a random name in place) and every file and folder below
// gets a random name, deepest folders last. It is also the handler of the moves and removals:
// the per-path hook overwrites each file before it is moved or deleted.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/FileAccess.h"
#include "engine/RunState.h"
#include "platform/FileOperations.h"

namespace korvane {

inline constexpr std::size_t kRandomNameBuffer = 33;  // 32 characters and the NUL
inline constexpr const char* kFreeSpaceFolderName = "Korvane X FreeSpace";

class NameShredder final : public FileOperationHandler {
public:
    NameShredder(FileAccess& engine, RunState& run) : engine_(engine), run_(run) {}

    // Writes a random name of 9 to 32 characters and its NUL into buffer (>= 33 bytes).
    void randomizeName(char* buffer);
    // The new top of the item's tree, or nullopt when name shredding failed and was undone.
    // Adds the fork sizes of every file that received a random name to bytesMoved.
    std::optional<std::string> moveAndRename(const std::string& item, std::int64_t& bytesMoved);

    // fileManager:willProcessPath:
    void willProcessPath(const std::string& path) override;
    // fileManager:shouldProceedAfterError:
    bool shouldProceedAfterError(const FileOperationError& error) override;

private:
    std::string randomName();
    // A random name not yet taken in folder.
    std::string freeRandomPath(const std::string& folder);
    // Creates "Korvane X Items (%ld)" beside the item; empty when it cannot be made.
    std::string makeHoldingFolder(const std::string& parent);
    bool renameEntry(const std::string& path, bool renameLines, std::string& newPath);
    // Makes an item of the tree writable by its owner, never through a link, never a mount
    // point's root, never an inode that is also named outside the item.
    static void makeOwnerWritable(const std::string& path);

    FileAccess& engine_;
    RunState& run_;
};

}  // namespace korvane
