// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HelpText.h"

namespace korvane::cli {
namespace {

// Returned for Command::None. Its exit-status paragraph is the rule the commands share. Dying of a
// signal shows 128 plus the signal's number in the shell: SIGINT 2 gives 130, SIGTERM 15 gives 143
// and SIGHUP 1 gives 129, as InterruptWatcher::dieOf brings about.
constexpr const char* kGeneral = R"(Usage: korvane COMMAND [OPTIONS] [ARGUMENTS]

Destroys files, folders and the free space of volumes beyond recovery, with the
settings and the activity log of Korvane X.

Commands:
  shred PATH...        overwrite, rename and remove files and folders
  freespace VOLUME...  shred the free space of volumes
  volumes              list the volumes whose free space can be shredded
  settings             show and change the settings
  log                  print the activity log
  disc                 erase and overwrite a rewritable disc (CD-RW, DVD±RW,
                       BD-RE)
  schedule             show, change or run the schedule of free-space shredding

Options:
  -h, --help           show the help of korvane or of a command
      --version        show the version

Exit status: 0 when everything asked was done, 1 when something was refused,
declined, failed or left undone (each such item is named with the reason), or
output could not be written, 2 when the command line was wrong (nothing was
done). Stopped by Ctrl-C, SIGTERM or SIGHUP, korvane finishes the item under
way and then dies of that signal (the shell shows 130, 143 or 129), so that a
script or a loop stops too.
"korvane COMMAND --help" tells more about each command; see also korvane(1).
)";

// Shown for Command::Shred. Its interrupt paragraph gives the same statuses, 130, 143 and 129, as
// the general text, and they must stay in step.
constexpr const char* kShred = R"(Usage: korvane shred [OPTIONS] PATH...

Shreds the items in one run, in order: every file is overwritten in place with
the passes of the settings, every name is replaced by random names, and the
item is removed. Symbolic links are shredded as links: what they point to is
never touched. A path given twice is shredded once.

Every path is checked first, and nothing is done when one ends in "." or "..",
is "/", or is a volume (a mount point or a name that "korvane volumes" shows):
"korvane freespace" shreds a volume's free space. A path with nothing there is
named, and the others are still shredded. Questions are asked on the terminal;
press Enter for the default answer. An item that is, lies in or holds a
protected folder (a folder of that name is never shredded) is refused, and the
run stops there.

At the end, every item that was not fully destroyed is named, with what was
left and the system's reason. A file whose data has other names outside the
paths given is not overwritten (that would destroy the other names' data): only
its name is removed, and this is said. On a copy-on-write file system (btrfs,
zfs, bcachefs, nilfs2) overwriting does not reach the old blocks: a warning
says so, and the setting ConfirmSSD asks as for a solid-state disk.

Options:
  -y, --yes            answer questions that offer "Yes" with "Yes to all" (or
                       "Yes"); other questions take their default
  -n, --dry-run        say what would be shredded, with sizes, and touch
                       nothing
  -q, --quiet          no progress, and no questions shown when --yes answers
                       them
  -v, --verbose        each item, each step and each file as it is overwritten,
                       and a summary at the end (also shown on a terminal)
      --passes N       overwrite with N passes (1 to 10, 15, 20, 25, 30 or 35),
                       this run only
      --set KEY=VALUE  a setting for this run only (see "korvane settings");
                       repeatable. Neither changes the settings file.
      --json           the outcome of each path and the totals as JSON lines on
                       standard output
      --progress=json  standard error as JSON lines: progress, messages, the
                       end
      --files-from FILE
                       also the paths listed in FILE, one per line (- for
                       standard input)
  -0, --null           the --files-from list is separated by NUL bytes
  -h, --help           show this help

Without --yes, when standard input is not a terminal, every question takes its
default answer: the confirmation's default is "No", so nothing the settings ask
to confirm is destroyed. The settings ConfirmFiles, ConfirmFolders and
ConfirmSSD decide what is asked.

Ctrl-C (SIGINT, also SIGTERM and SIGHUP) finishes the item under way, stops
before the next, names the items left, and then ends korvane by that signal
(status 130, 143 or 129 in the shell). A second Ctrl-C stops at once and names
the item that may be left partly overwritten and its holding folder.

Exit status: 0 when every item was shredded, 1 when one was refused, declined,
not there or not fully destroyed, 2 when the command line was wrong (nothing
was done).
)";

// Shown for Command::Freespace. Naming by title, shared titles needing a mount point, and
// tmpfs-like mounts named by mount point are what volumeEntry does. --dry-run and --json describe
// runFreespace's plan lines.
constexpr const char* kFreespace = R"(Usage: korvane freespace [OPTIONS] VOLUME...

Shreds the free space of each volume, in order: the volume is filled with files
written with the passes of the settings, which are then deleted. A volume is
named by its mount point or by its name as "korvane volumes" shows it (a name
that two volumes share must be given as a mount point); a mounted file system
that the list leaves out (a tmpfs, say) may be named by its mount point.

The fill folder "Korvane X FreeSpace" is made in the volume's root when it can
be written, else in a folder of yours on the volume. The setting
ConfirmFreespace decides whether to ask. Fill files that a killed run left are
removed first.

Options:
  -y, --yes            answer the confirmation "Yes"
  -n, --dry-run        say how much free space would be filled, and touch
                       nothing
  -q, --quiet          no progress, and no question shown when --yes answers it
  -v, --verbose        each step as it happens, and a summary at the end
      --passes N       overwrite with N passes, this run only
      --set KEY=VALUE  a setting for this run only; repeatable
      --json           the outcome of each volume and the totals as JSON lines
                       on standard output
      --progress=json  standard error as JSON lines: progress, messages, the
                       end
      --files-from FILE
                       also the volumes listed in FILE, one per line (- for
                       standard input)
  -0, --null           the list of --files-from is separated by NUL bytes
  -h, --help           show this help

Ctrl-C (SIGINT, also SIGTERM and SIGHUP) cancels the fill: the fill files are
removed, and korvane then ends by that signal (status 130, 143 or 129 in the
shell). A second Ctrl-C stops at once and leaves them.

Exit status: 0 when every volume was done, 1 when one was refused, declined or
not fully shredded, 2 when the command line was wrong (nothing was done).
)";

// The JSON keys named here are the ones scripts are told to read, so renaming one means changing
// this text too.
constexpr const char* kVolumes = R"(Usage: korvane volumes [--json]

Lists the volumes whose free space can be shredded: name, mount point,
free-space path (where the fill folder is made), file-system type, free bytes
(what an ordinary user can fill), and whether the disk is removable and
solid-state. Names are quoted as the shell quotes them.

Options:
      --json  one JSON array of objects (name, mountPoint, freeSpacePath, type,
              freeBytes, removable, solidState) for scripts
  -h, --help  show this help
)";

// "twelve" is the nine switches plus the three list settings, NumberOfWrites, OverwritePattern and
// DoEPattern. A new setting changes this count and one of the two lists.
constexpr const char* kSettings = R"(Usage: korvane settings
       korvane settings KEY
       korvane settings KEY VALUE
       korvane settings --reset

Shows and changes the twelve settings of Korvane X, in the settings file the
windows share ($XDG_CONFIG_HOME/Korvane/Korvane X.ini, by default under
~/.config). Without arguments, every setting with its value and meaning; with a
KEY, that setting and the values it takes; with a KEY and a VALUE, changes it
at once. Keys are those of the list, in any letter case.

Switches (ActivityLog, ConfirmFreespace, ConfirmFolders, ConfirmFiles,
ConfirmSSD, DoDSanitize, NSA, DoE, LogFilenames) take yes or no (also
true/false, on/off, 1/0). NumberOfWrites, OverwritePattern and DoEPattern take
a position of their list; "korvane settings KEY" lists the positions and what
each means.

Options:
  --reset     put every setting back at its factory default
  -h, --help  show this help

A key or value that is not valid changes nothing (exit status 2). The windows
read the settings when they start and write them when they quit.
)";

// Shown for Command::Log. It says that an empty standard output with a reason on standard error
// means no log, and that status 1 means logging is off.
constexpr const char* kLog = R"(Usage: korvane log

Prints the activity log on standard output: the lines of the last run that was
recorded, with LF line ends (the file $XDG_STATE_HOME/Korvane X/Korvane X
Log.txt, by default under ~/.local/state, keeps CR LF); control characters of
names are shown as escapes (\e, \r, \xNN). The setting ActivityLog decides
whether runs are recorded. When there is no log, standard output stays empty
and standard error says why; the status is 1 when logging is off.

Options:
  -h, --help  show this help
)";

// Shown for Command::Schedule. The --disks values, their meanings and the --hour range 1 to 24 are
// stated only here, so they must match what "schedule set" accepts.
constexpr const char* kSchedule = R"(Usage: korvane schedule [show]
       korvane schedule set OPTION...
       korvane schedule run

The schedule of unattended free-space shredding, as the windows' schedule panel keeps it
(in the settings file, section [freespaceScheduleDict]). The windows run it at its time
while they are open; "korvane schedule run" runs it on a machine without them, from cron
or a systemd timer (see korvane(1)).

show   the interval, day, hour, which volumes, the chosen volumes, the next run and the
       last run (the default)
set    changes the schedule; the options may be combined and repeated:
  --interval daily|weekly|monthly
  --day DAY       sunday to saturday for weekly; 1st, 15th or 28th for monthly
  --hour HOUR     1 to 24 (24 is the midnight that ends the day), or 1am to 12am
                  and 1pm to 12pm; weekly and monthly runs start one hour later
  --disks none|startup|others|local|all
                  none: only the chosen volumes; startup: the startup volume /;
                  others: every mounted volume but /; local: / and every other
                  mounted volume (others and local leave out network and optical
                  volumes); all: every mounted volume
  --add VOLUME    choose a volume by its name or mount point (korvane volumes)
  --remove VOLUME drop a chosen volume, also one that is not mounted
run    shreds the free space of the schedule's volumes now, as the windows' timer does:
       the volumes --disks takes, then the chosen ones that are mounted; nobody is
       asked. The end is recorded as the last run. A volume whose free space is being
       shredded by another run is not touched.

Options:
  -h, --help  show this help

With nothing scheduled (--disks none and no chosen volume) there is no next run, and
"run" does nothing. Ctrl-C during "run" cancels the fill under way (its files are
removed) and stops before the next volume; the end of the run is still recorded.

Exit status: 0 when done, 1 when a volume was skipped, not mounted, refused or not
filled completely, or nothing is scheduled, 2 when the command line was wrong.
)";

}  // namespace

// Every Command but None returns its own text; Disc's comes from discHelpText beside its command.
// None breaks out to the general help. With no default case, a compiler's switch warning can flag
// a new command that has no help.
std::string helpText(Command command) {
    switch (command) {
        case Command::Shred:
            return kShred;
        case Command::Freespace:
            return kFreespace;
        case Command::Volumes:
            return kVolumes;
        case Command::Settings:
            return kSettings;
        case Command::Log:
            return kLog;
        case Command::Disc:
            return discHelpText();
        case Command::Schedule:
            return kSchedule;
        case Command::None:
            break;
    }
    return kGeneral;
}

}  // namespace korvane::cli
