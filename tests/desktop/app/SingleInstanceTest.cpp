// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user: a second launch hands its paths to the first.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "AppFixture.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/LaunchPaths.h"
#include "desktop/app/SingleInstance.h"
#include "platform/UniqueFd.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::TempDir;
using korvane::test::writeFile;

// Gives instanceSocketPath an environment where only XDG_RUNTIME_DIR is set, so the process
// environment is left alone.
EnvironmentLookup runtimeDir(const std::string& value) {
    return [value](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_RUNTIME_DIR") return value;
        return std::nullopt;
    };
}

class Instances : public ::testing::Test {
protected:
    // Mode 0700 makes the temporary folder pass as a private runtime folder; the tests that change
    // it set it back.
    Instances() { ::chmod(dir_.path().c_str(), 0700); }
    // The path instanceSocketPath is expected to give for this folder, as the first test checks.
    std::string socket() { return dir_ / "korvane-x.socket"; }
    std::vector<std::string> console_;
    ConsoleSink sink() {
        return [this](const std::string& line) { console_.push_back(line); };
    }
    TempDir dir_;
};

// Each rejected case gives no socket path: an unset variable, a relative path, a folder others can
// enter (0755), and a symlink even to a folder that qualifies.
TEST_F(Instances, OnlyAPrivateRuntimeFolderOfTheUsersOwnIsUsed) {
    EXPECT_EQ(instanceSocketPath(runtimeDir(dir_.path())), std::optional<std::string>(socket()));
    EXPECT_EQ(instanceSocketPath([](const std::string&) { return std::nullopt; }), std::nullopt);
    EXPECT_EQ(instanceSocketPath(runtimeDir("relative/run")), std::nullopt);
    ::chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(instanceSocketPath(runtimeDir(dir_.path())), std::nullopt) << "others could reach in";
    ::chmod(dir_.path().c_str(), 0700);
    ASSERT_EQ(::symlink(dir_.path().c_str(), (dir_ / "link").c_str()), 0);
    EXPECT_EQ(instanceSocketPath(runtimeDir(dir_ / "link")), std::nullopt);
}

TEST_F(Instances, ASecondLaunchHandsItsPathsToTheFirstAndEnds) {
    SingleInstance first(sink());
    std::vector<std::vector<std::string>> received;
    QObject::connect(&first, &SingleInstance::pathsReceived,
                     [&](const std::vector<std::string>& paths) { received.push_back(paths); });
    ASSERT_EQ(first.start(socket(), {}), SingleInstance::Role::Primary);
    // lstat, so the check is of the socket itself; no group or other permission bits may be set.
    struct stat st {};
    ASSERT_EQ(::lstat(socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "the owner's only";

    const std::string work = dir_ / "work";
    ::mkdir(work.c_str(), 0700);
    writeFile(work + "/report.pdf", "x");
    // The second launch is the real executable, sharing the runtime folder so it finds the first's
    // socket, with HOME pointed inside the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir_.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir_ / "home"));
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(work));
    second.start(QStringLiteral(KORVANE_X_EXECUTABLE),
                 {QStringLiteral("report.pdf"), QStringLiteral("/etc/hostname")});
    // qWaitFor turns this thread's event loop, which lets the first instance accept and read the
    // message while the second waits for an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{work + "/report.pdf", "/etc/hostname"}))
        << "a relative path is made absolute by the launch that knows its folder";
}

// A socket file whose server is gone is replaced: start removes it, becomes Primary, and a fresh
// client can connect at the same name.
TEST_F(Instances, ASocketLeftByAnInstanceThatDiedIsReplaced) {
    {
        // Bound and closed without unlinking: what a killed instance leaves.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket().c_str());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    SingleInstance instance(sink());
    EXPECT_EQ(instance.start(socket(), {"/a"}), SingleInstance::Role::Primary);
    QLocalSocket later;
    later.connectToServer(QString::fromStdString(socket()));
    EXPECT_TRUE(later.waitForConnected(5000)) << "the new instance listens at the name";
}

TEST_F(Instances, AnInstanceTooBusyToAnswerKeepsItsSocketAndGetsThePathsWhenItIsFree) {
    SingleInstance first(sink());
    std::vector<std::vector<std::string>> received;
    QObject::connect(&first, &SingleInstance::pathsReceived,
                     [&](const std::vector<std::string>& paths) { received.push_back(paths); });
    ASSERT_EQ(first.start(socket(), {}), SingleInstance::Role::Primary);

    // This thread is the first instance's, and it does not turn its event loop meanwhile.
    SingleInstance later(sink(), 200);
    EXPECT_EQ(later.start(socket(), {"/srv/a"}), SingleInstance::Role::HandedOff);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"/srv/a"}}));
    QLocalSocket another;
    another.connectToServer(QString::fromStdString(socket()));
    EXPECT_TRUE(another.waitForConnected(5000)) << "the first still listens at the name";
}

TEST_F(Instances, SomethingElseAtTheSocketsNameIsLeftAloneAndTheLaunchRunsAlone) {
    // A regular file at the socket's name is neither removed nor overwritten, and the launch runs
    // Alone, as it does with no socket path at all.
    writeFile(socket(), "not a socket");
    SingleInstance instance(sink());
    EXPECT_EQ(instance.start(socket(), {}), SingleInstance::Role::Alone);
    EXPECT_EQ(korvane::test::readFile(socket()), "not a socket");
    EXPECT_EQ(instance.start(std::nullopt, {}), SingleInstance::Role::Alone);
}

// What a launch sends, and what the receiver keeps of it.
TEST(LaunchMessage, TheReceiverKeepsOnlyAbsolutePathsAndWaitsForTheWholeMessage) {
    // The message carries a relative path, an empty one, one with an embedded NUL and bytes that
    // are not UTF-8. Only the two absolute paths without a NUL are kept.
    const QByteArray message =
        encodeLaunchPaths({"/a b/c", "relative", "", std::string("/n\0ul", 5), "/\xE9t\xE9"});
    bool malformed = true;
    // Every proper prefix decodes to nothing, so a message read in pieces is never acted on before
    // it is whole.
    for (qsizetype cut = 0; cut < message.size(); ++cut)
        EXPECT_EQ(decodeLaunchPaths(message.left(cut), malformed), std::nullopt) << "cut at " << cut;
    const auto paths = decodeLaunchPaths(message, malformed);
    EXPECT_FALSE(malformed);
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(*paths, (std::vector<std::string>{"/a b/c", "/\xE9t\xE9"}));

    // Bytes that are not a launch message also give nothing but set malformed, which tells them
    // apart from a message not yet complete.
    EXPECT_EQ(decodeLaunchPaths(QByteArray("GET / HTTP/1.1\r\n\r\n"), malformed), std::nullopt);
    EXPECT_TRUE(malformed);
}

TEST(LaunchMessage, ArgumentsBecomeAbsolutePathsAsGiven) {
    // argv[0] is skipped. A relative argument is joined to the folder without being normalised, an
    // absolute one is kept as given, an empty one is dropped, and with no folder known a relative
    // argument is dropped too.
    char prog[] = "korvane-x", rel[] = "a/../b", abs[] = "/x/./y", empty[] = "";
    char* argv[] = {prog, rel, abs, empty};
    EXPECT_EQ(launchPaths(4, argv, "/home/u"), (std::vector<std::string>{"/home/u/a/../b", "/x/./y"}));
    EXPECT_EQ(launchPaths(4, argv, "/"), (std::vector<std::string>{"/a/../b", "/x/./y"}));
    EXPECT_EQ(launchPaths(4, argv, ""), (std::vector<std::string>{"/x/./y"}));
}

}  // namespace
}  // namespace korvane::desktop::test
