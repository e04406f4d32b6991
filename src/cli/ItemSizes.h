// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an item holds, counted as the engine will meet it: links are counted as links, other
// mounted file systems are not entered, and a file counts with its whole allocation.

#include <cstdint>
#include <string>

namespace korvane::cli {

struct ItemSize {
    std::int64_t bytes = 0;
    std::size_t files = 0;    // everything that is not a folder
    std::size_t folders = 0;  // the item itself included when it is one
};

ItemSize sizeOfItem(const std::string& path);

// "1 file, 12.3 MiB", "3 folders, 10 files, 1.00 GiB".
std::string itemSizeText(const ItemSize& size);

}  // namespace korvane::cli
