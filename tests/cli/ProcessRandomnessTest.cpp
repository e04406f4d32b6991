// SPDX-License-Identifier: GPL-3.0-or-later
// Every korvane process draws its own random names and data: two runs never repeat each other.

#include <gtest/gtest.h>

#include <string>

#include "KorvaneProcess.h"
#include "support/TempDir.h"

namespace korvane::test {
namespace {

// The random name a run gave to `name`, from the "Rename" line of its log.
std::string randomNameGiven(const std::string& log, const std::string& name) {
    const std::string from = "/" + name + " to ";
    const auto at = log.find(from);
    if (at == std::string::npos) return {};
    const auto end = log.find_first_of("\r\n", at);
    const std::string target = log.substr(at + from.size(), end - at - from.size());
    return target.substr(target.rfind('/') + 1);
}

TEST(ProcessRandomness, TwoRunsGiveDifferentRandomNames) {
    KorvaneHome home;
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    ASSERT_TRUE(setSetting(home, "LogFilenames", "yes"));
    TempDir work;
    std::string names[2];
    for (std::string& given : names) {
        writeFile(work / "same.txt", std::string(100, '\0'));
        const Finished run = runKorvane(home, {"shred", "--yes", work / "same.txt"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        given = randomNameGiven(readFile(home.logFile()), "same.txt");
        ASSERT_FALSE(given.empty()) << readFile(home.logFile());
    }
    EXPECT_NE(names[0], names[1]) << "both processes drew the same sequence";
}

}  // namespace
}  // namespace korvane::test
