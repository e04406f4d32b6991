#pragma once
// Overwrites the data of files in place with the passes of the overwrite plan. The only code
// of the engine that writes file data. On Linux a file's data stream is its only fork.

#include <fcntl.h>

#include <cstdint>
#include <string>

#include "engine/FileAccess.h"
#include "engine/RunState.h"
#include "platform/UniqueFd.h"

namespace korvane {

struct ProgressRecord {
    double pcn = 0;           // percentage, 0 to 100
    std::int64_t bytes = 0;   // mDeepShreddedSize
    std::int64_t total = 0;   // mDeepPathSize
};

class ForkWriter {
public:
    ForkWriter(FileAccess& engine, RunState& run) : engine_(engine), run_(run) {}

    // Bytes of the file's forks: the larger of its logical and allocated size; 0 when the path
    // is not a regular file (links are not followed).
    static std::int64_t forksSize(const std::string& path);
    // Overwrites every fork of the file at path; nothing is reported on failure.
    void shredForks(const std::string& path, bool showProgress);
    // Overwrites one open fork (a regular file opened for writing) with size plus one chunk.
    void shredFork(int fork, std::int64_t size, bool showProgress);

private:
    FileAccess& engine_;
    RunState& run_;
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
