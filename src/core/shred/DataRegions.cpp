// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/DataRegions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane {

bool DataRegions::next(ByteRange& region) {
    if (at_ >= length_) return false;
    std::int64_t from = at_;
    std::int64_t to = length_;
    if (!whole_) {
        const off_t data = ::lseek(fd_, static_cast<off_t>(at_), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {  // nothing but a hole from here on
                at_ = length_;
                return false;
            }
            // A file system that cannot tell holes (or fails to) is taken to hold data throughout:
            // writing a hole costs a block, missing data would leave it behind.
            whole_ = true;
        } else {
            from = std::min<std::int64_t>(data, length_);
            const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
            to = hole < 0 ? length_ : std::min<std::int64_t>(hole, length_);
        }
    }
    at_ = to;
    if (from >= to) return false;
    region = ByteRange{from, to};
    return true;
}

}  // namespace korvane
