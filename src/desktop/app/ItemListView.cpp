// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/ItemListView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "desktop/app/ItemPathsFromMime.h"

namespace korvane::desktop {
namespace {

// True only when there is MIME data that yields at least one local path, so a drag that carries
// only web addresses or remote URLs is refused and shows no drop.
bool carriesLocalFiles(const QMimeData* mime) { return mime && !localPathsOf(*mime).empty(); }

}  // namespace

ItemListView::ItemListView(QWidget* parent) : QTableView(parent) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);  // a drop is never placed at a row: the list sorts itself
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    // Eliding in the middle keeps both the start and the end of a long name or folder visible.
    setTextElideMode(Qt::ElideMiddle);
    verticalHeader()->hide();
    // Rows follow the user's font: a font 16 pixels high gives rows 26 pixels high.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultSectionSize(240);  // the name; the folder takes the rest
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    setIconSize(QSize(20, 20));
}

// The drag is accepted anywhere on the table, with no test of the row under the pointer, as long
// as it carries local files.
void ItemListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    // Copy, never move, so the source of the drag has no cause to remove its own files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Re-checked on every move so that a refused drag stays refused; without this override the base
// view would judge each row on its own.
void ItemListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!carriesLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The paths are read again from the drop's own data; a drop with none is ignored and nothing is
// emitted.
void ItemListView::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths =
        event->mimeData() ? localPathsOf(*event->mimeData()) : std::vector<std::string>{};
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The view adds nothing to the list itself: whoever receives the signal decides what becomes
    // of the paths.
    emit pathsDropped(paths);
}

// One entry per selected row, in the order the selection model gives them, which need not be
// sorted; empty when there is no selection model.
std::vector<int> ItemListView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

void ItemListView::keyPressEvent(QKeyEvent* event) {
    // The key is taken even when nothing is selected, so it never reaches the base view's own key
    // handling.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (const auto rows = selectedRows(); !rows.empty()) emit removeRequested(rows);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ItemListView::contextMenuEvent(QContextMenuEvent* event) {
    // Its position is the viewport's, as for every event of a scroll area's viewport.
    const QModelIndex at = indexAt(event->pos());
    // A right click below the last row shows no menu.
    if (!at.isValid()) return;
    // The row under the pointer joins the selection the menu acts on, as in a file manager.
    if (!selectionModel()->isRowSelected(at.row(), {}))
        selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("Remove from List"));
    QAction* show = menu.addAction(tr("Show in Folder"));
    // The row is captured by value: "Show in Folder" acts only on the clicked row, while "Remove"
    // reads the whole selection when it is triggered.
    const int row = at.row();
    connect(remove, &QAction::triggered, this, [this] { emit removeRequested(selectedRows()); });
    connect(show, &QAction::triggered, this, [this, row] { emit showInFolderRequested(row); });
    // exec blocks until the menu closes; the menu and its actions live on the stack and go with
    // it.
    menu.exec(event->globalPos());
}

void ItemListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The base view paints first; the hint is drawn only when there is no model or no row.
    if (model() && model()->rowCount() > 0) return;
    // An empty list says what it is for.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Drop files, folders and volumes here"));
}

}  // namespace korvane::desktop
