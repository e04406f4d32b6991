// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/engine/OpenPanels.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <algorithm>

namespace korvane::desktop {

namespace {

QString panelTitle(OpenPanelKind kind) {
    switch (kind) {
        case OpenPanelKind::Files:
            return QStringLiteral("Shred File");
        case OpenPanelKind::Folders:
            return QStringLiteral("Shred Folder");
        case OpenPanelKind::Links:
            return QStringLiteral("Shred Link");
        case OpenPanelKind::ListItems:
            return QStringLiteral("Add Items");
    }
    return {};
}

// Qt's folder mode chooses one folder; its views take several once they allow it, and the
// dialog then reports every folder selected.
void allowSeveralFolders(QFileDialog& panel) {
    for (auto* view : panel.findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : panel.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Qt relabels the confirm button ("Open") as the selection or the typed name changes; these
// handlers are connected after Qt's own, so they run last and put the panel's own label back.
// The panel must be a non-native one, whose views exist.
void keepAcceptLabel(QFileDialog& panel, const QString& label) {
    const auto keepLabel = [&panel, label] { panel.setLabelText(QFileDialog::Accept, label); };
    if (auto* list = panel.findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &panel, keepLabel);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, &panel, keepLabel);
    }
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, &panel, keepLabel);
}

// Qt's panel takes a chosen item's kind from what a link points to: a link to a folder is
// offered as a folder to open (the confirm button turns into "Open"), and a link that points
// nowhere cannot be chosen at all. The link panel takes every link as it is, and its confirm
// button says what it does whatever is selected.
class LinkPanel final : public QFileDialog {
public:
    LinkPanel(QWidget* window, const QString& title, const QString& folder)
        : QFileDialog(window, title, folder) {
        setOption(QFileDialog::DontUseNativeDialog);  // the views below exist from here on
        keepAcceptLabel(*this, QStringLiteral("Shred"));
    }

    void accept() override {
        const QStringList files = selectedFiles();
        const bool asTheyAre =
            !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& f) {
                const QFileInfo info(f);
                return info.isSymbolicLink() || (info.exists() && !info.isDir());
            });
        if (asTheyAre)
            QDialog::accept();
        else
            QFileDialog::accept();  // a real folder is opened, a missing name refused
    }
};

// Qt's panels choose files or folders, never both. This one takes what is selected, files and
// folders alike, when its button is pressed; a double click still opens a folder.
class ItemsPanel final : public QFileDialog {
public:
    ItemsPanel(QWidget* window, const QString& title, const QString& folder)
        : QFileDialog(window, title, folder) {
        setOption(QFileDialog::DontUseNativeDialog);    // the views below exist from here on
        keepAcceptLabel(*this, QStringLiteral("Add"));  // Qt would say "Open" on a folder
    }

    void accept() override {
        const QStringList files = selectedFiles();
        const bool allThere =
            !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& f) {
                return QFileInfo(f).exists() || QFileInfo(f).isSymbolicLink();
            });
        if (allThere)
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

}  // namespace

OpenPanels::OpenPanels(ShreddingEngine& engine, QWidget* window, PathChooser chooser)
    : engine_(engine), window_(window), chooser_(std::move(chooser)) {}

std::unique_ptr<QFileDialog> OpenPanels::makePanel(OpenPanelKind kind, QWidget* window) {
    std::unique_ptr<QFileDialog> panel;
    if (kind == OpenPanelKind::Links)
        panel = std::make_unique<LinkPanel>(window, panelTitle(kind), QDir::homePath());
    else if (kind == OpenPanelKind::ListItems)
        panel = std::make_unique<ItemsPanel>(window, panelTitle(kind), QDir::homePath());
    else
        panel = std::make_unique<QFileDialog>(window, panelTitle(kind), QDir::homePath());
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::DontResolveSymlinks);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept,
                        kind == OpenPanelKind::ListItems ? QStringLiteral("Add") : QStringLiteral("Shred"));
    if (kind == OpenPanelKind::Folders) {
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
        allowSeveralFolders(*panel);
    } else {
        panel->setFileMode(QFileDialog::ExistingFiles);
    }
    // Links that point nowhere are listed only among the "system" entries.
    if (kind == OpenPanelKind::Links) panel->setFilter(panel->filter() | QDir::System);
    panel->setWindowModality(Qt::ApplicationModal);
    return panel;
}

std::vector<std::string> OpenPanels::chosenPaths(const QFileDialog& panel) {
    std::vector<std::string> paths;
    const QStringList files = panel.selectedFiles();
    paths.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files) paths.push_back(QFile::encodeName(file).toStdString());
    return paths;
}

ChosenPaths OpenPanels::choose(OpenPanelKind kind) {
    if (chooser_) return chooser_(kind);
    const std::unique_ptr<QFileDialog> panel = makePanel(kind, window_);
    if (panel->exec() != QDialog::Accepted) return std::nullopt;
    return chosenPaths(*panel);
}

void OpenPanels::openDoc() {
    ChosenPaths paths = choose(OpenPanelKind::Files);
    if (paths && !paths->empty()) engine_.HandleThread(std::move(*paths));
}

void OpenPanels::openFolder() {
    ChosenPaths paths = choose(OpenPanelKind::Folders);
    if (paths && !paths->empty()) engine_.HandleThread(std::move(*paths));
}

ChosenPaths OpenPanels::chooseListItems() { return choose(OpenPanelKind::ListItems); }

void OpenPanels::openAlias() {
    ChosenPaths paths = choose(OpenPanelKind::Links);
    if (paths && !paths->empty()) engine_.shredDroppedFile(*paths);
}

}  // namespace korvane::desktop
