// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts what survived on a disk: how often each marker occurs in the raw bytes of an image
// file or a block device, read past the page cache where the file allows it.

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::test {

// One count per needle, in the order given. Holes of a sparse image are skipped (they read as
// zeros), so scanning an 8 GiB image that holds 100 MiB reads 100 MiB. An empty needle counts
// 0. Occurrences may overlap ("aa" occurs twice in "aaa"). A file that cannot be read answers
// an empty vector.
std::vector<std::size_t> countInRaw(const std::string& path, const std::vector<std::string>& needles);
std::size_t countInRaw(const std::string& path, const std::string& needle);

}  // namespace korvane::test
