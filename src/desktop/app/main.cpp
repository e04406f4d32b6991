// SPDX-License-Identifier: GPL-3.0-or-later
// Korvane X: the desktop application's entry.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "desktop/app/AppConfig.h"
#include "desktop/app/Application.h"
#include "desktop/app/LaunchPaths.h"
#include "desktop/app/SingleInstance.h"
#include "desktop/app/StartupEnvironment.h"
#include "platform/SystemConsole.h"
#include "settings-store/SettingsLocation.h"
#include "volumes/LoweredReserve.h"

int main(int argc, char* argv[]) {
    using namespace korvane::desktop;

    // Before Qt or any thread reads the environment.
    dropRelativeXdgBaseDirs();
    const std::vector<std::string_view> arguments(argv, argv + argc);
    // Answered with or without a display. Only as the one argument: a file manager hands
    // absolute paths, so "--help" or "--version" is never an item.
    if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
        std::fputs(kUsageText, stdout);
        return EXIT_SUCCESS;
    }
    if (arguments.size() == 2 && arguments[1] == "--version") {
        std::printf("korvane-x %s\n", applicationVersion());
        return EXIT_SUCCESS;
    }
    if (!displayAvailable(korvane::processEnvironment(), arguments)) {
        korvane::writeConsoleLine(
            "Korvane X needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return EXIT_FAILURE;
    }

    QApplication qtApp(argc, argv);  // takes its own options out of argv
    QApplication::setOrganizationName(QString::fromUtf8(kSettingsOrganization));
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("korvane-x"));
    // Closing the main window is a quit request the controller may refuse; other windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<std::string> opened = launchPaths(argc, argv, currentFolder());
    SingleInstance instance;
    if (instance.start(instanceSocketPath(korvane::processEnvironment()), opened) ==
        SingleInstance::Role::HandedOff)
        return EXIT_SUCCESS;

    Application app(ApplicationOptions::fromEnvironment());
    QObject::connect(&instance, &SingleInstance::pathsReceived, &app, &Application::openFiles);
    app.openFiles(opened);
    app.finishLaunching();
    const int status = app.exec();
    // A fill still under way ends with the process: the reserve it lowered is put back first.
    korvane::restoreLoweredReserves();
    return status;
}
