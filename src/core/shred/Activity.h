// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the progress area says a run is doing, and what a run that ended left undone. The words
// are the front end's; the engine says which state and about what.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shred/RunReport.h"

namespace korvane {

// Something a run could not reach, said when it ends.
struct LeftUndone {
    enum class Kind {
        ReserveNotOverwritten,  // a fill as an ordinary user: the administrator's reserve
        NamesMayRemain,         // journals that may still hold shredded names
        Kept,                   // what a file system keeps out of the run's reach (where)
        Unreached,              // a fill as root: free space the file system kept back all the same
    };
    Kind kind = Kind::NamesMayRemain;
    std::vector<std::string> volumes;  // the volumes' display titles
    std::int64_t bytes = 0;            // ReserveNotOverwritten, Unreached: the bytes not overwritten
    KeptIn where = KeptIn::FreeSpace;  // Kept
};

struct Activity {
    enum class Kind {
        None,                // nothing to say (between steps; a run that ended with nothing left)
        CheckingItem,        // an item is checked against the protected folders
        ShreddingNames,      // an item's names are shredded
        Overwriting,         // subject: the name of the file being overwritten
        FillingFreeSpace,    // subject: the volume's title
        OverwritingJournal,  // subject: the volume's title
        OverwritingLog,      // subject: the volume's title (xfs's log)
        Ended,               // a run ended: what it left undone, if anything
    };
    Activity() = default;
    explicit Activity(Kind k, std::string about = {}, std::vector<LeftUndone> undone = {})
        : kind(k), subject(std::move(about)), left(std::move(undone)) {}

    Kind kind = Kind::None;
    std::string subject;
    std::vector<LeftUndone> left;  // Ended

    bool operator==(const Activity&) const = default;
};

inline bool operator==(const LeftUndone& a, const LeftUndone& b) {
    return a.kind == b.kind && a.volumes == b.volumes && a.bytes == b.bytes && a.where == b.where;
}

}  // namespace korvane
