// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/engine/ProgressTexts.h"

#include <QLocale>
#include <QObject>
#include <algorithm>
#include <cmath>

#include "shred/journal/JournalStep.h"
#include "volumes/FreeBytes.h"

namespace korvane::desktop {

namespace {

// The separator goes in front of a part only when the text built so far is non-empty. For example,
// {"a","b"} with ", " gives "a, b". An empty leading part gets no separator in front of the part
// after it.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

std::string leftUndoneText(const LeftUndone& left) {
    switch (left.kind) {
        case LeftUndone::Kind::Kept:
            return korvane::keptText(left.where, joined(left.volumes, ", "));
        case LeftUndone::Kind::ReserveNotOverwritten:
            return joined(left.volumes, ", ") + ": " + byteCountText(left.bytes) +
                   " reserved for the system administrator were not overwritten; shred the free space as "
                   "root to "
                   "reach them";
        case LeftUndone::Kind::Unreached:
            return joined(left.volumes, ", ") + ": " + byteCountText(left.bytes) +
                   " of free space could not be reached (kept back by the file system)";
        case LeftUndone::Kind::NamesMayRemain:
            break;
    }
    return namesMayRemainText(joined(left.volumes, ", "));
}

}  // namespace

// None gives an empty text, and the listed kinds give a fixed phrase or the subject. Ended, and
// any unlisted kind, builds the summary of what the run left undone: one note per entry, joined
// with "; ", and empty when nothing was left.
std::string activityText(const Activity& activity) {
    switch (activity.kind) {
        case Activity::Kind::None:
            return {};
        case Activity::Kind::CheckingItem:
            return "Checking for Kestraven";
        case Activity::Kind::ShreddingNames:
            return "Shredding filenames";
        case Activity::Kind::Overwriting:
            return activity.subject;
        case Activity::Kind::FillingFreeSpace:
            return "Free space on " + activity.subject;
        case Activity::Kind::OverwritingJournal:
            return "Overwriting the journal of " + activity.subject;
        case Activity::Kind::OverwritingLog:
            return "Overwriting the log of " + activity.subject;
        case Activity::Kind::Ended:
            break;
    }
    std::vector<std::string> notes;
    for (const LeftUndone& left : activity.left) notes.push_back(leftUndoneText(left));
    return joined(notes, "; ");
}
namespace {

// The window over which the speed is averaged: long enough to smooth the pauses at each
// pass's flush, short enough to follow a disk that slows down.
constexpr double kWindowSeconds = 4.0;
// Before this much has been seen the speed says nothing yet.
constexpr double kFirstSeconds = 1.0;

// The decimals shrink as the value grows, so any value below 1000 keeps three significant figures.
// For example, 1.5 gives "1.50", 12.34 gives "12.3" and 999.4 gives "999".
QString threeFigures(double value) {
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QString::number(value, 'f', decimals);
}

}  // namespace

// While a file is being overwritten, both ShreddingNames and Removing read "Overwriting", and the
// other steps keep their own words. None, and any unlisted step, gives "Progress".
QString stepText(RunStep step, bool overwritingAFile) {
    if (overwritingAFile && (step == RunStep::ShreddingNames || step == RunStep::Removing))
        return QObject::tr("Overwriting");
    switch (step) {
        case RunStep::None:
            break;
        case RunStep::Measuring:
            return QObject::tr("Measuring");
        case RunStep::Checking:
            return QObject::tr("Checking for protected folders");
        case RunStep::ShreddingNames:
            return QObject::tr("Shredding names");
        case RunStep::Removing:
            return QObject::tr("Removing");
        case RunStep::FillingFreeSpace:
            return QObject::tr("Shredding free space");
        case RunStep::OverwritingJournal:
            return QObject::tr("Overwriting the journal");
    }
    return QObject::tr("Progress");
}

QString percentText(double fraction) {
    // Rounded down: a run one byte short of its end does not read "100.00%".
    // The small addition keeps a product such as 0.29 x 10,000 from falling a hair short.
    const double hundredths = std::floor(std::clamp(fraction, 0.0, 1.0) * 10000.0 + 1e-6);
    return QString::asprintf("%.2f%%", hundredths / 100.0);
}

QString filesText(std::uint64_t done, std::uint64_t total) {
    const QLocale locale;
    return QObject::tr("%1 of %2")
        .arg(locale.toString(static_cast<qulonglong>(done)), locale.toString(static_cast<qulonglong>(total)));
}

QString ofText(std::int64_t done, std::int64_t total) {
    return QObject::tr("%1 of %2").arg(readableBytes(done), readableBytes(total));
}

QString readableBytes(std::int64_t bytes) {
    // Counts strictly between -1024 and 1024 are shown in bytes, with the singular form only for
    // exactly 1.
    if (bytes < 1024 && bytes > -1024)
        return bytes == 1 ? QObject::tr("1 byte") : QObject::tr("%1 bytes").arg(bytes);
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Larger counts start in KiB and are divided by 1024 until below 1000, stopping at EiB, the
    // table's last entry. For example, 1,048,000 bytes gives 1023.4 KiB, then 0.9995 MiB, which
    // reads "1.00 MiB". fabs lets negative counts scale the same way.
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (std::fabs(value) >= 1000.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return threeFigures(value) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString exactBytes(std::int64_t bytes) {
    return QObject::tr("%1 bytes").arg(QLocale().toString(static_cast<qlonglong>(bytes)));
}

QString speedText(double bytesPerSecond) {
    // The speed is rounded to whole bytes per second before it is formatted like a size.
    return readableBytes(static_cast<std::int64_t>(std::llround(bytesPerSecond))) + QStringLiteral("/s");
}

QString timeLeftText(double seconds) {
    // Negative inputs read as 0 seconds. Anything under 60 seconds is given in seconds.
    const long long s = std::max(0LL, std::llround(seconds));
    if (s < 60)
        return s == 1 ? QObject::tr("About 1 second left") : QObject::tr("About %1 seconds left").arg(s);
    // Minutes are rounded to the nearest whole minute: 89 s gives 1 minute and 90 s gives 2. From
    // 60 minutes on, the text splits into hours and the remaining minutes. For example, 4800 s is
    // 80 minutes, which reads "About 1 hour 20 minutes left".
    const long long minutes = (s + 30) / 60;
    if (minutes < 60)
        return minutes == 1 ? QObject::tr("About 1 minute left")
                            : QObject::tr("About %1 minutes left").arg(minutes);
    const long long hours = minutes / 60, rest = minutes % 60;
    const QString h = hours == 1 ? QObject::tr("1 hour") : QObject::tr("%1 hours").arg(hours);
    if (rest == 0) return QObject::tr("About %1 left").arg(h);
    const QString m = rest == 1 ? QObject::tr("1 minute") : QObject::tr("%1 minutes").arg(rest);
    return QObject::tr("About %1 %2 left").arg(h, m);
}

void ProgressRate::sample(double seconds, std::int64_t done) {
    // A done counter lower than the last point clears the history, so the samples of a new run
    // never mix with the old one's.
    if (!points_.empty() && done < points_.back().done) points_.clear();
    // Trimming example with the 4-second window and points at 0, 1, 2, 3, 4 and 5 s: on the sample
    // at 5 s, the point at 0 s is dropped because 5 - 1 >= 4. The loop then stops because 5 - 2 <
    // 4, so the oldest point kept is at 1 s and spans the full window.
    points_.push_back(Point{seconds, done});
    // Keep one point at or beyond the window's start, so the average spans the whole window.
    while (points_.size() > 2 && seconds - points_[1].seconds >= kWindowSeconds) points_.pop_front();
}

void ProgressRate::reset() { points_.clear(); }

// A speed needs two points at least kFirstSeconds apart and a count that grew between them. For
// example, 0 bytes at 0 s and 8 MiB at 2 s give 4 MiB/s.
std::optional<double> ProgressRate::bytesPerSecond() const {
    if (points_.size() < 2) return std::nullopt;
    const Point& first = points_.front();
    const Point& last = points_.back();
    const double span = last.seconds - first.seconds;
    if (span < kFirstSeconds || last.done <= first.done) return std::nullopt;
    return static_cast<double>(last.done - first.done) / span;
}

// Nothing comes back without a speed or when done has reached total. Otherwise the result is the
// remaining bytes divided by the speed: for example, 40 MiB left at 4 MiB/s gives 10 s.
std::optional<double> ProgressRate::secondsLeft(std::int64_t done, std::int64_t total) const {
    const auto speed = bytesPerSecond();
    if (!speed || total <= done) return std::nullopt;
    return static_cast<double>(total - done) / *speed;
}

}  // namespace korvane::desktop
