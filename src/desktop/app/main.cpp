// Korvane X: the desktop application's entry.

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "desktop/app/StartupEnvironment.h"
#include "freespace/SystemConsole.h"

int main(int argc, char* argv[]) {
    using namespace korvane::desktop;

    // Before Qt or any thread reads the environment.
    dropRelativeXdgBaseDirs();
    const std::vector<std::string_view> arguments(argv, argv + argc);
    if (!displayAvailable(korvane::processEnvironment(), arguments)) {
        korvane::writeConsoleLine(
            "Korvane X needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("Korvane X"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane X"));
    window.show();
    return QApplication::exec();
}
