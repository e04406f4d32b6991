// SPDX-License-Identifier: GPL-3.0-or-later
// The window program at start-up gives back the space that a killed fill left on a volume.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "ProgramSession.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::desktop {
namespace {

// Root is needed to make the 24 MiB test volume. A 2 MiB file, 2 << 20 = 2,097,152 bytes, in the
// fill folder is what a killed fill leaves behind. Removing it reports 2.1 MB in decimal
// megabytes.
TEST(KorvaneXStartUp, GivesBackTheSpaceOfAFillThatWasKilled) {
    KORVANE_REQUIRE_ROOT();
    korvane::test::TempDir dir;
    korvane::test::TestVolume volume(dir.path(), {.bytes = 24 << 20});
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string folder = volume.path() + "/Korvane X FreeSpace";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    korvane::test::makeFileOfSize(folder + "/FreeSpace.0", 2 << 20, 0);

    // This gives the child process its own home, settings, state and runtime folders, runs it
    // offscreen, and keeps it off the session bus.
    const QProcessEnvironment env = test::sessionIn(dir);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(KORVANE_X_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QByteArray line =
        "Removed the free-space fill files an interrupted run left on volume: 2.1 MB given back\n";
    QByteArray err;
    const bool said = QTest::qWaitFor(
        [&] {
            // readAllStandardError drains what has arrived so far, so output is collected across
            // polls until the line appears.
            err += app.readAllStandardError();
            return err.contains(line);
        },
        30000);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    app.waitForFinished(20000);
    EXPECT_TRUE(said) << err.toStdString();
    struct stat st {};
    // The fill folder must be gone entirely, so lstat must fail.
    EXPECT_NE(::lstat(folder.c_str(), &st), 0) << "the fill folder is gone";
}

}  // namespace
}  // namespace korvane::desktop
