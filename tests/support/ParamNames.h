// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readable names for the rows of parameterised suites: CTest and GoogleTest show them instead of
// a row number or the bytes of the row.

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {

// The row's number, then any words given, as a test name may carry them (letters, digits, '_').
inline std::string rowName(std::size_t index, const std::string& words = {}) {
    std::string name = "r" + std::to_string(index);
    bool gap = true;
    for (const char c : words) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep) {
            if (gap) name += '_';
            name += c;
        }
        gap = !keep;
    }
    return name.substr(0, 80);
}

}  // namespace korvane::test
