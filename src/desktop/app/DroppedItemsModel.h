// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of items the user wants shredded (the controller's mDroppedItems) and the table's
// view of it: one row per path, showing the item's name and, in a second column, the folder it
// is in (two "notes.txt" from different folders must not look the same); the tool tip is the
// whole path. No two entries are equal; after every addition the list is sorted by whole path,
// case-insensitively in the user's language, so the items of one folder stand together.
// Main thread only.

#include <QAbstractTableModel>
#include <QCollator>
#include <QFileIconProvider>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/ReplacedCharacters.h"

namespace korvane::desktop {

class DroppedItemsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DroppedItemsModel(QObject* parent = nullptr);

    // Appends each path the list does not hold yet, in the order given, then sorts. A path that
    // names nothing is not added: those are returned.
    std::vector<std::string> addPaths(const std::vector<std::string>& paths);
    void clear();
    // Takes the rows out of the list.
    void removeRowsAt(std::vector<int> rows);
    std::string pathAt(int row) const;
    // The list, as the engine is to receive it.
    std::vector<std::string> items() const;
    // Takes these paths off the list, wherever they stand (the rest stays).
    void removePaths(const std::vector<std::string>& paths);
    // The listed paths holding U+FFFD, which a file manager may have put in place of bytes it
    // could not read; such rows show a warning.
    std::vector<UncertainName> uncertainNames() const;
    bool isEmpty() const { return entries_.empty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    enum class Kind { File, Folder, Volume };
    struct Entry {
        std::string path;  // the file system's bytes
        QString shown;     // for sorting and the tool tip
        QString name;      // the last component
        QString folder;    // the path without its last component
        Kind kind;
        bool uncertain = false;  // holds U+FFFD
        std::vector<std::string> otherSpellings;
    };
    static std::optional<Entry> entryOf(const std::string& path);

    std::vector<Entry> entries_;
    QCollator collator_;
    QFileIconProvider icons_;
};

}  // namespace korvane::desktop
