// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of items: it takes drops of file names (text/uri-list, local files only) anywhere
// on it, as a copy, whatever row they land on; the drop itself is the controller's business.

#include <QTableView>
#include <string>
#include <vector>

namespace korvane::desktop {

class ItemListView final : public QTableView {
    Q_OBJECT

public:
    explicit ItemListView(QWidget* parent = nullptr);

signals:
    // The local paths of an accepted drop, in the drop's order.
    void pathsDropped(const std::vector<std::string>& paths);
    // Delete, Backspace or "Remove from List" on the selected rows.
    void removeRequested(const std::vector<int>& rows);
    // "Show in Folder" on a row.
    void showInFolderRequested(int row);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<int> selectedRows() const;
};

}  // namespace korvane::desktop
