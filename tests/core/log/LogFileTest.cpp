// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "LogTestSupport.h"
#include "log/LogFile.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::isRegularFile;
using test::modeOf;
using test::readFile;
using test::writeFile;

// Multibyte UTF-8 and a text ending in a line feed, so reading back proves that no byte was
// changed or rejected.
const std::string kText =
    "2024-03-05 14:07:09 +0100 Log opened\r\n"
    "2024-03-05 14:07:09 +0100 File shredded successfully: /home/u/Gr\xC3\xB6\xC3\x9F"
    "e \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB \xF0\x9F\x97\x91\r\n"
    "2024-03-05 14:07:09 +0100 ends in a line feed\n\r\n"
    "2024-03-05 14:07:09 +0100 Log closed\r\n";

// Lists the names directly inside a folder, to prove that no temporary file is left beside the
// log.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Names a row like Anonymous_umask022. The umask is printed as three octal digits, which fits the
// eight-byte buffer with its terminator.
std::string writeCaseName(const ::testing::TestParamInfo<std::tuple<TempFileKind, mode_t>>& row) {
    const bool anonymous = std::get<0>(row.param) == TempFileKind::Anonymous;
    char mask[8];
    std::snprintf(mask, sizeof mask, "%03o", std::get<1>(row.param));
    return std::string(anonymous ? "Anonymous" : "Named") + "_umask" + mask;
}

class LogFileWrite : public ::testing::TestWithParam<std::tuple<TempFileKind, mode_t>> {
protected:
    TempFileKind kind() const { return std::get<0>(GetParam()); }

    test::TempDir dir;
    std::string folder = dir / "state/Korvane X";
    std::string path = folder + "/Korvane X Log.txt";
    test::ZeroingShredder shredder;
};

// Whatever the umask, the folders made are 0700 and the file 0600, and the text reads back byte
// for byte with no temporary file left beside it.
TEST_P(LogFileWrite, MakesFoldersOwnerOnlyAndReadsBackByteForByte) {
    // The umask holds only for this test. With 0277, a folder made with mode 0777 would get 0500,
    // so seeing 0700 and 0600 shows the modes do not follow the umask.
    test::ScopedUmask mask(std::get<1>(GetParam()));
    ASSERT_TRUE(writeLogFile(path, kText, shredder.shredder(), kind()).ok());

    EXPECT_EQ(readFile(path), kText);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(dir / "state"), 0700u);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Korvane X Log.txt"});
    // Reports Read with the same text, since the file is regular and holds valid UTF-8.
    const LogFileText read = readLogFile(path);
    EXPECT_EQ(read.state, LogFileText::State::Read);
    EXPECT_EQ(read.text, kText);
    // No earlier log was at the path, so nothing is shredded.
    EXPECT_TRUE(shredder.calls().empty());
}

// A log that took the name meanwhile (another process closing its log) is destroyed as a
// previous log, never renamed over: its data is overwritten in place before its name goes.
TEST_P(LogFileWrite, FileThatTookTheNameIsOverwrittenBeforeItGoes) {
    ASSERT_TRUE(makeFolders(folder).ok());
    writeFile(path, "someone else's log\r\n");
    // Kept open to check, after the write, that the old inode was zeroed and lost its only name.
    const UniqueFd old(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(old);

    ASSERT_TRUE(writeLogFile(path, kText, shredder.shredder(), kind()).ok());

    EXPECT_EQ(readFile(path), kText);
    ASSERT_EQ(shredder.calls().size(), 1u);
    // The shred was asked for while the old file still had its name.
    EXPECT_TRUE(shredder.calls()[0].regularFileThere);
    char bytes[20];
    ASSERT_EQ(::pread(old.get(), bytes, sizeof bytes, 0), 20);
    EXPECT_EQ(std::string(bytes, 20), std::string(20, '\0'));
    struct stat st {};
    ASSERT_EQ(::fstat(old.get(), &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
}

TEST_P(LogFileWrite, FolderInTheWayIsLeftAloneAndNothingIsLeftBehind) {
    // Makes a folder, with a file inside, at the log's own path.
    ASSERT_TRUE(makeFolders(path).ok());
    writeFile(path + "/inside", "kept");

    const Status written = writeLogFile(path, kText, shredder.shredder(), kind());

    EXPECT_FALSE(written.ok());
    EXPECT_EQ(readFile(path + "/inside"), "kept");
    // Only the folder's name remains: the failed write left no temporary file behind.
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Korvane X Log.txt"});
    EXPECT_TRUE(shredder.calls().empty());
}

// Each write test runs for both temporary file kinds and the umasks 022, 0 and 0277, six rows in
// all.
INSTANTIATE_TEST_SUITE_P(Kinds, LogFileWrite,
                         ::testing::Combine(::testing::Values(TempFileKind::Anonymous, TempFileKind::Named),
                                            ::testing::Values(mode_t{022}, mode_t{0}, mode_t{0277})),
                         writeCaseName);

// What may sit at the log's name besides an old log of ours: none of it is followed, opened
// for writing or shredded; the name alone is removed and the new log takes it.
enum class InTheWay { SymlinkToFile, SymlinkToFolder, DanglingSymlink, HardLinkedFile, Fifo };

// Indexes by the enum's value, so these names must stay in the enum's order.
std::string inTheWayName(const ::testing::TestParamInfo<InTheWay>& row) {
    constexpr const char* kNames[] = {"SymlinkToFile", "SymlinkToFolder", "DanglingSymlink", "HardLinkedFile",
                                      "Fifo"};
    return kNames[static_cast<int>(row.param)];
}

class LogFileInTheWay : public ::testing::TestWithParam<InTheWay> {
protected:
    test::TempDir dir;
    std::string path = dir / "Korvane X Log.txt";
    std::string outside = dir / "outside.txt";
    test::ZeroingShredder shredder;
};

TEST_P(LogFileInTheWay, IsNotFollowedNorShredded) {
    writeFile(outside, "precious");
    switch (GetParam()) {
        case InTheWay::SymlinkToFile:
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
            break;
        case InTheWay::SymlinkToFolder:
            ASSERT_EQ(::symlink(dir.path().c_str(), path.c_str()), 0);
            break;
        case InTheWay::DanglingSymlink:
            ASSERT_EQ(::symlink((dir / "nowhere").c_str(), path.c_str()), 0);
            break;
        case InTheWay::HardLinkedFile:
            ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0);
            break;
        case InTheWay::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
    }
    // A hard link to a regular file reads as Read, since it is one. Every symlink, whatever its
    // target, and the FIFO read as Unreadable.
    EXPECT_EQ(readLogFile(path).state, GetParam() == InTheWay::HardLinkedFile
                                           ? LogFileText::State::Read
                                           : LogFileText::State::Unreadable);

    // For the hard link, the file has a second name, so its name is unlinked without overwriting,
    // and outside.txt keeps its bytes.
    ASSERT_TRUE(destroyLogFile(path, shredder.shredder()).ok());
    EXPECT_FALSE(test::exists(path));
    // Called without a kind, so this exercises the default.
    ASSERT_TRUE(writeLogFile(path, kText, shredder.shredder()).ok());

    EXPECT_TRUE(shredder.calls().empty());
    EXPECT_EQ(readFile(outside), "precious");
    // The dangling link's target was not created by following the link.
    EXPECT_FALSE(test::exists(dir / "nowhere"));
    EXPECT_TRUE(isRegularFile(path));
    EXPECT_EQ(readFile(path), kText);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogFileInTheWay,
                         ::testing::Values(InTheWay::SymlinkToFile, InTheWay::SymlinkToFolder,
                                           InTheWay::DanglingSymlink, InTheWay::HardLinkedFile,
                                           InTheWay::Fifo),
                         inTheWayName);

TEST(LogFileDestroy, OverwritesAnOnlyNameThenRemovesIt) {
    test::TempDir dir;
    test::ZeroingShredder shredder;
    const std::string path = dir / "log.txt";
    EXPECT_TRUE(destroyLogFile(path, shredder.shredder()).ok());  // nothing there
    EXPECT_TRUE(shredder.calls().empty());

    writeFile(path, "old lines");
    const UniqueFd old(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(destroyLogFile(path, shredder.shredder()).ok());

    ASSERT_EQ(shredder.calls().size(), 1u);
    EXPECT_TRUE(shredder.calls()[0].regularFileThere);  // shredded while it still had its name
    EXPECT_FALSE(test::exists(path));
    char bytes[9];
    // Nine bytes, the length of the old text, now read as zeros through the kept descriptor.
    ASSERT_EQ(::pread(old.get(), bytes, sizeof bytes, 0), 9);
    EXPECT_EQ(std::string(bytes, 9), std::string(9, '\0'));
}

// make prepares what sits at the path; state is what readLogFile must report for it.
struct ReadCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    LogFileText::State state;
};

class LogFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LogFileRead, SaysWhatIsThere) {
    test::TempDir dir;
    const std::string path = dir / "Korvane X Log.txt";
    GetParam().make(path);
    EXPECT_EQ(readLogFile(path).state, GetParam().state);
}

// An empty regular file is Read, not Missing. Latin-1 bytes, a folder and a FIFO are Unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileRead,
    ::testing::Values(ReadCase{"Nothing", [](const std::string&) {}, LogFileText::State::Missing},
                      ReadCase{"EmptyFile", [](const std::string& p) { writeFile(p, ""); },
                               LogFileText::State::Read},
                      ReadCase{"Latin1", [](const std::string& p) { writeFile(p, "caf\xE9\r\n"); },
                               LogFileText::State::Unreadable},
                      ReadCase{"Folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); },
                               LogFileText::State::Unreadable},
                      // A FIFO must neither block the main thread nor be opened at all.
                      ReadCase{"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
                               LogFileText::State::Unreadable}),
    [](const auto& row) { return std::string(row.param.name); });

// A missing parent folder and a parent that is a regular file both count as Missing, not
// Unreadable.
TEST(LogFileRead, PathThroughAMissingFolderOrAFileIsMissing) {
    test::TempDir dir;
    writeFile(dir / "file", "x");
    EXPECT_EQ(readLogFile(dir / "no folder/Korvane X Log.txt").state, LogFileText::State::Missing);
    EXPECT_EQ(readLogFile(dir / "file/Korvane X Log.txt").state, LogFileText::State::Missing);
}

}  // namespace
}  // namespace korvane
