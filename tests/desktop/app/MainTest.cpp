// The program itself, started as a user would start it.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace korvane::desktop {
namespace {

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

}  // namespace
}  // namespace korvane::desktop
