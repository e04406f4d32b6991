#pragma once
// The document frame of the application. Korvane X opens no documents: items to shred are
// paths in the main window's list, and the desktop entry claims no file types. What remains
// is the little the frame promises: the name a document window carries, the description it
// is built from, and that such a window opens centred.

#include <QWidget>
#include <string>

#include "settings/Preferences.h"

namespace korvane::desktop {

class MyDocument {
public:
    explicit MyDocument(const Preferences& preferences) : preferences_(preferences) {}

    // "Korvane". Reads "ConfirmFolders" first, which makes sure the shared settings exist.
    std::string displayName() const;
    static std::string windowNibName() { return "MyDocument"; }
    // Called once the document's window is built: centres it over the screen it is on.
    static void windowControllerDidLoadNib(QWidget& window);

private:
    const Preferences& preferences_;
};

}  // namespace korvane::desktop
