// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/DroppedItemsModel.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "platform/Paths.h"

namespace korvane::desktop {

DroppedItemsModel::DroppedItemsModel(QObject* parent) : QAbstractTableModel(parent) {
    // Case is ignored when the list is sorted, so "notes.txt" and "Notes.txt" sit side by side
    // rather than split into upper- and lower-case groups.
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

// Builds a row from what is on the disk now; it returns nothing when the stat finds no item, and
// addPaths reports that path as missing instead of listing it.
std::optional<DroppedItemsModel::Entry> DroppedItemsModel::entryOf(const std::string& path) {
    // The item itself, never what a link points to: the icon must show what will be shredded.
    const auto st = statNoFollow(path);
    if (!st) return std::nullopt;
    Kind kind = Kind::File;
    if (S_ISDIR(st->st_mode)) kind = isMountPoint(path) ? Kind::Volume : Kind::Folder;
    const std::string name = lastPathComponent(path);
    // The folder is the path with its last component cut off, then its trailing slashes trimmed.
    // For "/Users/a/notes.txt" with the component "notes.txt", the cut leaves "/Users/a/" and the
    // trim gives "/Users/a". For "/x" the cut leaves "/", which is kept because the trim stops at
    // one character.
    std::string folder = path.substr(0, path.size() - std::min(path.size(), name.size()));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Other spellings are looked up only for a name holding the replacement character; every other
    // entry carries an empty list.
    const bool uncertain = holdsReplacementCharacter(path);
    return Entry{path,
                 QString::fromStdString(path),
                 QString::fromStdString(name),
                 QString::fromStdString(folder),
                 kind,
                 uncertain,
                 uncertain ? otherSpellings(path) : std::vector<std::string>{}};
}

// A path already listed is skipped, and so is a repeat within the same call, because each new
// entry is pushed before the next path is checked. The model is reset rather than given row
// inserts because the sort below may move any row.
std::vector<std::string> DroppedItemsModel::addPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> missing;
    beginResetModel();
    for (const std::string& path : paths) {
        const bool listed =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
        if (listed) continue;
        if (auto entry = entryOf(path))
            entries_.push_back(std::move(*entry));
        else
            missing.push_back(path);
    }
    // The whole path is compared, not just the name, so items group by folder. Stable sorting with
    // a byte-order tie-break keeps the row order the same however the paths arrived.
    std::stable_sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
        const int order = collator_.compare(a.shown, b.shown);
        // Names equal but for case (or not UTF-8) still get one fixed order.
        return order != 0 ? order < 0 : a.path < b.path;
    });
    endResetModel();
    return missing;
}

// Rows are sorted and made unique, and rows out of range are ignored. For {3, 1, 3} this gives {1,
// 3}: row 3 is removed first, then row 1.
void DroppedItemsModel::removeRowsAt(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last, so the rows still to go keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || static_cast<std::size_t>(*it) >= entries_.size()) continue;
        beginRemoveRows({}, *it, *it);
        entries_.erase(entries_.begin() + *it);
        endRemoveRows();
    }
}

// An empty string means no such row; the controller then opens nothing.
std::string DroppedItemsModel::pathAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return {};
    return entries_[static_cast<std::size_t>(row)].path;
}

void DroppedItemsModel::clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
}

// Only exact path matches are removed, so a spelling differing in case or normalisation stays
// listed.
void DroppedItemsModel::removePaths(const std::vector<std::string>& paths) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (std::find(paths.begin(), paths.end(), entries_[i].path) != paths.end())
            rows.push_back(static_cast<int>(i));
    removeRowsAt(std::move(rows));
}

// Names are returned in row order, which is the order the question lists them in.
std::vector<UncertainName> DroppedItemsModel::uncertainNames() const {
    std::vector<UncertainName> names;
    for (const Entry& e : entries_)
        if (e.uncertain) names.push_back({e.path, e.otherSpellings});
    return names;
}

std::vector<std::string> DroppedItemsModel::items() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.path);
    return out;
}

int DroppedItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

// The table is flat: column 0 is the name, column 1 the folder.
int DroppedItemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant DroppedItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= entries_.size())
        return {};
    const Entry& e = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? e.name : e.folder;
        case Qt::ToolTipRole:
            // The tooltip always shows the full path, with a warning line added for a name that
            // may have been changed.
            if (e.uncertain) return e.shown + QLatin1Char('\n') + QString::fromUtf8(kUncertainNameToolTip);
            return e.shown;
        case Qt::ForegroundRole:
            if (index.column() == 1) return QPalette().color(QPalette::PlaceholderText);
            return {};
        case Qt::DecorationRole: {
            if (index.column() != 0) return {};
            // For an uncertain name, the warning icon takes the place of the kind's icon.
            if (e.uncertain) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            switch (e.kind) {
                case Kind::Folder:
                    return icons_.icon(QAbstractFileIconProvider::Folder);
                case Kind::Volume:
                    return icons_.icon(QAbstractFileIconProvider::Drive);
                case Kind::File:
                    return icons_.icon(QAbstractFileIconProvider::File);
            }
            return {};
        }
        default:
            return {};
    }
}

QVariant DroppedItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return tr("Items to shred");
    if (section == 1) return tr("Folder");
    return {};
}

}  // namespace korvane::desktop
