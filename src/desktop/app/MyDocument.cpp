/*
 * Gives the document's display name, and centres a freshly loaded window on the free area of the
 * screen it is on, leaving it where it is when it has no screen.
 */
#include "desktop/app/MyDocument.h"

#include <QScreen>

namespace korvane::desktop {

std::string MyDocument::displayName() const {
    (void)preferences_.objectForKey("ConfirmFolders");
    return "Korvane";
}

void MyDocument::windowControllerDidLoadNib(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace korvane::desktop
