# SPDX-License-Identifier: GPL-3.0-or-later
"""The "Shred with Korvane X" actions hand every selected path to korvane-x byte for byte.

Each action's command is run the way its file manager runs it, with a stand-in korvane-x first
in PATH that records the arguments it was given. The names are the ones that break careless
quoting: spaces, both quotes, a newline, a tab, a backslash, shell and Exec field codes, and
bytes that are not UTF-8.

Usage: file_manager_actions_test.py SOURCE_DIR
"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SOURCE_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.getcwd()
ACTIONS = os.path.join(SOURCE_DIR, "packaging", "filemanagers")
DESKTOP_ENTRY = os.path.join(SOURCE_DIR, "src", "desktop", "app", "resources", "korvane-x.desktop")

NAMES = [
    b"plain",
    b"with two  spaces",
    b"it's \"quoted\"",
    b"new\nline and\ttab",
    b"back\\slash \\\" $HOME `id` %F %U ~",
    b"caf\xe9 latin-1 \xff",
    b"-starts-with-dash",
]

STAND_IN = """#!{python}
import os, sys
record = os.environ["KORVANE_RECORD"]
with open(record + ".part", "wb") as out:
    out.write(b"\\0".join(os.fsencode(a) for a in sys.argv[1:]))
os.rename(record + ".part", record)
"""


def read_key_file(path, group):
    # The action files are key files; interpolation and case folding would change them.
    parser = configparser.RawConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser[group]


class Actions(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="korvane-actions-")
        self.addCleanup(shutil.rmtree, self.home)
        bindir = os.path.join(self.home, "bin")
        os.mkdir(bindir)
        stand_in = os.path.join(bindir, "korvane-x")
        with open(stand_in, "w") as f:
            f.write(STAND_IN.format(python=sys.executable))
        os.chmod(stand_in, 0o755)
        self.record = os.path.join(self.home, "record")
        self.saved_env = dict(os.environ)
        self.addCleanup(self.restore_env)
        os.environ["PATH"] = bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        os.environ["KORVANE_RECORD"] = self.record
        items = os.path.join(self.home, b"items".decode())
        os.mkdir(items)
        self.paths = []
        for name in NAMES:
            path = os.path.join(os.fsencode(items), name)
            open(path, "wb").close()
            self.paths.append(path)

    def restore_env(self):
        os.environ.clear()
        os.environ.update(self.saved_env)

    def received(self):
        # The stand-in renames its record into place when it has written it all.
        deadline = time.monotonic() + 60
        while not os.path.exists(self.record):
            if time.monotonic() > deadline:
                self.fail("korvane-x was never started")
            time.sleep(0.05)
        with open(self.record, "rb") as f:
            data = f.read()
        os.unlink(self.record)
        return data.split(b"\0") if data else []

    def launch_desktop_exec(self, exec_line):
        """Runs an Exec line as GLib's desktop-entry launcher does (Thunar, Files, and the
        Desktop Entry rules KIO follows too): %F becomes one argument per local path."""
        entry = os.path.join(self.home, "probe.desktop")
        with open(entry, "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=probe\nExec=%s\n" % exec_line)
        info = Gio.DesktopAppInfo.new_from_filename(entry)
        self.assertIsNotNone(info, exec_line)
        files = [Gio.File.new_for_path(p) for p in self.paths]
        self.assertTrue(info.launch(files, None))

    def spawn_command_line(self, command_line):
        # How Nemo and caja-actions start a command: GLib's shell-like parsing, no shell.
        ok, argv = GLib.shell_parse_argv(command_line)
        self.assertTrue(ok)
        subprocess.run([os.fsencode(a) for a in argv], check=True)

    def test_desktop_entry_actions(self):
        cases = [
            ("the menu entry", DESKTOP_ENTRY, "Desktop Entry"),
            ("Thunar's Send To", os.path.join(ACTIONS, "thunar", "korvane-x-shred.desktop"), "Desktop Entry"),
            ("Dolphin's service menu", os.path.join(ACTIONS, "dolphin", "korvane-x-shred.desktop"),
             "Desktop Action shred"),
        ]
        for what, path, group in cases:
            with self.subTest(what):
                self.launch_desktop_exec(read_key_file(path, group)["Exec"])
                self.assertEqual(self.received(), self.paths)

    def test_caja_actions_profile(self):
        # caja-actions puts each path in single quotes the way g_shell_quote does, in place of %F.
        exec_line = read_key_file(os.path.join(ACTIONS, "caja", "korvane-x-shred.desktop"),
                                  "X-Action-Profile local")["Exec"]
        quoted = " ".join(GLib.shell_quote(os.fsdecode(p)) for p in self.paths)
        self.spawn_command_line(exec_line.replace("%F", quoted))
        self.assertEqual(self.received(), self.paths)

    def test_nemo_action(self):
        # Nemo puts a backslash before quotes, tabs, backslashes and (with EscapeSpaces) spaces,
        # and a newline in single quotes; the paths are joined by spaces in place of %F.
        action = read_key_file(os.path.join(ACTIONS, "nemo", "korvane-x-shred.nemo_action"), "Nemo Action")
        self.assertEqual(action["EscapeSpaces"], "true")
        self.assertNotIn("Quote", action)  # quoting on top of the escapes would keep the backslashes

        def escaped(path):
            out = ""
            for c in os.fsdecode(path):
                if c in "'\"\t\\ ":
                    out += "\\" + c
                elif c == "\n":
                    out += "'\n'"
                else:
                    out += c
            return out

        exec_line = action["Exec"]
        self.spawn_command_line(exec_line.replace("%F", " ".join(escaped(p) for p in self.paths)))
        self.assertEqual(self.received(), self.paths)

    def test_nautilus_extension(self):
        try:
            gi.require_version("Nautilus", "4.0")
            from gi.repository import Nautilus  # noqa: F401
        except (ValueError, ImportError):
            self.skipTest("python3-nautilus is not installed")
        import importlib.util

        loading = importlib.util.spec_from_file_location(
            "korvane_x_shred", os.path.join(ACTIONS, "nautilus", "korvane-x-shred.py"))
        extension = importlib.util.module_from_spec(loading)
        loading.loader.exec_module(extension)

        class Selected:
            def __init__(self, location):
                self.location = location

            def get_location(self):
                return self.location

        provider = extension.KorvaneShredMenu()
        local = [Selected(Gio.File.new_for_path(p)) for p in self.paths]
        items = provider.get_file_items(local)
        self.assertEqual([i.props.label for i in items], ["Shred with Korvane X"])
        items[0].activate()
        self.assertEqual(self.received(), self.paths)

        # A selection with a remote item offers nothing rather than a part of it.
        remote = Selected(Gio.File.new_for_uri("sftp://host/file"))
        self.assertEqual(provider.get_file_items(local[:1] + [remote]), [])


if __name__ == "__main__":
    unittest.main()
