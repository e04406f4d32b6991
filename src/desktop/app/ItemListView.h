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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane::desktop
