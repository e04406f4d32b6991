// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/LoweredReserve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/PathAt.h"

namespace korvane {
namespace {

// Every live lowering of this process, for the emergency path; the same lock keeps a lowering
// from being put back twice.
std::mutex gLock;
// Pointers to each LoweredReserve whose lowering succeeded. The constructor adds it and
// restoreLocked removes it, both under gLock, so restoreLoweredReserves sees every one exactly
// once.
std::vector<LoweredReserve*> gLowered;

// The value the fill sets: everything the reserve held is filled.
constexpr std::uint64_t kLoweredValue = 0;

// One line of three fields that readRecord reads back with >>. For example, an old value of 5000
// gives "<kind name> 5000 0" and a newline.
std::string recordText(ReserveKind kind, std::uint64_t oldValue) {
    return std::string(reserveKindName(kind)) + " " + std::to_string(oldValue) + " " +
           std::to_string(kLoweredValue) + "\n";
}

// The record on the disk before the reserve changes: a crash right after the change must find it.
Status writeRecord(int folder, const std::string& text) {
    // O_EXCL makes the open fail while an earlier record is still in the folder. That old value is
    // then neither overwritten nor followed by a lowering.
    const UniqueFd fd(
        ::openat(folder, kReserveRecordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return Error::fromErrno("cannot record the reserve");
    // Both the file and the folder are synced, so the name and its contents are on the disk before
    // setReserve runs. errno is saved before unlinkat can change it, and the partial record is
    // removed.
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd.get()) != 0 || ::fsync(folder) != 0) {
        const int err = errno;
        ::unlinkat(folder, kReserveRecordName, 0);
        return Error::fromErrno("cannot record the reserve", err);
    }
    return {};
}

// setValue is the value the fill wrote. restoreRecordedReserve acts only while the file system
// still shows it.
struct Record {
    ReserveKind kind;
    std::uint64_t oldValue = 0;
    std::uint64_t setValue = 0;
};

// nullopt: no record. A record that is not ours to read (a link, another owner's) is an error.
Result<std::optional<Record>> readRecord(int folder) {
    const UniqueFd fd(::openat(folder, kReserveRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<Record>();
        return Error::fromErrno("cannot read the reserve record");
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return Error{EPERM, "the reserve record is not ours"};
    // One read of at most 127 bytes, which is enough for a kind name and two numbers.
    char text[128];
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0) return Error{EINVAL, "the reserve record is empty"};
    std::istringstream in(std::string(text, static_cast<std::size_t>(n)));
    std::string kind;
    Record record{};
    if (!(in >> kind >> record.oldValue >> record.setValue))
        return Error{EINVAL, "the reserve record is damaged"};
    const auto named = reserveKindNamed(kind);
    if (!named) return Error{EINVAL, "the reserve record is damaged"};
    record.kind = *named;
    return std::optional<Record>(record);
}

}  // namespace

// The order is to duplicate the folder, find the reserve, read its value, write the record, and
// only then change the reserve. A failure at any step leaves the reserve unchanged and lowered_
// false.
LoweredReserve::LoweredReserve(int fillFolder, const std::string& sysRoot) {
    folder_.reset(::fcntl(fillFolder, F_DUPFD_CLOEXEC, 0));
    if (!folder_) return;
    reserve_ = reserveOf(folder_.get(), sysRoot);
    if (!reserve_) return;
    const auto value = readReserve(folder_.get(), *reserve_);
    if (!value) {
        problem_ = value.error().message + ": " + errorText(value.error().code);
        return;
    }
    // A reserve already at 0 needs neither a record nor a restore, and lowered_ stays false.
    if (value.value() == kLoweredValue) return;
    oldValue_ = value.value();
    if (const Status recorded = writeRecord(folder_.get(), recordText(reserve_->kind, oldValue_));
        !recorded) {
        problem_ = recorded.error().message + ": " + errorText(recorded.error().code);
        return;
    }
    // Changing the reserve, setting lowered_ and registering happen under one lock. This lets
    // restoreLoweredReserves on another thread see a lowered reserve only once it is registered.
    std::lock_guard lock(gLock);
    if (const Status set = setReserve(folder_.get(), *reserve_, kLoweredValue); !set) {
        problem_ = set.error().message + ": " + errorText(set.error().code);
        ::unlinkat(folder_.get(), kReserveRecordName, 0);
        return;
    }
    lowered_ = true;
    gLowered.push_back(this);
}

LoweredReserve::~LoweredReserve() { restore(); }

bool LoweredReserve::lowered() const {
    std::lock_guard lock(gLock);
    return lowered_;
}

std::string LoweredReserve::problem() const {
    std::lock_guard lock(gLock);
    return problem_;
}

void LoweredReserve::restore() {
    std::lock_guard lock(gLock);
    restoreLocked();
}

// The caller holds gLock. lowered_ is cleared and the object unregistered before setReserve. A
// second call therefore does nothing, and the loop in restoreLoweredReserves ends even when
// putting back fails.
void LoweredReserve::restoreLocked() {
    if (!lowered_) return;
    lowered_ = false;
    gLowered.erase(std::remove(gLowered.begin(), gLowered.end(), this), gLowered.end());
    if (const Status put = setReserve(folder_.get(), *reserve_, oldValue_); !put) {
        // The record stays: the next start tries again.
        problem_ = put.error().message + ": " + errorText(put.error().code);
        return;
    }
    ::unlinkat(folder_.get(), kReserveRecordName, 0);
}

void restoreLoweredReserves() {
    std::lock_guard lock(gLock);
    while (!gLowered.empty()) gLowered.back()->restoreLocked();
}

// With a record "<kind> 5000 0", a matching kind and a reading of 0, this sets 5000 and answers
// {kind, 5000}. A reading of 3000 only removes the record and answers nullopt. Errors from
// readReserve or setReserve return early and keep the record.
Result<std::optional<RestoredReserve>> restoreRecordedReserve(int fillFolder, const std::string& sysRoot) {
    auto record = readRecord(fillFolder);
    if (!record) return record.error();
    if (!record.value()) return std::optional<RestoredReserve>();
    const Record r = *record.value();
    const auto reserve = reserveOf(fillFolder, sysRoot);
    std::optional<RestoredReserve> restored;
    if (reserve && reserve->kind == r.kind) {
        const auto now = readReserve(fillFolder, *reserve);
        if (!now) return now.error();
        if (now.value() == r.setValue) {
            if (const Status put = setReserve(fillFolder, *reserve, r.oldValue); !put) return put.error();
            restored = RestoredReserve{r.kind, r.oldValue};
        }
    }
    ::unlinkat(fillFolder, kReserveRecordName, 0);
    return restored;
}

}  // namespace korvane
