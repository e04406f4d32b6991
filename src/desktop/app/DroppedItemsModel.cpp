#include "desktop/app/DroppedItemsModel.h"

#include <algorithm>

#include "platform/Paths.h"

namespace korvane::desktop {

DroppedItemsModel::DroppedItemsModel(QObject* parent) : QAbstractTableModel(parent) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

DroppedItemsModel::Entry DroppedItemsModel::entryOf(const std::string& path) {
    // The item itself, never what a link points to: the icon must show what will be shredded.
    Kind kind = Kind::Missing;
    if (auto st = statNoFollow(path)) {
        if (!S_ISDIR(st->st_mode))
            kind = Kind::File;
        else
            kind = isMountPoint(path) ? Kind::Volume : Kind::Folder;
    }
    return Entry{path, QString::fromStdString(path), QString::fromStdString(lastPathComponent(path)), kind};
}

void DroppedItemsModel::addPaths(const std::vector<std::string>& paths) {
    beginResetModel();
    for (const std::string& path : paths) {
        const bool listed =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
        if (!listed) entries_.push_back(entryOf(path));
    }
    std::stable_sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
        const int order = collator_.compare(a.shown, b.shown);
        // Names equal but for case (or not UTF-8) still get one fixed order.
        return order != 0 ? order < 0 : a.path < b.path;
    });
    endResetModel();
}

void DroppedItemsModel::clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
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

int DroppedItemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant DroppedItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= entries_.size())
        return {};
    const Entry& e = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return e.name;
        case Qt::ToolTipRole:
            return e.shown;
        case Qt::DecorationRole: {
            switch (e.kind) {
                case Kind::Folder:
                    return icons_.icon(QAbstractFileIconProvider::Folder);
                case Kind::Volume:
                    return icons_.icon(QAbstractFileIconProvider::Drive);
                case Kind::File:
                case Kind::Missing:
                    return icons_.icon(QAbstractFileIconProvider::File);
            }
            return {};
        }
        default:
            return {};
    }
}

QVariant DroppedItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return tr("Items to shred");
    return {};
}

}  // namespace korvane::desktop
