# SPDX-License-Identifier: GPL-3.0-or-later
# "Shred with Korvane X" in the context menu of Files (Nautilus): hands the selected items to
# the Korvane X window, which starts when it does not run yet. Nothing is shredded here: the
# items land in the window's list, where its confirmations apply when the user starts a run.
import subprocess

import gi

try:
    gi.require_version("Nautilus", "4.0")
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Nautilus  # noqa: E402

PROGRAM = "korvane-x"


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


def hand_over(paths):
    # Arguments as a list and no shell: every byte of every name (spaces, quotes, newlines,
    # bytes that are not UTF-8) reaches the program as it is on disk.
    subprocess.Popen([PROGRAM, *paths], stdin=subprocess.DEVNULL, close_fds=True,
                     start_new_session=True)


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
