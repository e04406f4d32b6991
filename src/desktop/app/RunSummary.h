// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window says when a run of the list ends: how many items were shredded, how many were
// not and why, and how long it took. Built from the engine's report of the run.

#include <QString>

#include "shred/RunReport.h"

namespace korvane::desktop {

struct RunSummary {
    QString text;     // one line for the window and the desktop notification
    QString details;  // every item left, one a line, with the reason (the line's tool tip)
};

RunSummary summarizeRun(const RunReport& report, double seconds);

// "0.4 s", "12 s", "3 min 05 s", "1 h 02 min".
QString durationText(double seconds);

}  // namespace korvane::desktop
