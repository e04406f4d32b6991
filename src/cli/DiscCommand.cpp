// SPDX-License-Identifier: GPL-3.0-or-later
// korvane disc [--drive ADDRESS] [--yes]: the windows' Shred Disc command. The disc is erased,
// overwritten whole with the pattern of the settings ("OverwritePattern"), erased again and
// ejected, through libburn. The address is libburn's, so its pseudo-drives ("stdio:/dev/loop0",
// a block device or file written like a DVD-RAM) work as well as "/dev/sr0".

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DiscRun.h"
#include "cli/HelpText.h"
#include "cli/SettingsFile.h"
#include "cli/TerminalOutput.h"
#include "cli/TextEncoding.h"
#include "disc/DiscShredFlow.h"
#include "disc/LibburnRecorder.h"
#include "platform/ProcessRandom.h"
#include "platform/QueuedMainThread.h"

namespace korvane::cli {

// The text states rules that this file carries out. The exit statuses come from listedStatus and
// exitStatus, the "No" default comes from confirm, and the two-interrupt rule comes from the
// handler in runDiscFlow. A change to any of them should be made in the text too.
const char* discHelpText() {
    return R"(Usage: korvane disc [--drive ADDRESS] [--yes]

Destroys everything on a rewritable disc: the disc is erased in full, one track
of the overwrite pattern of the settings (OverwritePattern) is burnt over the
whole medium, the disc is erased again and ejected. CD-RW and sequential DVD-RW
are blanked; DVD+RW, DVD-RAM and BD-RE have no blanking, so their erases
overwrite the whole medium with zeros. Write-once discs are refused.

Without --drive, the drives are listed; when there is exactly one, it is used.
The address is libburn's: "/dev/sr0", or a pseudo-drive "stdio:PATH" (a block
device or file, written from its first byte like a DVD-RAM; it cannot be
erased, so its erases fail and the pattern track alone covers it).

Ctrl-C (SIGINT, also SIGTERM and SIGHUP) before the first erase ends korvane at
once. Once the drive is at work, neither an erase nor a burn can be stopped
half-way: the step under way ends, and korvane stops before the next one (the
disc stays in the drive). A second Ctrl-C stops at once.

Before anything is erased korvane asks; the default answer is "No", and it is
"No" when standard input is not a terminal.

Options:
      --drive ADDRESS  the drive to use
  -y, --yes            answer the question "Yes"
  -h, --help           show this help

A failed first erase does not stop the burn, and a failed final erase does not
stop the eject; a failed burn ends the work (the drive is let go, the disc
stays in). Each failure is shown in libburn's words. Nothing is written to the
activity log.

Exit status: 0 when every step was done, 1 when a step failed, the question was
answered "No", or the drive could not be had or held no rewritable disc; 2 when
the command line was wrong or several drives were found and none was named.
)";
}

namespace {

// Rounds to the nearest whole percent by adding 0.5 before the cast truncates: 0.004 gives 0.9,
// shown as "0%", and 0.996 gives 100.1, shown as "100%".
std::string percent(double fraction) {
    return std::to_string(static_cast<int>(fraction * 100.0 + 0.5)) + "%";
}

// The view that DiscShredFlow calls for the drive choice and for each step. It answers on the
// terminal and keeps, in ended and listedStatus, what runDiscFlow's loop and exitStatus read once
// the flow is over.
class TerminalDiscView final : public DiscShredView {
public:
    TerminalDiscView(const CommandLine& line, TerminalOutput& err) : line_(line), err_(err) {}

    // Set only by flowEnded, and runDiscFlow keeps running the main thread's queue until it holds
    // a value.
    std::optional<DiscFlowEnd> ended;
    // exitStatus checks this before ended, so an end at the list of drives decides the status
    // whatever the flow reports.
    int listedStatus = -1;  // the exit status when the command ended at the list of drives
    bool declined = false;

    // --drive wins, and a lone listed drive is taken without being named. With no drive or with
    // several, the list is printed and nullopt is passed back. Every path calls chosen exactly
    // once, which the flow needs in order to go on or end.
    void chooseDrive(const std::vector<DriveEntry>& drives,
                     std::function<void(std::optional<std::string>)> chosen) override {
        std::optional<std::string> address = line_.drive;
        std::string medium;
        if (!address && drives.size() == 1) address = drives.front().address;
        if (!address) {
            listDrives(drives);
            // No drive at all gives 1 and several unnamed drives give 2, as the help promises. For
            // example, two drives and no --drive give status 2.
            listedStatus = drives.empty() ? kExitNotDone : kExitUsage;
            chosen(std::nullopt);
            return;
        }
        // The medium is named in the question only when the address is in the list and its medium
        // is known; any other address is asked about without it.
        for (const DriveEntry& d : drives)
            if (d.address == *address && d.mediaKnown) medium = " (" + mediaText(d.media) + ")";
        // Asked only once the drive is settled, so --yes or a non-terminal standard input decides
        // before anything is touched.
        if (!confirm("Erase and overwrite everything on the disc in " + *address + medium +
                     "? This cannot be undone.")) {
            declined = true;
            chosen(std::nullopt);
            return;
        }
        chosen(address);
    }

    // From the first step on, the drive is at work: an interrupt lets the step end first.
    bool working() const { return working_.load(); }

    void stepStarted(DiscStep step) override {
        // Goes true at the first step and never back; it is atomic because the interrupt handler
        // reads it from the watcher's thread.
        working_ = true;
        // On a terminal the title is a status line that stepProgress keeps replacing with the
        // percentage. Elsewhere it is one plain line, and progress writes nothing.
        if (err_.isTerminal())
            err_.status(stepTitle(step) + std::string(ellipsis()));
        else
            err_.line(stepTitle(step) + std::string(ellipsis()));
    }
    void stepProgress(DiscStep step, double fraction) override {
        if (err_.isTerminal())
            err_.status(stepTitle(step) + std::string(ellipsis()) + " " + percent(fraction));
    }
    // The status line is cleared first, so the result does not land on the last percentage, and
    // closed() is called only after the result line is out.
    void stepEnded(DiscStep step, const StepOutcome& outcome, std::function<void()> closed) override {
        err_.clearStatus();
        if (outcome.failed)
            err_.line("korvane: " + stepTitle(step) + " failed: " + outcome.message);
        else
            err_.line(stepTitle(step) + ": done");
        closed();
    }
    void report(const std::string& message) override { err_.line("korvane: " + message); }
    void flowEnded(DiscFlowEnd end) override { ended = end; }

private:
    // Drives go to standard output as tab-separated address, title and medium, for scripts, while
    // the hint goes to standard error. Standard output is flushed first so that on a shared
    // terminal the list comes before the hint.
    void listDrives(const std::vector<DriveEntry>& drives) {
        if (drives.empty()) {
            err_.line("korvane: No disc drive was found. Name a drive with --drive ADDRESS.");
            return;
        }
        for (const DriveEntry& d : drives)
            std::printf("%s\t%s\t%s\n", d.address.c_str(), driveTitle(d).c_str(),
                        d.mediaKnown ? mediaText(d.media).c_str() : "medium not known (drive in use?)");
        std::fflush(stdout);
        err_.line("korvane: Several drives were found: name one with --drive ADDRESS.");
    }

    // --yes answers Yes without reading, and a standard input that is not a terminal answers No.
    // Otherwise only y, Y, yes, Yes or YES count: an empty line, end of input or "yes " with a
    // trailing space give No.
    bool confirm(const std::string& question) {
        if (line_.yes) {
            err_.line(question + " Yes (--yes)");
            return true;
        }
        if (::isatty(STDIN_FILENO) != 1) {
            err_.line(question + " No (standard input is not a terminal; --yes answers Yes)");
            return false;
        }
        err_.write(question + " [y/N] ");
        std::string answer;
        if (!std::getline(std::cin, answer)) return false;
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
    }

    const CommandLine& line_;
    TerminalOutput& err_;
    std::atomic<bool> working_{false};
};

// Maps how the flow ended to a closing message and the exit status. Only Finished can give 0, and
// then only when neither erase failed.
int exitStatus(const TerminalDiscView& view, const DiscShredFlow::Record& run, TerminalOutput& err) {
    if (view.listedStatus >= 0) return view.listedStatus;
    // A flow that never reported its end is treated as NotStarted: status 1, with no message.
    switch (view.ended.value_or(DiscFlowEnd::NotStarted)) {
        case DiscFlowEnd::Cancelled:
            err.line("korvane: Nothing was erased.");
            return kExitNotDone;
        case DiscFlowEnd::NotStarted:
            return kExitNotDone;
        case DiscFlowEnd::Stopped:
            err.line("korvane: Stopped before the next step; the disc was left in the drive.");
            return kExitNotDone;
        case DiscFlowEnd::BurnFailed:
            err.line(
                "korvane: The disc was not overwritten; it was left in the drive, unerased after the burn.");
            return kExitNotDone;
        case DiscFlowEnd::Finished:
            break;
    }
    const std::string address = run.address.value_or("");
    if (!run.firstErase.failed && !run.finalErase.failed) {
        err.line("The disc in " + address + " was erased, overwritten whole (" +
                 std::to_string(run.trackBytes) + " bytes) and erased again, and ejected.");
        return kExitDone;
    }
    // Builds the phrase of failed erases. With both failed it reads "the first erase and the final
    // erase"; with only the last failed it reads "the final erase".
    std::string undone;
    if (run.firstErase.failed) undone = "the first erase";
    if (run.finalErase.failed) undone += std::string(undone.empty() ? "" : " and ") + "the final erase";
    err.line("korvane: The disc in " + address + " was overwritten with the pattern (" +
             std::to_string(run.trackBytes) + " bytes), but " + undone + " failed.");
    return kExitNotDone;
}

}  // namespace

// Works with any DiscRecorder; runDisc passes libburn's. Everything the flow posts runs on this
// thread inside mainThread.runUntil. The interrupt handler runs on the watcher's thread and
// reaches the flow only by posting.
int runDiscFlow(const CommandLine& line, DiscRecorder& recorder, const Preferences& prefs,
                TerminalOutput& err, InterruptWatcher* interrupts) {
    ProcessRandom random;
    QueuedMainThread mainThread;
    TerminalDiscView view(line, err);
    DiscShredFlow flow(recorder, view, mainThread, prefs, random);
    if (interrupts) {
        // A second signal, or any signal before stepStarted, dies at once. Otherwise the stop is
        // queued so that flow.stop() runs on the flow's own thread and the step under way can end.
        interrupts->setHandler([&](int signal, int count) {
            // Before the drive is at work nothing has been touched: end at once, as a second
            // interrupt always does (a drive stopped mid-write may stay locked until unplugged).
            if (count > 1 || !view.working()) InterruptWatcher::dieOf(signal);
            mainThread.post([&] {
                err.line(
                    "korvane: Interrupted: the step under way cannot be stopped half-way and ends "
                    "first; Ctrl-C again stops at once.");
                flow.stop();
            });
        });
    }
    flow.buttonShred();
    mainThread.runUntil([&] { return view.ended.has_value(); });
    // The handler captures these locals by reference, so it is cleared before they are destroyed.
    // A later signal then finds no handler, and the watcher dies of it.
    if (interrupts) interrupts->setHandler({});
    return exitStatus(view, flow.lastRun(), err);
}

// If libburn cannot start, the command ends with 1 before any drive is listed. The settings file
// supplies the preferences, among them the overwrite pattern.
int runDisc(const CommandLine& line, InterruptWatcher& interrupts) {
    TerminalOutput err(STDERR_FILENO);
    SettingsFile settings;
    LibburnRecorder recorder;
    if (!recorder.ready()) {
        err.line("korvane: The disc-recording library libburn could not be started.");
        return kExitNotDone;
    }
    return runDiscFlow(line, recorder, settings.preferences(), err, &interrupts);
}

}  // namespace korvane::cli
