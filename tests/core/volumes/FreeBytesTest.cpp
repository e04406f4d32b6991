// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "volumes/FreeBytes.h"

namespace korvane {
namespace {

TEST(ByteCountText, DecimalUnitsWithOneDecimal) {
    // 999'960'000 bytes is 0.99996 GB, which rounds to 1.0 GB at one decimal; 3'355'443 rounds up
    // to 3.4 MB.
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0 bytes"},        {1, "1 byte"},           {999, "999 bytes"},    {1000, "1.0 kB"},
        {6'100'000, "6.1 MB"}, {999'960'000, "1.0 GB"}, {3'355'443, "3.4 MB"},
    };
    for (const auto& [bytes, text] : rows) EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

}  // namespace
}  // namespace korvane
