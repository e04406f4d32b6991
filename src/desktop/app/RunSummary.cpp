// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/RunSummary.h"

#include <QObject>
#include <cmath>

#include "platform/Paths.h"

namespace korvane::desktop {
namespace {

// A fill the user cancelled: how far it came, and that the rest of the free space is untouched.
QString cancelledFill(const EntryReport& entry) {
    // cancelledAt is the percentage reached: 37 reads "cancelled at 37 %".
    return QObject::tr("Free-space shredding of %1 cancelled at %2 %: the free space was not all overwritten")
        .arg(QString::fromStdString(entry.entry))
        .arg(entry.cancelledAt);
}

// Cancellation is checked before the result, so a cancelled fill reports how far it came whatever
// result it carries. Destroyed gives no reason, and Incomplete and NotShredded go on to the
// recorded problems.
QString reasonOf(const EntryReport& entry) {
    if (entry.cancelledAt >= 0)
        return QObject::tr("cancelled at %1 %: the free space was not all overwritten")
            .arg(entry.cancelledAt);
    switch (entry.result) {
        case EntryResult::Declined:
            return QObject::tr("you answered No");
        case EntryResult::NotReached:
            return QObject::tr("the run stopped before it");
        case EntryResult::Destroyed:
            return {};
        case EntryResult::Incomplete:
        case EntryResult::NotShredded:
            break;
    }
    // With no problem recorded, the wording depends only on whether the item was partly shredded.
    if (entry.problems.empty())
        return entry.result == EntryResult::Incomplete ? QObject::tr("partly shredded")
                                                       : QObject::tr("not shredded");
    // Only the first problem is shown: its description, followed by ": " and its reason when there
    // is one.
    const ShredProblem& p = entry.problems.front();
    QString reason = QString::fromStdString(p.what);
    if (!p.reason.empty()) reason += QStringLiteral(": ") + QString::fromStdString(p.reason);
    return reason;
}

// One takes the singular wording; zero and every other count take the plural.
QString items(std::size_t n) { return n == 1 ? QObject::tr("1 item") : QObject::tr("%1 items").arg(n); }

// Where the file systems keep what the run shredded, out of its reach: one sentence each.
QString keptSentences(const RunReport& report) {
    // Each mount point in namesInJournal gives one sentence, and each KeptMetadata entry gives one
    // more. They are joined by spaces, so the result is empty when the report names none, and
    // withKept then adds nothing.
    QStringList said;
    const auto volume = [](const std::string& mountPoint) { return QString::fromStdString(mountPoint); };
    for (const std::string& mountPoint : report.namesInJournal)
        said << QObject::tr("Names may remain in the journal of %1 until its free space is shredded.")
                    .arg(volume(mountPoint));
    for (const KeptMetadata& kept : report.keptMetadata) {
        switch (kept.where) {
            case KeptIn::FreeSpace:
                said << QObject::tr("Names may remain in the free space of %1 until it is shredded.")
                            .arg(volume(kept.mountPoint));
                break;
            case KeptIn::FreedInodes:
                said << QObject::tr(
                            "Attribute values may remain in the freed inodes of %1, which shredding its "
                            "free space does not reach.")
                            .arg(volume(kept.mountPoint));
                break;
            case KeptIn::Metadata:
                said << QObject::tr(
                            "%1: btrfs keeps names, attribute values and small files' contents inside "
                            "its metadata; the free-space shredding cannot reach them.")
                            .arg(volume(kept.mountPoint));
                break;
            case KeptIn::DeletedEntries:
                said << QObject::tr("Names may remain in deleted entries of the folders on %1.")
                            .arg(volume(kept.mountPoint));
                break;
        }
    }
    return said.join(QLatin1Char(' '));
}

}  // namespace

QString durationText(double seconds) {
    // Under ten seconds one decimal is kept: 0.42 gives "0.4 s".
    if (seconds < 10) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    // From ten seconds on the value is rounded to whole seconds first, so 59.6 becomes 60 and
    // reads "1 min 00 s".
    const long long s = std::llround(seconds);
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    // Seconds are padded to two digits: 185 gives "3 min 05 s".
    if (s < 3600) return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    // From an hour on, the seconds are dropped: 3725 gives "1 h 02 min".
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
}

RunSummary summarizeRun(const RunReport& report, double seconds) {
    std::size_t shredded = 0;
    QStringList left;
    // Destroyed entries are only counted. Every other entry becomes a line "path (reason)" for the
    // details.
    for (const EntryReport& entry : report.entries) {
        if (entry.result == EntryResult::Destroyed) {
            ++shredded;
            continue;
        }
        left << QStringLiteral("%1 (%2)").arg(QString::fromStdString(entry.entry), reasonOf(entry));
    }
    RunSummary summary;
    const QString took = durationText(seconds);
    const QString kept = keptSentences(report);
    const auto withKept = [&kept](const QString& text) {
        return kept.isEmpty() ? text : text + QLatin1Char(' ') + kept;
    };
    // Nothing left means every entry was destroyed, including a report with no entries at all,
    // which reads "Done: 0 items shredded".
    if (left.isEmpty()) {
        summary.text = withKept(QObject::tr("Done: %1 shredded in %2.").arg(items(shredded), took));
        return summary;
    }
    // left is not empty here, so some entry was not destroyed and first is always set.
    const EntryReport* first = nullptr;
    for (const EntryReport& entry : report.entries)
        if (entry.result != EntryResult::Destroyed) {
            first = &entry;
            break;
        }
    // When a cancelled fill is the only item left, the line leads with the cancellation. With
    // nothing else shredded it is the whole line.
    if (left.size() == 1 && first->cancelledAt >= 0) {
        // The one thing left is a cancelled fill: said as it is, never as "Done".
        const QString cancelled = cancelledFill(*first) + QLatin1Char('.');
        summary.text = withKept(
            shredded == 0
                ? cancelled
                : QObject::tr("Ended after %1: %2 shredded. %3").arg(took, items(shredded), cancelled));
        summary.details = left.join(QLatin1Char('\n'));
        return summary;
    }
    // The line names only the last path component of the first item left; the details keep full
    // paths.
    const QString name = QString::fromStdString(lastPathComponent(first->entry));
    const QString firstLeft = QStringLiteral("%1 (%2)").arg(name, reasonOf(*first));
    // For example, five entries with three destroyed give "Ended after 12 s: 3 items shredded, 2
    // not, among them name (reason)."
    summary.text =
        left.size() == 1
            ? QObject::tr("Ended after %1: %2 shredded, 1 not: %3.").arg(took, items(shredded), firstLeft)
            : QObject::tr("Ended after %1: %2 shredded, %3 not, among them %4.")
                  .arg(took, items(shredded))
                  .arg(left.size())
                  .arg(firstLeft);
    // The kept sentences come after the counts in every case.
    summary.text = withKept(summary.text);
    summary.details = left.join(QLatin1Char('\n'));
    return summary;
}

}  // namespace korvane::desktop
