#include "desktop/engine/OpenPanels.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace korvane::desktop {

namespace {

QString panelTitle(OpenPanelKind kind) {
    switch (kind) {
        case OpenPanelKind::Files: return QStringLiteral("Shred File");
        case OpenPanelKind::Folders: return QStringLiteral("Shred Folder");
        case OpenPanelKind::Links: return QStringLiteral("Shred Link");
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

}  // namespace

OpenPanels::OpenPanels(FileAccess& engine, QWidget* window, PathChooser chooser)
    : engine_(engine), window_(window), chooser_(std::move(chooser)) {}

std::unique_ptr<QFileDialog> OpenPanels::makePanel(OpenPanelKind kind, QWidget* window) {
    auto panel = std::make_unique<QFileDialog>(window, panelTitle(kind), QDir::homePath());
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::DontResolveSymlinks);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Shred"));
    if (kind == OpenPanelKind::Folders) {
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
        allowSeveralFolders(*panel);
    } else {
        panel->setFileMode(QFileDialog::ExistingFiles);
    }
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

void OpenPanels::openAlias() {
    ChosenPaths paths = choose(OpenPanelKind::Links);
    if (paths && !paths->empty()) engine_.shredDroppedFile(*paths);
}

}  // namespace korvane::desktop
