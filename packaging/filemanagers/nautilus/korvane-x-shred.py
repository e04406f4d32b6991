# SPDX-License-Identifier: GPL-3.0-or-later
# "Shred with Korvane X" in the context menu of Files (Nautilus): hands the selected items to
# the Korvane X window, which starts when it does not run yet. Nothing is shredded here: the
# items land in the window's list, where its confirmations apply when the user starts a run.
import os
import subprocess
import sys

import gi

try:
    gi.require_version("Nautilus", "4.0")
    GTK_VERSION = "4.0"
except ValueError:
    gi.require_version("Nautilus", "3.0")
    GTK_VERSION = "3.0"
from gi.repository import GLib, GObject, Nautilus  # noqa: E402

PROGRAM = "korvane-x"
# What the kernel adds to each argument beside its bytes: the ending NUL and argv's pointer.
ARGUMENT_OVERHEAD = 1 + 8

# The programs started and not yet ended, each reaped by GLib as it ends, so none is left a
# zombie of Nautilus; kept so that Python never waits for them a second time.
_running = set()


def local_paths(files):
    """The paths of the selected items, or none at all when one of them is not a local file."""
    paths = []
    for info in files:
        location = info.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return []  # a remote item: offer nothing rather than a part of the selection
        paths.append(path)
    return paths


def argument_budget():
    """The bytes of arguments one launch may carry: half of what execve takes for arguments
    and environment together, less the environment, so that a launch never fails for size."""
    limit = os.sysconf("SC_ARG_MAX") if "SC_ARG_MAX" in os.sysconf_names else -1
    if limit <= 0:
        limit = 128 * 1024
    environment = sum(len(k) + len(v) + 2 + 8 for k, v in os.environb.items())
    return max((limit - environment) // 2, 64 * 1024)


def launches(paths, budget):
    """The paths cut into runs that each fit one launch, in the order given. Each launch hands
    its part to the window, which takes every part into its one list."""
    part, size = [], len(PROGRAM) + ARGUMENT_OVERHEAD
    for path in paths:
        cost = len(os.fsencode(path)) + ARGUMENT_OVERHEAD
        if part and size + cost > budget:
            yield part
            part, size = [], len(PROGRAM) + ARGUMENT_OVERHEAD
        part.append(path)
        size += cost
    if part:
        yield part


def show_error(text, detail):
    """Tells the user in a dialog (and Nautilus' log) that the items did not reach Korvane X."""
    print("Korvane X: %s: %s" % (text, detail), file=sys.stderr)
    try:
        gi.require_version("Gtk", GTK_VERSION)
        from gi.repository import Gtk
    except (ValueError, ImportError):
        return
    dialog = Gtk.MessageDialog(message_type=Gtk.MessageType.ERROR, buttons=Gtk.ButtonsType.CLOSE,
                               text=text, secondary_text=detail)
    dialog.connect("response", lambda d, _answer: d.destroy())
    dialog.present()


def ended(pid, status, process):
    _running.discard(process)
    process.returncode = status  # reaped by GLib already
    if os.WIFEXITED(status) and os.WEXITSTATUS(status) != 0:
        show_error("Korvane X could not take the selected items",
                   "korvane-x ended with status %d; Nautilus' log has its message." % os.WEXITSTATUS(status))


def hand_over(paths):
    # Arguments as a list and no shell: every byte of every name (spaces, quotes, newlines,
    # bytes that are not UTF-8) reaches the program as it is on disk.
    for part in launches(paths, argument_budget()):
        try:
            process = subprocess.Popen([PROGRAM, *part], stdin=subprocess.DEVNULL, close_fds=True,
                                       start_new_session=True)
        except OSError as error:
            show_error("Korvane X could not be started", "%s: %s" % (PROGRAM, error.strerror or error))
            return
        _running.add(process)
        GLib.child_watch_add(GLib.PRIORITY_DEFAULT, process.pid, ended, process)


class KorvaneShredMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 calls (files); older ones (window, files).
        paths = local_paths(args[-1])
        if not paths:
            return []
        item = Nautilus.MenuItem(name="KorvaneShredMenu::Shred", label="Shred with Korvane X",
                                 tip="Put the selected items in the list of Korvane X",
                                 icon="korvane-x")
        item.connect("activate", lambda _item: hand_over(paths))
        return [item]

    def get_background_items(self, *args):
        return []
