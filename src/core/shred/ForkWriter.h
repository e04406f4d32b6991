// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Overwrites the data of files in place with the passes of the overwrite plan. The only code
// of the engine that writes file data. A file's forks on Linux: its data, and the values of its
// extended attributes in the user namespace, where Samba keeps alternate streams, netatalk
// resource forks and file managers tags and comments.

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/PathAt.h"
#include "platform/UniqueFd.h"
#include "shred/RunState.h"
#include "shred/ShredContext.h"

namespace korvane {

// Where the passes' bytes go: the file itself, or in tests a stand-in that refuses chosen writes.
class ForkWrites {
public:
    virtual ~ForkWrites() = default;
    // Writes all n bytes at offset; 0 or the errno of the write that stopped it.
    virtual int writeAt(int fork, const unsigned char* data, std::size_t n, std::int64_t offset) = 0;
};
// The real writes (pwrite, through short writes and interrupts).
ForkWrites& fileWrites();

// Whether a fork is a fill file of the free-space fill under way, the only kind of fork that a
// free-space cancel request stops.
enum class FillFile { No, Yes };

// What of a fork's overwriting did not reach the disk. error: the first write refused even in
// its small retry (0 when every write got through, or its retry did); the overwriting ended
// there. flushError: a flush (fdatasync, sync_file_range) that reported a write the disk did
// not take; the kernel reports such an error once and not where it lay, so it concerns the
// whole fork, and the fork's passes ended there.
struct WriteRefusal {
    int error = 0;
    std::int64_t at = 0;  // offset of the refused write
    int flushError = 0;
};

// What becomes of a file's attribute values. A value freed by its removal is never written to
// its place again (ext4 frees an attribute block at once, and shares it with another file's
// the moment their contents match, as the passes of a fixed pattern make them): the name
// shredding therefore only replaces each value once with random bytes and keeps it, so that
// this reaches the disk before the removal overwrites the value with the passes and removes it.
enum class AttributeValues { PassesThenRemoved, ReplacedAndKept };

// What became of the overwriting of one file, for the caller to report.
struct ForkOutcome {
    enum class Kind {
        Overwritten,     // every fork written with the passes, unless writeCode says otherwise
        NothingToWrite,  // a regular file without data or attribute values
        NotAFile,        // a link, folder, FIFO, socket or device node: never opened
        SharedData,      // its data has other names as well: left alone
        Changed,         // something else than expected is at the name by now
        Refused,         // could not be opened for writing
    };
    Kind kind = Kind::NothingToWrite;
    int code = 0;             // errno with Refused
    std::uint64_t names = 1;  // with SharedData: the names the data has
    int attributeCode = 0;    // errno of the first attribute value that could not be overwritten
    int attributeValues = 0;  // user attribute values found (and overwritten unless attributeCode says)
    // With Overwritten: errno of a write refused inside the file's data, or of a flush that did
    // not reach the disk. Either way the data is not destroyed.
    int writeCode = 0;
    // With Overwritten: the copy-on-write file system ("btrfs", ...) that wrote the passes to new
    // blocks and keeps the data's old ones, "" where the overwrite was in place.
    std::string copyOnWrite;
    // With Overwritten: another descriptor had the file open when the overwrite began, or a
    // writer opened it meanwhile: what it writes after the overwrite stays.
    bool openElsewhere = false;
};

class ForkWriter {
public:
    ForkWriter(ShredContext& context, RunState& run, ForkWrites& writes = fileWrites())
        : context_(context), run_(run), writes_(writes) {}

    // Bytes of the file's forks as an overwrite writes them: its data regions below its length
    // (a sparse file's holes are not counted), plus the lengths of its user attribute values; 0
    // when the path is not a regular file (links are not followed).
    static std::int64_t forksSize(const std::string& path);
    static std::int64_t forksSizeAt(int parentFd, const std::string& name);
    // The same for every regular file of the item at path that has no other name (the files an
    // overwrite writes): the file, or the folder and everything below it (links are not
    // followed, other file systems not entered).
    static std::int64_t treeForksSize(const std::string& path);
    // Overwrites every fork of the file at path. A write refused where the file held data is
    // noted in the run's report; the caller goes on either way.
    void shredForks(const std::string& path, bool showProgress);
    // Overwrites every fork of the file `name` in the open folder `parentFd`, provided it is still
    // `expected` (when given). `path` names it for the progress label and the report. What
    // was left is in the outcome, for the caller to report.
    ForkOutcome shredForksAt(int parentFd, const std::string& name, const ItemId* expected,
                             const std::string& path, bool showProgress,
                             AttributeValues values = AttributeValues::PassesThenRemoved);
    // Overwrites one open fork (a regular file opened for writing). A file's data: its data
    // regions below `size`, never past it, so the file never grows. A fill file: size plus one
    // chunk, and after a refused write on in small pieces to the last free block. Gives what
    // did not reach the disk.
    WriteRefusal shredFork(int fork, std::int64_t size, bool showProgress, FillFile fill = FillFile::No);
    // Whether a big fork's later passes are made ahead on a thread of their own (the default);
    // the bytes written are the same either way.
    void makePatternsAhead(bool on) { makeAhead_ = on; }
    // Overwrites exactly [from, from + length) of an open fork with the plan's passes, in pieces
    // of `piece` bytes, each pass of a piece on the disk before the next; never a byte past the
    // range, so blocks placed for a fill get the passes and no others are taken. A length past
    // what the file system gives (a fill's tail) ends at the first piece it refuses, whose error
    // comes back; `done` gets the bytes that got through.
    WriteRefusal shredRange(int fork, std::int64_t from, std::int64_t length, std::size_t piece,
                            bool showProgress, FillFile fill, std::int64_t* done = nullptr);
    // Overwrites the user attribute values of an open folder as a file's are (values says how); how
    // many it had, and the errno of the first that could not be overwritten (0 when none).
    std::pair<int, int> shredFolderAttributes(int folder, AttributeValues values);

private:
    // Overwrites each user attribute value of the open file with the passes, flushed, then
    // removes it (or replaces it once and keeps it); a value whose passes did not reach the disk
    // is kept. 0, or the errno of the first value that could not be overwritten or removed.
    int shredAttributes(int fork, bool showProgress, AttributeValues values);
    int replaceAttributes(int fork);

    ShredContext& context_;
    RunState& run_;
    ForkWrites& writes_;
    bool makeAhead_ = true;
};

// How a fork is opened for overwriting: never through a final symbolic link, and never waiting
// (a FIFO without a reader fails with ENXIO instead of blocking the run).
inline constexpr int kForkOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens the data of the file at path for overwriting, or gives an invalid descriptor (errno
// set). Only a regular file with a single name is opened: anything else (a link, folder, FIFO,
// socket or device node) is never opened at all, and a file whose data is also named elsewhere
// is left alone. The type is checked again on the open descriptor, so nothing swapped in
// between the look and the open gets written.
UniqueFd openForkForWriting(const std::string& path);

}  // namespace korvane
