// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three open panels that shred what the user picks, without the main window's list: files,
// folders, and files taken as they are, links included. No panel ever resolves a symbolic
// link: a chosen link is itself shredded, never what it points to (the engine does not follow
// it either). The file and folder panels hand the run to a worker of the engine; the link panel
// runs it on the calling (main) thread, which it occupies until the run ends, so its alerts
// appear at once while its display changes wait for the run to finish.
//
// Wiring (the composition root, on the main thread):
//     OpenPanels panels(engine, mainWindow);
//     "Shred File..."   (kShredFileTitle)   ->  panels.openDoc();
//     "Shred Folder..." (kShredFolderTitle) ->  panels.openFolder();
//     "Shred Link..."   (kShredLinkTitle)   ->  panels.openAlias();
//
// Tests answer the panel through a chooser instead of showing it.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/ShreddingEngine.h"

class QFileDialog;

namespace korvane::desktop {

// Titles for the commands (menu items, buttons) that open the panels.
inline constexpr const char* kShredFileTitle = "Shred File...";
inline constexpr const char* kShredFolderTitle = "Shred Folder...";
inline constexpr const char* kShredLinkTitle = "Shred Link...";
// The one panel that destroys nothing: it only adds files and folders to the main list.
inline constexpr const char* kAddItemsTitle = "Add Items...";

enum class OpenPanelKind { Files, Folders, Links, ListItems };

// The chosen paths in the panel's order, or nothing when the panel was not confirmed.
using ChosenPaths = std::optional<std::vector<std::string>>;
using PathChooser = std::function<ChosenPaths(OpenPanelKind)>;

class OpenPanels {
public:
    // `window`: what the panels are modal to and centred on (may be null, or go away first).
    // `chooser`: answers the panels instead of showing them; empty shows the real panels.
    explicit OpenPanels(ShreddingEngine& engine, QWidget* window = nullptr, PathChooser chooser = {});

    // Each shows its panel modally and, unless it is cancelled, starts one run with the chosen
    // items. Main thread.
    void openDoc();     // files; the run on an engine worker
    void openFolder();  // folders; the run on an engine worker
    void openAlias();   // files and links as they are; the run here, before this returns
    // Files and folders to put on the list; nothing is shredded. Nothing when cancelled.
    ChosenPaths chooseListItems();

    // The real panel of a kind, configured and not yet shown: several items, the user's home
    // folder, no filter by type, "Shred" on the confirm button, links never resolved, and Qt's
    // own dialog, so it behaves alike on every desktop.
    static std::unique_ptr<QFileDialog> makePanel(OpenPanelKind kind, QWidget* window);
    // The chosen paths of a confirmed panel, as the engine names files.
    static std::vector<std::string> chosenPaths(const QFileDialog& panel);

private:
    ChosenPaths choose(OpenPanelKind kind);

    ShreddingEngine& engine_;
    QPointer<QWidget> window_;
    PathChooser chooser_;
};

}  // namespace korvane::desktop
