// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself, started as a user would start it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "ProgramSession.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using test::sessionIn;

// With no display variable and no platform override, the program ends on its own: a normal exit, a
// nonzero code, one line on stderr and nothing on stdout.
TEST(KorvaneX, WithoutADisplaySaysSoInOneLineAndFails) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(KORVANE_X_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "no crash, no abort";
    EXPECT_NE(app.exitCode(), 0);
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(err, QStringLiteral(
                       "Korvane X needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"));
    EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
}

TEST(KorvaneX, HelpAndVersionPrintAndExitWithOrWithoutADisplay) {
    struct Row {
        const char* argument;
        const char* start;
    };
    for (const Row row : {Row{"--help", "Usage: korvane-x [FILE]..."},
                          Row{"-h", "Usage: korvane-x [FILE]..."}, Row{"--version", "korvane-x 0."}}) {
        // Each argument runs twice, once with no platform and once offscreen. The result must be
        // the same either way.
        for (const bool display : {false, true}) {
            SCOPED_TRACE(std::string(row.argument) + (display ? " with a display" : " without one"));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
            if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            QProcess app;
            app.setProcessEnvironment(env);
            app.start(QStringLiteral(KORVANE_X_EXECUTABLE), {QString::fromLatin1(row.argument)});
            ASSERT_TRUE(app.waitForFinished(20000)) << "it printed and ended, no window";
            EXPECT_EQ(app.exitCode(), 0);
            // startsWith, because the version text goes on past "0.".
            EXPECT_TRUE(app.readAllStandardOutput().startsWith(row.start));
            EXPECT_TRUE(app.readAllStandardError().isEmpty());
        }
    }
}

TEST(KorvaneX, ASecondLaunchHandsItsFilesToTheFirstAndTheSystemsTerminationEndsItInOrder) {
    korvane::test::TempDir dir;
    const QProcessEnvironment env = sessionIn(dir);
    const std::string opened = dir / "opened later.txt";
    korvane::test::writeFile(opened, "x");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(KORVANE_X_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The second instance starts only after the first's socket exists in the runtime folder, so it
    // finds a running instance to hand its file to.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(QString::fromStdString(dir / "runtime/korvane-x.socket")); }, 20000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KORVANE_X_EXECUTABLE), {QString::fromStdString(opened)});
    ASSERT_TRUE(second.waitForFinished(20000));
    // Exit code 0 from the second means it passed the path on and ended without opening a window.
    EXPECT_EQ(second.exitCode(), 0) << "handed over, no second window";

    // The first names each path opened on it on its console.
    QByteArray firstErr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // stderr is drained on each poll, so the output is built up until the path appears on
            // a line of its own.
            firstErr += first.readAllStandardError();
            return firstErr.contains(QByteArray::fromStdString(opened + "\n"));
        },
        20000))
        << firstErr.toStdString();

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    // SIGTERM must end the process normally with code 0, not by the signal.
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The socket file is removed on the way out.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "runtime/korvane-x.socket")))
        << "the socket goes with it";
    // Nothing was being shredded, so no log was open: the quit line and the close had nothing
    // to write to, and the settings were saved.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "state/Korvane X/Korvane X Log.txt")));
    // The saved settings file must hold a Window= entry.
    EXPECT_NE(korvane::test::readFile(dir / "config/Korvane/Korvane X.ini").find("Window="),
              std::string::npos);
}

// The desktop entry hands over the files it is given and claims no type of file: the
// shredder must never become the program that opens anything by default.
TEST(DesktopEntry, PassesFilesAndClaimsNoFileTypes) {
    // The source folder comes from the build: __FILE__ is relative under Ninja and ccache.
    const std::string source =
        std::string(KORVANE_SOURCE_DIR) + "/src/desktop/app/resources/korvane-x.desktop";
    std::ifstream in(source);
    ASSERT_TRUE(in) << source;
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        // Each line with '=' is split at its first '='. Lines without one, such as the [Desktop
        // Entry] header, are skipped, and a later duplicate key overwrites an earlier one.
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // %F hands the program a list of local files.
    EXPECT_EQ(keys["Exec"], "korvane-x %F");
    EXPECT_EQ(keys["Icon"], "korvane-x");
    EXPECT_EQ(keys["Type"], "Application");
    // The key must be absent altogether, not merely empty.
    EXPECT_EQ(keys.count("MimeType"), 0u);
}

}  // namespace
}  // namespace korvane::desktop
