// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine needs from a front end (with the volume lookups of volumes/VolumePorts.h).
// Every method of these interfaces is called on the main thread only; the engine does the dispatching
// (MainThread::post for view changes, MainThread::invoke for the hand-offs that wait).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainThread.h"
#include "shred/Activity.h"
#include "shred/Question.h"
#include "shred/RunProgress.h"
#include "volumes/VolumePorts.h"

namespace korvane {

// Asks the engine's questions in the front end's own words.
class QuestionPresenter {
public:
    virtual ~QuestionPresenter() = default;
    // Asks modally and answers with what was chosen; a notice is shown and answered Yes.
    virtual Answer ask(const Question& question) = 0;
};

// The progress area's figures; the engine computes them, the view only sets them.
struct DisplayFields {
    double bar = 0;               // 0 to 100
    bool indeterminate = false;   // busy animation
    std::string percent;          // "%2.2f%%"
    std::string total;            // decimal bytes
    std::string done;             // decimal bytes
    std::int64_t totalBytes = 0;  // the two counters as numbers, for views that show them otherwise
    std::int64_t doneBytes = 0;
    // The figures of the run that posted these fields, which a person can act on: the fields
    // above follow the engine's counters, whose done figure runs ahead of their total.
    ProgressFigures figures{};
};

class EngineDisplay {
public:
    virtual ~EngineDisplay() = default;
    virtual void setFields(const DisplayFields& fields) = 0;
    // What the run is doing, in the front end's words.
    virtual void setActivity(const Activity& activity) = 0;
    virtual void setYesToAll(bool checked) = 0;
    virtual void setCancelFreespaceEnabled(bool enabled) = 0;
    // A progress record from a worker, which waits until the display has taken it. By default
    // the record is set on the main thread and the worker waits for that; a display with a
    // mailbox of its own takes it on the worker's thread instead (it must be safe to call from
    // any thread then) and draws it at the main thread's pace, so the hand-off costs a lock.
    virtual void takeProgress(const DisplayFields& fields, MainThread& mainThread) {
        mainThread.invoke([&] { setFields(fields); });
    }
};

}  // namespace korvane
