"""The Windows installer under Wine: a silent install for the user alone, its shortcut and its
entry in HKCU's Uninstall key, the installed program starting on a desktop, and a silent
uninstall that leaves the user's files and that key as they were before. Run by the Windows
build's ctest (windows/tests.cmake)."""

import glob
import os
import tempfile
import unittest

from rig.menus import QUIT, choose
from rig.wait import wait_for
from rig.wine import WineSession, drive_c, reg_export, reg_values, windows_render_digits

SETUP = os.environ.get("FT_SETUP_EXE", "floating-timer-setup.exe")
TEMPLATE = os.environ.get("FT_WINE_TEMPLATE", "")
WINE_DIR = os.environ.get("FT_WINE_DIR", "")
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + r"\FloatingTimer"
NAME = "플로팅 타이머"


def user_files(prefix):
    """Every file and folder of the prefix's users, but their temporary folders (%TEMP%,
    users/NAME/Temp under Wine, AppData/Local/Temp on Windows): the silent uninstaller runs
    from a copy of itself there, which it cannot remove while it runs, as NSIS's always do."""
    found = set()
    users = drive_c(prefix, "users")
    for root, dirs, files in os.walk(users):
        rel = os.path.relpath(root, users)
        dirs[:] = [d for d in dirs if d != "Temp"]
        found.update(os.path.join(rel, n) for n in dirs + files)
    return found


def key_contents(exported):
    """The subkeys and values of an exported key, without the key's own line."""
    lines = [line for line in (exported or "").splitlines()[1:] if line.strip()]
    return set(lines[1:])


class Installer(unittest.TestCase):
    def test_silent_install_shortcut_key_start_and_silent_uninstall(self):
        with tempfile.TemporaryDirectory(prefix="ft-windows-") as tmp, \
                WineSession(TEMPLATE, os.path.join(WINE_DIR, "installer"), compositor=True) as s:
            windows_render_digits(tmp)
            before_files = user_files(s.prefix)
            before_key = reg_export(s.prefix, UNINSTALL)

            done = s.wine(SETUP, "/S", timeout=120)
            self.assertEqual(done.returncode, 0)

            # Into %LOCALAPPDATA%\Programs\Floating Timer, the program and its uninstaller.
            [folder] = glob.glob(drive_c(s.prefix, "users", "*", "AppData", "Local",
                                         "Programs", "Floating Timer"))
            self.assertEqual(sorted(os.listdir(folder)), ["floating-timer.exe", "uninstall.exe"])
            exe = os.path.join(folder, "floating-timer.exe")
            with open(exe, "rb") as a, open(os.path.join(os.path.dirname(SETUP),
                                                         "floating-timer.exe"), "rb") as b:
                self.assertEqual(a.read(), b.read(), "the installed program is not the built one")

            # The Start menu's shortcut, named in Korean, pointing at the installed program.
            [link] = glob.glob(drive_c(s.prefix, "users", "*", "AppData", "Roaming", "Microsoft",
                                       "Windows", "Start Menu", "Programs", NAME + ".lnk"))
            with open(link, "rb") as f:
                target = f.read()
            self.assertTrue(b"floating-timer.exe" in target
                            or "floating-timer.exe".encode("utf-16-le") in target)

            # Listed among the installed programs, for this user.
            values = reg_values(reg_export(s.prefix, KEY))
            win_folder = "C:" + folder.split("drive_c", 1)[1].replace("/", "\\")
            self.assertEqual(values.get("DisplayName"), NAME)
            self.assertRegex(values.get("DisplayVersion", ""), r"^\d+\.\d+\.\d+$")
            self.assertEqual(values.get("DisplayIcon"), win_folder + r"\floating-timer.exe,0")
            self.assertEqual(values.get("UninstallString"), f'"{win_folder}\\uninstall.exe"')
            self.assertEqual(values.get("QuietUninstallString"),
                             f'"{win_folder}\\uninstall.exe" /S')
            size_kib = os.path.getsize(exe) // 1024
            self.assertGreaterEqual(values.get("EstimatedSize", 0), size_kib)

            # The installed program starts, and quits with status 0.
            app = s.launch(program=exe)
            app.wait_shows("00:00")
            choose(s, app, QUIT)
            self.assertEqual(app.wait_exit(20), 0)

            # The silent uninstall runs from a copy of itself and returns at once: its work
            # is done when the folder has gone.
            done = s.wine(os.path.join(folder, "uninstall.exe"), "/S", timeout=120)
            self.assertEqual(done.returncode, 0)
            wait_for(lambda: not os.path.exists(folder), timeout=60,
                     what="the uninstaller to remove the program's folder")
            wait_for(lambda: reg_export(s.prefix, KEY) is None, timeout=30,
                     what="the uninstaller to remove its key")
            self.assertEqual(user_files(s.prefix) - before_files, set(), "left behind")
            # Nothing under the Uninstall key but what was there before. (A fresh Wine prefix
            # has no such key at all; Windows always has it, and it stays, empty, here.)
            self.assertEqual(key_contents(reg_export(s.prefix, UNINSTALL)),
                             key_contents(before_key))
            self.assertFalse(os.path.exists(link))


if __name__ == "__main__":
    unittest.main()
