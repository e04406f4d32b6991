// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/NameShredder.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/NoReplaceRename.h"
#include "platform/Paths.h"
#include "platform/TreeWalk.h"
#include "shred/ForkWriter.h"
#include "shred/SpecialFiles.h"
#include "volumes/MountTable.h"

namespace korvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789AB";
static_assert(sizeof kAlphabet == 65);

constexpr auto kErrorPause = std::chrono::seconds(1);
constexpr const char* kNameNotShredded = "name not shredded";

std::string format(const char* fmt, const std::string& a, const std::string& b) {
    std::string out;
    const std::string f(fmt);
    const auto first = f.find("%@");
    const auto second = f.find("%@", first + 2);
    out = f.substr(0, first) + a + f.substr(first + 2, second - first - 2) + b + f.substr(second + 2);
    return out;
}

bool sameItem(const ItemId& a, const ItemId& b) { return a.dev == b.dev && a.ino == b.ino; }

std::pair<dev_t, ino_t> keyOf(const ItemId& id) { return {id.dev, id.ino}; }

// Where the item's file system is mounted, "" when that cannot be told.
std::string mountPointOf(const ItemId& id) {
    if (!id.hasMountId) return {};
    const auto table = readMountTable("/proc/self/mountinfo");
    const MountEntry* mount = table ? findMountById(table.value(), id.mountId) : nullptr;
    return mount ? mount->mountPoint : std::string();
}

UniqueFd duplicate(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// Makes the item `name` in `folder` writable by its owner, provided it is still `expected`:
// never through a link, never a mount point's root, never an inode that also has other names.
void makeOwnerWritableAt(int folder, const std::string& name, const ItemId& expected) {
    const UniqueFd fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_dev != expected.dev || st.st_ino != expected.ino) return;
    if (S_ISLNK(st.st_mode)) return;
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) return;
    auto self = itemOf(fd.get());
    auto parent = itemOf(folder);
    if (!self || !parent || !onSameMount(self.value(), parent.value())) return;
    // The descriptor's own link names exactly the inode checked above (what glibc's
    // fchmodat does for AT_SYMLINK_NOFOLLOW).
    ::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), 0700);
}

FileOperationError errorAt(const ItemAt& item, int code, const std::string& note = {}) {
    FileOperationError e(item.path, errorText(code) + (note.empty() ? "" : " (" + note + ")"), code);
    e.parentFd = item.parentFd;
    e.name = item.name;
    e.hasId = true;
    e.id = item.id;
    return e;
}

}  // namespace

// One pass of the name shredding over the tree below the top: files (and other non-folders)
// get their random names on the way down, folders theirs on the way back up, so every folder
// is renamed before its parent. Each folder's names are read when the walk enters it, before
// anything in it is renamed: every entry present then gets exactly one random name (or is
// destroyed as the companion of another), and a random name is never met again.
class RenamePass final : public TreeVisitor {
public:
    enum class Kind { Files, Folders };

    RenamePass(NameShredder& shredder, Kind kind, bool renameLines, std::int64_t& bytesMoved,
               const ItemId& container, std::string* itemName)
        : shredder_(shredder),
          kind_(kind),
          renameLines_(renameLines),
          bytesMoved_(bytesMoved),
          container_(container),
          itemName_(itemName) {}

    Visit visit(int parentFd, const ItemId& parent, const std::string& name,
                const std::string& path) override {
        auto seen = itemAt(parentFd, name);
        if (!seen) {
            if (seen.error().code == ENOENT) return Visit::done();  // a companion destroyed with its file
            return fail(ItemAt{parentFd, name, {}, path}, seen.error().code, {});
        }
        const ItemId& id = seen.value();
        const ItemAt item{parentFd, name, id, path};
        if (!onSameMount(id, parent)) {
            auto e = errorAt(item, EBUSY, "another file system is mounted here");
            e.mountPoint = true;
            return stop(e);
        }
        if (kind_ == Kind::Files) shredder_.remember(id, path);
        if (id.isFolder()) return enter(item, parent);
        if (kind_ == Kind::Folders) return Visit::done();

        struct stat st {};
        if (S_ISREG(id.mode) && ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_nlink > 1 && st.st_ino == id.ino)
            ++shredder_.namesInside_[keyOf(id)];
        // A "._" companion is destroyed with the file it belongs to, whichever the walk meets
        // first; a companion of a companion goes with that one.
        if (name.size() > 2 && name.compare(0, 2, "._") == 0 && itemAt(parentFd, name.substr(2)))
            return Visit::done();
        return rename(item, parent) ? Visit::done() : Visit::stop();
    }

    Visit::Kind leave(int parentFd, const ItemId& id, const std::string& name, const std::string& path,
                      bool) override {
        if (kind_ == Kind::Files) return Visit::Kind::Done;
        const ItemAt item{parentFd, name, id, path};
        auto now = itemAt(parentFd, name);
        if (!now || !sameItem(now.value(), id)) {
            shredder_.shouldProceedAfterError(errorAt(item, ESTALE, "the folder was moved during the walk"));
            return Visit::Kind::Stop;
        }
        auto parent = itemOf(parentFd);
        if (!parent) {
            shredder_.shouldProceedAfterError(errorAt(item, parent.error().code));
            return Visit::Kind::Stop;
        }
        return rename(item, parent.value()) ? Visit::Kind::Done : Visit::Kind::Stop;
    }

    void lostFolder(const std::string& path, const Error& error) override {
        FileOperationError lost(path, errorText(error.code), error.code);
        lost.unreachable = true;
        shredder_.shouldProceedAfterError(lost);
    }

private:
    Visit enter(const ItemAt& item, const ItemId& parent) {
        auto folder = openFolderAt(item.parentFd, item.name);
        if (!folder) return fail(item, folder.error().code, {});
        auto opened = itemOf(folder.value().get());
        if (!opened) return fail(item, opened.error().code, {});
        if (!sameItem(opened.value(), item.id) || !onSameMount(opened.value(), parent))
            return fail(item, ESTALE, "the folder changed while opening it");
        auto names = namesIn(folder.value().get());
        if (!names) return fail(item, names.error().code, {});
        return Visit::descend(std::move(folder.value()), opened.value(), std::move(names.value()));
    }

    bool rename(const ItemAt& item, const ItemId& parent) {
        auto renamed = shredder_.renameEntry(item, renameLines_, kind_ == Kind::Files, &bytesMoved_);
        if (!renamed) return false;
        if (itemName_ && sameItem(parent, container_) && item.name == *itemName_) *itemName_ = *renamed;
        return true;
    }

    Visit fail(const ItemAt& item, int code, const std::string& note) {
        return stop(errorAt(item, code, note));
    }
    Visit stop(const FileOperationError& e) {
        shredder_.shouldProceedAfterError(e);  // names are being shredded: the alert, then stop
        return Visit::stop();
    }

    NameShredder& shredder_;
    Kind kind_;
    bool renameLines_;
    std::int64_t& bytesMoved_;
    ItemId container_;
    std::string* itemName_;
};

void NameShredder::randomizeName(char* buffer) {
    const auto length = static_cast<std::size_t>((context_.random().next() & 0xFFFF) % 24 + 9);
    buffer[length] = '\0';
    for (std::size_t i = length; i-- > 0;)
        buffer[i] = kAlphabet[static_cast<std::size_t>(context_.random().next()) % 64];
}

std::string NameShredder::randomName() {
    char buffer[kRandomNameBuffer];
    randomizeName(buffer);
    return buffer;
}

std::string NameShredder::freeRandomName(int folder) {
    // A collision among 9 to 32 random characters is next to impossible; still, never let it
    // count as a failure (the rename never replaces anything either way).
    std::string name;
    do {
        name = randomName();
    } while (itemAt(folder, name));
    return name;
}

std::pair<std::string, int> NameShredder::makeHoldingFolder(int parentFd) {
    // Unique by time as the name says, without waiting a second per item: when a name is taken,
    // the next second's name is tried at once. mkdirat is the test and the claim in one step.
    long stamp = static_cast<long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100000; ++attempt, ++stamp) {
        char name[64];
        std::snprintf(name, sizeof name, "Korvane X Items (%ld)", stamp);
        if (::mkdirat(parentFd, name, 0700) == 0) return {name, 0};
        if (errno != EEXIST) return {{}, errno};
    }
    return {{}, EEXIST};
}

void NameShredder::destroyCompanions(int parentFd, const std::string& name, const std::string& folderPath,
                                     int depth) {
    const std::string companion = "._" + name;
    if (companion.size() > NAME_MAX || depth > NAME_MAX / 2) return;
    auto id = itemAt(parentFd, companion);
    if (!id || id.value().isFolder()) return;
    destroyCompanions(parentFd, companion, folderPath, depth + 1);
    const ItemAt item{parentFd, companion, id.value(), folderPath + companion};
    // Its only overwrite: what it leaves is said now, not at the removal.
    account(ForkWriter(context_, run_).shredForksAt(parentFd, companion, &id.value(), item.path, false), item,
            true);
    if (keepItem(item)) return;  // kept like any file whose overwrite did not reach the disk
    ::unlinkat(parentFd, companion.c_str(), 0);
}

std::optional<std::string> NameShredder::renameEntry(const ItemAt& item, bool renameLines, bool countSize,
                                                     std::int64_t* bytesMoved, bool companions) {
    const std::string folderPath = item.path.substr(0, item.path.size() - item.name.size());
    if (companions) destroyCompanions(item.parentFd, item.name, folderPath);
    const std::string newName = freeRandomName(item.parentFd);
    willProcessItem(item);
    if (keptUnwritten(item)) return std::nullopt;
    if (Status moved = renameNoReplace(item.parentFd, item.name, item.parentFd, newName); !moved) {
        shouldProceedAfterError(errorAt(item, moved.error().code));
        return std::nullopt;
    }
    if (renameLines) context_.log(format("Rename %@ to %@", item.path, folderPath + newName));
    if (countSize && bytesMoved) *bytesMoved += ForkWriter::forksSizeAt(item.parentFd, newName);
    return newName;
}

void NameShredder::failNameShredding(const std::string& path, int code, const std::string& note) {
    shouldProceedAfterError(
        FileOperationError(path, errorText(code) + (note.empty() ? "" : " (" + note + ")"), code));
}

std::optional<std::string> NameShredder::moveAndRename(const std::string& item, std::int64_t& bytesMoved) {
    const auto settings = context_.preferences().preferences();
    const bool renameLines =
        settings->flag(SettingKey::ActivityLog) && settings->flag(SettingKey::LogFilenames);
    run_.mRenameInProgress = true;
    renaming_ = true;
    struct EndOfRenaming {
        bool& flag;
        ~EndOfRenaming() { flag = false; }
    } endOfRenaming{renaming_};
    topParent_.reset();

    // The one resolution of the user's path: from here on the item is its parent folder's
    // descriptor and its name.
    original_ = standardizedPath(item);
    auto where = openParent(original_);
    if (!where) {
        failNameShredding(original_, where.error().code, {});
        return std::nullopt;
    }
    ParentAndName& place = where.value();
    const int parentFd = place.parent.get();
    auto seen = itemAt(parentFd, place.name);
    auto parentId = itemOf(parentFd);
    if (!seen || !parentId) {
        failNameShredding(original_, !seen ? seen.error().code : parentId.error().code, {});
        return std::nullopt;
    }
    const ItemAt itemRef{parentFd, place.name, seen.value(), original_};
    if (!onSameMount(seen.value(), parentId.value())) {
        auto e = errorAt(itemRef, EBUSY, "another file system is mounted here");
        e.mountPoint = true;
        shouldProceedAfterError(e);
        return std::nullopt;
    }
    userPaths_[keyOf(seen.value())] = original_;
    itemKey_ = keyOf(seen.value());

    UniqueFd container;  // the folder the passes start in
    ItemId containerId;
    std::string containerPrefix;
    std::string itemName = place.name;  // the item's name in the holding folder now
    const bool sandboxed = context_.appIsSandboxed();

    if (sandboxed) {
        // The item's "._" companion lies beside it, outside what was chosen: left alone.
        auto renamed = renameEntry(itemRef, renameLines, false, nullptr, false);
        if (!renamed) return std::nullopt;
        topName_ = *renamed;
        topPath_ = place.prefix + topName_;
        walkPrefix_ = topPath_;
        topParent_ = std::move(place.parent);
        if (!seen.value().isFolder()) return topPath_;
        auto opened = openFolderAt(topParent_.get(), topName_);
        auto openedId = opened ? itemOf(opened.value().get()) : Result<ItemId>(opened.error());
        if (!openedId || !sameItem(openedId.value(), seen.value())) {
            failNameShredding(topPath_, openedId ? ESTALE : openedId.error().code, {});
            (void)renameNoReplace(topParent_.get(), topName_, topParent_.get(), itemRef.name);
            topParent_.reset();
            return std::nullopt;
        }
        container = std::move(opened.value());
        containerId = openedId.value();
        containerPrefix = topPath_ + "/";
    } else {
        auto [holdingName, madeError] = makeHoldingFolder(parentFd);
        if (holdingName.empty()) {
            // The move cannot be made without it: the same failure as a refused move.
            failNameShredding(original_, madeError, "the holding folder could not be made beside it");
            run_.mRenameInProgress = false;
            return std::nullopt;
        }
        const std::string holdingPath = place.prefix + holdingName;
        auto opened = openFolderAt(parentFd, holdingName);
        auto openedId = opened ? itemOf(opened.value().get()) : Result<ItemId>(opened.error());
        willProcessItem(itemRef);
        if (keptUnwritten(itemRef)) {
            ::unlinkat(parentFd, holdingName.c_str(), AT_REMOVEDIR);
            run_.mRenameInProgress = false;
            return std::nullopt;
        }
        Status moved = openedId ? renameNoReplace(parentFd, place.name, opened.value().get(), place.name)
                                : Status(openedId.error());
        if (!moved) {
            shouldProceedAfterError(errorAt(itemRef, moved.error().code));
            ::unlinkat(parentFd, holdingName.c_str(), AT_REMOVEDIR);
            run_.mRenameInProgress = false;
            return std::nullopt;
        }
        container = std::move(opened.value());
        containerId = openedId.value();
        containerPrefix = holdingPath + "/";
        walkPrefix_ = containerPrefix + place.name;
        topName_ = holdingName;
        topPath_ = holdingPath;
        topParent_ = std::move(place.parent);
    }

    const auto undo = [&]() -> std::optional<std::string> {
        const int top = topParent_.get();
        if (sandboxed) {
            (void)renameNoReplace(top, topName_, top, itemRef.name);
        } else if (renameNoReplace(container.get(), itemName, top, itemRef.name)) {
            ::unlinkat(top, topName_.c_str(), AT_REMOVEDIR);
        }
        topParent_.reset();
        return std::nullopt;
    };
    const auto containerNames = [&]() -> Result<std::vector<std::string>> {
        if (!sandboxed) return std::vector<std::string>{itemName};
        return namesIn(container.get());
    };

    for (const auto kind : {RenamePass::Kind::Files, RenamePass::Kind::Folders}) {
        auto names = containerNames();
        UniqueFd start = duplicate(container.get());
        if (!names || !start) {
            failNameShredding(topPath_, !names ? names.error().code : errno, {});
            return undo();
        }
        RenamePass pass(*this, kind, renameLines, bytesMoved, containerId, sandboxed ? nullptr : &itemName);
        if (walkTree(std::move(start), containerId, containerPrefix, std::move(names.value()), pass) ==
            WalkEnd::Stopped)
            return undo();
    }
    return topPath_;
}

bool NameShredder::removeTop() {
    if (!topParent_) return false;
    return removeItemAt(topParent_.get(), topName_, topPath_, this);
}

void NameShredder::willProcessPath(const std::string& path) {
    auto where = openParent(path);
    auto seen =
        where ? itemAt(where.value().parent.get(), where.value().name) : Result<ItemId>(where.error());
    if (seen) {
        willProcessItem(ItemAt{where.value().parent.get(), where.value().name, seen.value(), path});
        return;
    }
    if (context_.preferences().flag(SettingKey::ActivityLog) && !run_.nameShreddingPhase)
        context_.log("File shredded successfully: " + path);
}

void NameShredder::willProcessItem(const ItemAt& item) {
    auto now = itemAt(item.parentFd, item.name);
    if (now && sameItem(now.value(), item.id)) {
        makeOwnerWritableAt(item.parentFd, item.name, item.id);
        // Shown under the name the user knows, never the random one it may carry by now.
        if (!item.id.isFolder()) {
            const auto values =
                renaming_ ? AttributeValues::ReplacedAndKept : AttributeValues::PassesThenRemoved;
            account(ForkWriter(context_, run_)
                        .shredForksAt(item.parentFd, item.name, &item.id, userPath(keyOf(item.id), item.path),
                                      true, values),
                    item);
        }
        if (item.id.isFolder()) shredFolderAttributes(item);
        if (const char* kind = specialFileKind(item.id.mode); kind && !renaming_) {
            ShredProblem said{userPath(keyOf(item.id), item.path), "only its name was removed", 0,
                              std::string("it is ") + kind};
            auto& namesOnly = run_.report.namesOnly;
            if (std::none_of(namesOnly.begin(), namesOnly.end(),
                             [&](const ShredProblem& p) { return p.path == said.path; }))
                namesOnly.push_back(std::move(said));
        }
    }
    if (!renaming_ && !item.id.isFolder()) run_.progress.fileDone();
    if (context_.preferences().flag(SettingKey::ActivityLog) && !run_.nameShreddingPhase)
        context_.log("File shredded successfully: " + item.path);
}

void NameShredder::shredFolderAttributes(const ItemAt& folder) {
    // A folder's values are freed with it like a file's: replaced once while its names are
    // shredded (so that the sync before the removal writes them to their places), overwritten
    // and removed just before the removal (O_RDONLY is enough to change attributes).
    const UniqueFd fd(
        ::openat(folder.parentFd, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto opened = fd ? itemOf(fd.get()) : Result<ItemId>(Error::fromErrno("open"));
    if (!opened || !sameItem(opened.value(), folder.id)) return;
    const auto values = renaming_ ? AttributeValues::ReplacedAndKept : AttributeValues::PassesThenRemoved;
    const auto [found, code] = ForkWriter(context_, run_).shredFolderAttributes(fd.get(), values);
    if (found > 0) foundAttributeValues_ = true;
    if (code != 0 && !renaming_)
        noteProblem(userPath(keyOf(folder.id), folder.path), "extended attributes not overwritten", code,
                    errorText(code));
}

void NameShredder::willRemoveEmptiedFolder(const ItemAt& folder) {
    // ext2, ext3 and ext4 wipe an entry's record when it is removed, but a folder that grew past
    // one block (an indexed one) keeps copies of the entries that its index splits moved, in
    // the unused ends of its blocks: names from before the shredding among them. Emptied, its
    // blocks hold nothing of them; written to their places now, that is what stays on the disk,
    // as the file system never writes a block again once the removal has freed it.
    const UniqueFd fd(
        ::openat(folder.parentFd, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto opened = fd ? itemOf(fd.get()) : Result<ItemId>(Error::fromErrno("open"));
    if (!opened || !sameItem(opened.value(), folder.id)) return;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_INDEX_FL) == 0) return;
    if (::syncfs(fd.get()) != 0)
        noteProblem(userPath(keyOf(folder.id), folder.path), "names not overwritten on the disk", errno,
                    errorText(errno));
}

void NameShredder::account(const ForkOutcome& outcome, const ItemAt& item, bool lastChance) {
    const Key key = keyOf(item.id);
    if (outcome.kind == ForkOutcome::Kind::Overwritten && outcome.writeCode == 0) overwritten_.insert(key);
    if (outcome.attributeValues > 0) foundAttributeValues_ = true;
    const bool unwritten =
        outcome.kind == ForkOutcome::Kind::Overwritten && outcome.writeCode != 0 && !overwritten_.count(key);
    if (unwritten)
        notOnDisk_[key] = outcome.writeCode;
    else
        notOnDisk_.erase(key);
    // The removal leaves such a file where it is, under the random name it has by now.
    if (unwritten && !renaming_ && !lastChance)
        noteProblem(item.path, "kept, not removed", 0, "its overwrite did not reach the disk");
    // What the name shredding could not overwrite, the removal tries again: only the removal's
    // word counts.
    if (renaming_ && !lastChance) return;
    const std::string shown = userPath(key, item.path);
    switch (outcome.kind) {
        case ForkOutcome::Kind::Overwritten:
            if (outcome.writeCode != 0 && !overwritten_.count(key))
                noteProblem(shown, "not overwritten", outcome.writeCode, errorText(outcome.writeCode));
            if (outcome.attributeCode != 0)
                noteProblem(shown, "extended attributes not overwritten", outcome.attributeCode,
                            errorText(outcome.attributeCode));
            if (outcome.openElsewhere)
                noteProblem(shown, "was open in another program while it was overwritten", 0,
                            "data it wrote later may remain");
            if (!outcome.copyOnWrite.empty()) {
                const std::string volume = mountPointOf(item.id);
                noteProblem(shown, "its old blocks remain", 0,
                            outcome.copyOnWrite +
                                " writes new blocks for every overwrite; shred the free space of " +
                                (volume.empty() ? std::string("its volume") : volume) + " to reach them");
            }
            break;
        case ForkOutcome::Kind::SharedData: {
            // Names inside the item are removed in turn and the last one is overwritten; names
            // outside keep the data alive and must not lose it. An item that is itself such a
            // file is the front end's to judge: other items of the run may hold its other names.
            if (key == itemKey_) break;
            auto inside = namesInside_.find(key);
            const std::uint64_t here =
                inside == namesInside_.end() ? 1 : std::max<std::uint64_t>(inside->second, 1);
            if (outcome.names > here) {
                noteProblem(shown, "not overwritten", 0,
                            "its data has " + std::to_string(outcome.names - here) +
                                " more name(s) outside what you chose");
            }
            if (inside != namesInside_.end() && inside->second > 0) --inside->second;
            break;
        }
        case ForkOutcome::Kind::Refused:
            if (!overwritten_.count(key))
                noteProblem(shown, "not overwritten", outcome.code, errorText(outcome.code));
            break;
        default:
            break;
    }
}

bool NameShredder::keptUnwritten(const ItemAt& item) {
    const Key key = keyOf(item.id);
    const auto unwritten = notOnDisk_.find(key);
    if (item.id.isFolder() || unwritten == notOnDisk_.end()) return false;
    // Renamed, its data would lie under a name nobody knows; the report names it as the user
    // does, and the undo brings back what was moved.
    noteProblem(userPath(key, item.path), "not overwritten", unwritten->second, errorText(unwritten->second));
    return true;
}

bool NameShredder::keepItem(const ItemAt& item) {
    return !item.id.isFolder() && notOnDisk_.count(keyOf(item.id)) > 0;
}

bool NameShredder::shouldProceedAfterError(const FileOperationError& error) {
    const std::string& path = error.path;
    context_.pause(kErrorPause);  // give whatever holds the item a moment to let go
    const bool reached = error.parentFd >= 0 && !error.name.empty();
    const auto present = [&] {
        return reached ? itemAt(error.parentFd, error.name).ok() : existsNoFollow(path);
    };
    const std::optional<Key> key = error.hasId ? std::optional<Key>(keyOf(error.id)) : std::nullopt;
    const std::string shown = userPath(key, path);

    if (!error.unreachable && !present() && !run_.mRenameInProgress) return true;
    if (!path.empty() && !run_.mRenameInProgress && !error.mountPoint && !error.unreachable) {
        if (reached) {
            // Only what the walk saw at the name, and never a mount point's root.
            auto now = itemAt(error.parentFd, error.name);
            auto parent = itemOf(error.parentFd);
            if (now && parent && (!error.hasId || sameItem(now.value(), error.id)) &&
                onSameMount(now.value(), parent.value())) {
                makeOwnerWritableAt(error.parentFd, error.name, now.value());
                ::unlinkat(error.parentFd, error.name.c_str(), 0);
            }
        } else if (!isMountPoint(path)) {
            // A path the user gave, with no walk behind it: resolved as the user's paths are.
            if (auto st = statNoFollow(path);
                st && !S_ISLNK(st->st_mode) && (S_ISDIR(st->st_mode) || st->st_nlink == 1))
                chmodNoFollow(path, 0700);
            unlinkItem(path);
        }
        if (!present()) return true;
    }
    if (run_.mRenameInProgress) {
        context_.ask(run_, Question(Question::Kind::NameShreddingFailed));
        noteProblem(shown, kNameNotShredded, error.code, error.error);
        run_.mRenameInProgress = false;
        return false;
    }
    Question removal(Question::Kind::RemovalFailed, path);
    removal.reason = error.error;
    const Answer answer = context_.ask(run_, removal);
    noteProblem(shown, "not removed", error.code, error.error);
    return answer != Answer::No;
}

void NameShredder::remember(const ItemId& id, const std::string& walkPath) {
    userPaths_[keyOf(id)] = userPath(std::nullopt, walkPath);
}

std::string NameShredder::userPath(const std::optional<Key>& key, const std::string& path) const {
    if (key) {
        if (auto it = userPaths_.find(*key); it != userPaths_.end()) return it->second;
    }
    if (!walkPrefix_.empty() && path.compare(0, walkPrefix_.size(), walkPrefix_) == 0 &&
        (path.size() == walkPrefix_.size() || path[walkPrefix_.size()] == '/'))
        return original_ + path.substr(walkPrefix_.size());
    return path;
}

void NameShredder::noteProblem(std::string path, std::string what, int code, std::string reason) {
    if (!noted_.insert({path, what}).second) return;  // a file is met several times: said once
    run_.report.noteProblem(ShredProblem{std::move(path), std::move(what), code, std::move(reason)});
}

}  // namespace korvane
