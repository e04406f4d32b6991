// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/ItemMeasure.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/PathAt.h"
#include "platform/TreeWalk.h"
#include "shred/ForkWriter.h"
#include "shred/NameShredder.h"

namespace korvane {
namespace {

// A file as the fork writer will see it: only a regular file with a single name is overwritten.
void count(int parentFd, const std::string& name, const ItemId& id, EntryMeasure& m) {
    // Every non-folder counts as a file, links and FIFOs too. Only a regular file with one name
    // and a positive fork size adds to dataFiles and bytes.
    ++m.files;
    if (!S_ISREG(id.mode)) return;
    struct stat st {};
    // A file with a second name is left alone by the fork writer, so it is counted without bytes.
    // So is one that vanished between the look and this stat.
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_nlink != 1) return;
    const std::int64_t bytes = ForkWriter::forksSizeAt(parentFd, name);
    // An empty file counts as a file but not as a data file.
    if (bytes <= 0) return;
    ++m.dataFiles;
    m.bytes += bytes;
}

class Measurer final : public TreeVisitor {
public:
    explicit Measurer(EntryMeasure& m) : m_(m) {}

    Visit visit(int parentFd, const ItemId& parent, const std::string& name, const std::string&) override {
        auto item = itemAt(parentFd, name);
        // An entry that vanished between the listing and the visit is skipped, not an error.
        if (!item) return Visit::done();  // gone meanwhile
        if (!item.value().isFolder()) {
            count(parentFd, name, item.value(), m_);
            return Visit::done();
        }
        return descendOnSameMount(parentFd, parent, name, item.value());
    }
    Visit::Kind leave(int, const ItemId&, const std::string&, const std::string&, bool) override {
        return Visit::Kind::Done;
    }
    // A folder that cannot be read is dropped silently, so the figures only shrink.
    void lostFolder(const std::string&, const Error&) override {}

private:
    EntryMeasure& m_;
};

}  // namespace

EntryMeasure measureItem(const std::string& path, bool sandboxed) {
    EntryMeasure m;
    auto where = openParent(path);
    if (!where) return m;
    const int parentFd = where.value().parent.get();
    const std::string& name = where.value().name;
    auto item = itemAt(parentFd, name);
    if (!item) return m;
    const bool folder = item.value().isFolder();
    // Set before any check below, so a refused mount point or unreadable folder still returns its
    // overwrite count.
    m.overwrites = overwritesPerFile(folder, sandboxed);
    if (!folder) {
        count(parentFd, name, item.value(), m);
        return m;
    }
    auto parent = itemOf(parentFd);
    if (!parent || !onSameMount(item.value(), parent.value())) return m;  // a mount point is refused
    auto opened = openFolderAt(parentFd, name);
    if (!opened) return m;
    auto id = itemOf(opened.value().get());
    // An error from itemOf is passed on as the names' error, so the one check below covers both.
    auto names = id ? namesIn(opened.value().get()) : Result<std::vector<std::string>>(id.error());
    if (!names) return m;
    Measurer measurer(m);
    walkTree(std::move(opened.value()), id.value(), {}, std::move(names.value()), measurer);
    return m;
}

}  // namespace korvane
