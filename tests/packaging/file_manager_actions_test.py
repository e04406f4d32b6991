# SPDX-License-Identifier: GPL-3.0-or-later
"""The "Shred with Korvane X" actions hand every selected path to korvane-x byte for byte.

Each action's command is run the way its file manager runs it, with a stand-in korvane-x first
in PATH that records the arguments it was given. The names are the ones that break careless
quoting: spaces, both quotes, a newline, a tab, a backslash, shell and Exec field codes, and
bytes that are not UTF-8 (which Dolphin alone cannot pass on: korvane-x's own tests cover what
it makes of them).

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

# Each launch records its arguments in a file of its own, renamed into place when complete;
# KORVANE_EXIT_STATUS makes it end as a failing korvane-x would.
STAND_IN = """#!{python}
import os, sys
record = "%s.%d" % (os.environ["KORVANE_RECORD"], os.getpid())
with open(record + ".part", "wb") as out:
    out.write(b"\\0".join(os.fsencode(a) for a in sys.argv[1:]))
os.rename(record + ".part", record)
sys.exit(int(os.environ.get("KORVANE_EXIT_STATUS", "0")))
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

    def records(self):
        return sorted(f for f in os.listdir(self.home) if f.startswith("record.") and not f.endswith(".part"))

    def received(self, launches=1):
        """The arguments of `launches` launches of korvane-x, one list (in order for one launch)."""
        # Each stand-in renames its record into place when it has written it all.
        deadline = time.monotonic() + 60
        while len(self.records()) < launches:
            if time.monotonic() > deadline:
                self.fail("korvane-x was started %d times, not %d" % (len(self.records()), launches))
            time.sleep(0.05)
        got = []
        for name in self.records():
            path = os.path.join(self.home, name)
            with open(path, "rb") as f:
                data = f.read()
            os.unlink(path)
            got.extend(data.split(b"\0") if data else [])
        return got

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
        ]
        for what, path, group in cases:
            with self.subTest(what):
                self.launch_desktop_exec(read_key_file(path, group)["Exec"])
                self.assertEqual(self.received(), self.paths)

    def test_dolphin_service_menu(self):
        # KIO names files as Qt strings decoded from UTF-8, so the launcher hands over U+FFFD in
        # place of each byte that is not UTF-8 (korvane-x lists such a path marked and asks).
        # Everything else arrives as it is, one argument per item.
        exec_line = read_key_file(os.path.join(ACTIONS, "dolphin", "korvane-x-shred.desktop"),
                                  "Desktop Action shred")["Exec"]
        ok, argv = GLib.shell_parse_argv(exec_line)
        self.assertTrue(ok)
        self.assertEqual(argv[1:], ["%F"], "one argument per selected path")
        as_kio_names_them = [p.decode("utf-8", "replace").encode("utf-8") for p in self.paths]
        subprocess.run([argv[0], *as_kio_names_them], check=True)
        got = self.received()
        self.assertEqual(got, as_kio_names_them)
        self.assertIn(b"caf\xef\xbf\xbd latin-1 \xef\xbf\xbd", [os.path.basename(p) for p in got])

    def test_caja_actions_profile(self):
        profile = read_key_file(os.path.join(ACTIONS, "caja", "korvane-x-shred.desktop"), "X-Action-Profile local")
        # With a Schemes key, caja-actions crashes on merely selecting a name that is not UTF-8;
        # items of other schemes reach korvane-x as paths it does not add.
        self.assertNotIn("Schemes", profile)
        # caja-actions puts each path in single quotes the way g_shell_quote does, in place of %F.
        quoted = " ".join(GLib.shell_quote(os.fsdecode(p)) for p in self.paths)
        self.spawn_command_line(profile["Exec"].replace("%F", quoted))
        self.assertEqual(self.received(), self.paths)

    def test_nemo_action(self):
        # Nemo 5.6 with Quote=double puts a backslash before each double quote and backslash of
        # a path and the path in double quotes, joined by spaces in place of %F. (Without Quote
        # it escapes by its own rules and adds a stray byte after each newline; EscapeSpaces
        # does nothing any more.)
        action = read_key_file(os.path.join(ACTIONS, "nemo", "korvane-x-shred.nemo_action"), "Nemo Action")
        self.assertEqual(action["Quote"], "double")
        self.assertNotIn("EscapeSpaces", action)

        def double_quoted(path):
            return '"%s"' % os.fsdecode(path).replace("\\", "\\\\").replace('"', '\\"')

        self.spawn_command_line(action["Exec"].replace("%F", " ".join(double_quoted(p) for p in self.paths)))
        self.assertEqual(self.received(), self.paths)

    def nautilus_extension(self):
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
        # The dialog a person would see, recorded instead.
        self.errors = []
        extension.show_error = lambda text, detail: self.errors.append(text)
        return extension

    def activate(self, extension, paths):
        class Selected:
            def __init__(self, location):
                self.location = location

            def get_location(self):
                return self.location

        items = extension.KorvaneShredMenu().get_file_items([Selected(Gio.File.new_for_path(p)) for p in paths])
        self.assertEqual([i.props.label for i in items], ["Shred with Korvane X"])
        items[0].activate()

    def reap_all(self, extension):
        """Runs Nautilus' main loop until every korvane-x it started has ended and been reaped:
        none may be left a zombie of Nautilus."""
        pids = [p.pid for p in extension._running]
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 60
        while extension._running:
            self.assertLess(time.monotonic(), deadline, "a korvane-x was never reaped")
            context.iteration(True)
        for pid in pids:
            with self.assertRaises(ChildProcessError):
                os.waitpid(pid, os.WNOHANG)

    def test_nautilus_extension(self):
        extension = self.nautilus_extension()
        self.activate(extension, self.paths)
        self.assertEqual(self.received(), self.paths)
        self.reap_all(extension)
        self.assertEqual(self.errors, [])

        # A selection with a remote item offers nothing rather than a part of it.
        remote = Gio.File.new_for_uri("sftp://host/file")
        self.assertEqual(extension.KorvaneShredMenu().get_file_items([type("S", (), {
            "get_location": lambda _self: remote})()]), [])

    def test_nautilus_hands_sixteen_thousand_items_over_in_several_launches(self):
        # More than one launch may carry: each gets a part, and the window merges them.
        extension = self.nautilus_extension()
        many = [os.path.join(os.fsencode(self.home), b"%05d-" % i + b"n" * 150) for i in range(16000)]
        self.assertGreater(sum(len(p) + 9 for p in many), os.sysconf("SC_ARG_MAX"))
        self.activate(extension, many)
        launches = len(extension._running)
        self.assertGreater(launches, 1)
        self.assertEqual(sorted(self.received(launches)), sorted(many))
        self.reap_all(extension)
        self.assertEqual(self.errors, [])

    def test_nautilus_says_so_when_korvane_x_cannot_take_the_items(self):
        extension = self.nautilus_extension()
        with self.subTest("korvane-x ends with a failure"):
            os.environ["KORVANE_EXIT_STATUS"] = "1"
            self.activate(extension, self.paths[:1])
            self.received()
            self.reap_all(extension)
            self.assertEqual(self.errors, ["Korvane X could not take the selected items"])
        with self.subTest("korvane-x is not installed"):
            self.errors.clear()
            os.environ["PATH"] = os.path.join(self.home, "nowhere")
            self.activate(extension, self.paths[:1])
            self.assertEqual(self.errors, ["Korvane X could not be started"])

if __name__ == "__main__":
    unittest.main()
