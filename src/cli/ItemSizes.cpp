// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ItemSizes.h"

#include <sys/stat.h>

#include <algorithm>

#include "cli/ProgressText.h"
#include "platform/FileOperations.h"
#include "platform/Paths.h"

namespace korvane::cli {
namespace {

// A folder adds to the folder count only, with no bytes; anything else is a file, and only a
// regular file adds bytes: the larger of its size and its allocation in 512-byte blocks, e.g. 100
// bytes in 8 blocks counts 4096.
void count(const struct stat& st, ItemSize& size) {
    if (S_ISDIR(st.st_mode)) {
        ++size.folders;
        return;
    }
    ++size.files;
    if (S_ISREG(st.st_mode))
        size.bytes += std::max<std::int64_t>(st.st_size, static_cast<std::int64_t>(st.st_blocks) * 512);
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ItemSize sizeOfItem(const std::string& path) {
    ItemSize size;
    // A path that cannot be stat'ed gives all zeros; anything but a folder is counted alone.
    const auto top = statNoFollow(path);
    if (!top) return size;
    count(*top, size);
    if (!S_ISDIR(top->st_mode)) return size;
    for (const std::string& rel : subpathsAtPath(path))
        if (const auto st = statNoFollow(appendPath(path, rel))) count(*st, size);
    return size;
}

std::string itemSizeText(const ItemSize& size) {
    std::string text;
    // The folders part is left out when there are none.
    if (size.folders > 0) text = counted(size.folders, "folder", "folders") + ", ";
    return text + counted(size.files, "file", "files") + ", " + sizeText(size.bytes);
}

}  // namespace korvane::cli
