"""The Windows installer under Wine: a silent install for the user alone, its shortcut and its
entry in HKCU's Uninstall key, the installed program starting on a desktop, and a silent
uninstall that leaves the user's files and that key as they were before; an upgrade and an
uninstall while the timer runs, and a timer that cannot be ended stopping the upgrade with
nothing recorded. Run by the Windows build's ctest (windows/tests.cmake)."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from rig.menus import QUIT, choose
from rig.wait import wait_for
from rig.wine import (WINE, WineSession, drive_c, end, environment, fresh_copy, reg_export,
                      reg_values, windows_render_digits)

SETUP = os.environ.get("FT_SETUP_EXE", "floating-timer-setup.exe")
TEMPLATE = os.environ.get("FT_WINE_TEMPLATE", "")
WINE_DIR = os.environ.get("FT_WINE_DIR", "")
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + r"\FloatingTimer"
NAME = "플로팅 타이머"
PUBLISHER = "플로팅 타이머 프로젝트"
VERSION = os.environ.get("FT_VERSION", "")
# What the build made the installer from, to make an older one of the same script.
SCRIPT = os.environ.get("FT_NSIS_SCRIPT", "")
ICON = os.environ.get("FT_ICON", "")
# The certificate that the build signed with, if any (scripts/setup.sh test makes one).
SIGN_CA = os.environ.get("FT_SIGN_CA", "")
VERSION_PROBE = os.environ.get("FT_VERSION_PROBE", "")
WINDOW_TEXTS_PROBE = os.environ.get("FT_WINDOW_TEXTS_PROBE", "")


def window_texts(session):
    """{title: [control texts]} of the visible windows, as Windows has them."""
    done = subprocess.run([WINE, WINDOW_TEXTS_PROBE], env=session.env(), capture_output=True,
                          timeout=60)
    windows, current = {}, None
    for line in done.stdout.decode(errors="replace").split("\n"):
        if line.startswith("window\t"):
            current = windows.setdefault(line[len("window\t"):].strip(), [])
        elif line.startswith("  ") and current is not None:
            current.append(line.split("\t", 1)[-1])
        elif current and line and not line.startswith("foreground\t"):
            current[-1] += "\n" + line  # a text of several lines
    return windows


def setup_page(session, text):
    """The installer's window once it shows a control whose text holds `text`."""
    def find():
        for title, texts in window_texts(session).items():
            if title.startswith(NAME) and any(text in t for t in texts):
                return texts
        return None
    return wait_for(find, timeout=60, what=f"the installer to show {text!r}")


def version_info(prefix, exe):
    """[(block, name, value)] of a program's version information, as Windows reads it, in the
    order of its list of languages."""
    done = subprocess.run([WINE, VERSION_PROBE, exe], env=environment(prefix),
                          capture_output=True, timeout=120)
    if done.returncode != 0:
        return []
    return [tuple(line.split("\t", 2)) for line in done.stdout.decode().splitlines()]


def installed_folder(prefix):
    found = glob.glob(drive_c(prefix, "users", "*", "AppData", "Local", "Programs",
                              "Floating Timer"))
    return found[0] if found else None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def older_installer(folder, exe):
    """An installer of version 0.0.1 from the same script, around a copy of `exe` that differs
    from it (bytes past a PE file's end change nothing that runs)."""
    old_exe = os.path.join(folder, "old", "floating-timer.exe")
    os.makedirs(os.path.dirname(old_exe))
    shutil.copyfile(exe, old_exe)
    with open(old_exe, "ab") as f:
        f.write(b"\0an older build\0")
    out = os.path.join(folder, "old-setup.exe")
    subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", "-DVERSION=0.0.1",
                    "-DVERSION_QUAD=0.0.1.0", "-DCOPYRIGHT_KO=older",
                    "-DCOMPANY_KO=" + PUBLISHER, "-DEXE=" + old_exe,
                    "-DICON=" + ICON, "-DOUT=" + out, SCRIPT], check=True, timeout=300)
    return out, read(old_exe)


def uninstall_entries(prefix):
    """The subkeys' names under this user's Uninstall key."""
    text = reg_export(prefix, UNINSTALL) or ""
    head = "[" + UNINSTALL.replace("HKCU", "HKEY_CURRENT_USER") + "\\"
    return sorted({line[len(head):-1].split("\\")[0] for line in text.splitlines()
                   if line.startswith(head)})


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
            self.assertEqual(values.get("Publisher"), PUBLISHER)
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


class Identity(unittest.TestCase):
    def test_the_program_and_the_installer_name_the_timer_and_the_project_in_korean(self):
        prefix = fresh_copy(TEMPLATE, os.path.join(WINE_DIR, "installer-identity"))
        self.addCleanup(end, prefix)
        program = os.path.join(os.path.dirname(SETUP), "floating-timer.exe")
        for exe, description in ((program, NAME), (SETUP, NAME + " 설치")):
            with self.subTest(exe=os.path.basename(exe)):
                info = version_info(prefix, exe)
                self.assertTrue(info, "no version information")
                # Korean first: what Properties and Task Manager show on a Korean Windows, and
                # every block names the timer as Start and Apps do.
                self.assertTrue(info[0][0].startswith("0412"), info[0])
                blocks = {}
                for block, name, value in info:
                    blocks.setdefault(block, {})[name] = value
                for block, values in blocks.items():
                    self.assertEqual(values.get("ProductName"), NAME, block)
                    self.assertEqual(values.get("FileVersion"), VERSION, block)
                    for name in ("CompanyName", "LegalCopyright"):
                        self.assertTrue(values.get(name), f"{block} has no {name}")
                        # The project itself, never a placeholder address.
                        self.assertNotRegex(values[name], r"@|example", f"{block} {name}")
                korean = blocks[info[0][0]]
                self.assertEqual(korean.get("FileDescription"), description)
                self.assertEqual(korean.get("CompanyName"), PUBLISHER)
                self.assertIn(PUBLISHER, korean.get("LegalCopyright", ""))


class WithTheTimerRunning(unittest.TestCase):
    """The timer runs all day, so an upgrade or an uninstall almost always meets it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ft-windows-")
        self.addCleanup(self.tmp.cleanup)
        self.session = WineSession(TEMPLATE, os.path.join(WINE_DIR, "installer-running"),
                                   compositor=True)
        self.session.__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        windows_render_digits(self.tmp.name)
        self.old_setup, self.old_exe = older_installer(self.tmp.name,
                                                       os.path.join(os.path.dirname(SETUP),
                                                                    "floating-timer.exe"))

    def install_old_and_run_it(self):
        s = self.session
        self.assertEqual(s.wine(self.old_setup, "/S", timeout=120).returncode, 0)
        folder = installed_folder(s.prefix)
        self.assertEqual(read(os.path.join(folder, "floating-timer.exe")), self.old_exe)
        self.assertEqual(reg_values(reg_export(s.prefix, KEY)).get("DisplayVersion"), "0.0.1")
        app = s.launch(program=os.path.join(folder, "floating-timer.exe"))
        app.wait_shows("00:00")
        return folder, app

    def test_an_upgrade_ends_the_timer_and_keeps_one_entry_with_the_new_version(self):
        s = self.session
        folder, app = self.install_old_and_run_it()
        done = s.wine(SETUP, "/S", timeout=120)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(app.wait_exit(30), 0, "the running timer was not ended")
        new_exe = read(os.path.join(os.path.dirname(SETUP), "floating-timer.exe"))
        self.assertEqual(read(os.path.join(folder, "floating-timer.exe")), new_exe,
                         "the new program is not in place")
        self.assertEqual(sorted(os.listdir(folder)), ["floating-timer.exe", "uninstall.exe"])
        self.assertEqual(uninstall_entries(s.prefix), ["FloatingTimer"])
        values = reg_values(reg_export(s.prefix, KEY))
        self.assertEqual(values.get("DisplayVersion"), VERSION)
        self.assertEqual(values.get("Publisher"), PUBLISHER)
        if SIGN_CA:
            # The uninstaller exists only once installed: its signature is checked here.
            subprocess.run(["osslsigncode", "verify", "-CAfile", SIGN_CA, "-in",
                            os.path.join(folder, "uninstall.exe")], check=True,
                           stdout=subprocess.DEVNULL, timeout=60)

    def test_an_uninstall_ends_the_timer_and_leaves_nothing(self):
        s = self.session
        before_files = user_files(s.prefix)
        before_key = reg_export(s.prefix, UNINSTALL)
        self.assertEqual(s.wine(SETUP, "/S", timeout=120).returncode, 0)
        folder = installed_folder(s.prefix)
        app = s.launch(program=os.path.join(folder, "floating-timer.exe"))
        app.wait_shows("00:00")
        self.assertEqual(s.wine(os.path.join(folder, "uninstall.exe"), "/S",
                                timeout=120).returncode, 0)
        # The uninstaller runs from a copy of itself: its work is done when the folder is gone.
        wait_for(lambda: not os.path.exists(folder), timeout=60,
                 what="the uninstaller to remove the program's folder")
        wait_for(lambda: reg_export(s.prefix, KEY) is None, timeout=30,
                 what="the uninstaller to remove its key")
        self.assertEqual(app.wait_exit(30), 0, "the timer goes on running")
        self.assertEqual(user_files(s.prefix) - before_files, set(), "left behind")
        self.assertEqual(key_contents(reg_export(s.prefix, UNINSTALL)), key_contents(before_key))

    def test_an_interactive_upgrade_asks_in_korean_and_offers_to_start_the_timer(self):
        s = self.session
        folder, app = self.install_old_and_run_it()
        # Declined: the timer goes on, and nothing is installed.
        setup = s._spawn([WINE, SETUP], env=s.env())
        setup_page(s, "설치할 폴더를 선택해 주세요")
        s.key("Return")  # "설치"
        setup_page(s, "타이머를 끝내고 계속할까요?")
        s.key("n")
        self.assertEqual(setup.wait(60), 1)
        self.assertIsNone(app.proc.poll(), "the timer was ended although the user declined")
        self.assertEqual(read(os.path.join(folder, "floating-timer.exe")), self.old_exe)
        self.assertEqual(reg_values(reg_export(s.prefix, KEY)).get("DisplayVersion"), "0.0.1")

        # Accepted: the timer ends, and the last page offers to start the new one.
        setup = s._spawn([WINE, SETUP], env=s.env())
        setup_page(s, "설치할 폴더를 선택해 주세요")
        s.key("Return")
        setup_page(s, "타이머를 끝내고 계속할까요?")
        s.key("Return")  # the default, "yes"
        self.assertEqual(app.wait_exit(30), 0, "the running timer was not ended")
        last = setup_page(s, "설치가 완료되었습니다")
        self.assertIn(NAME + " 시작", last)
        s.key("Return")  # "마침", with the offer ticked as it comes
        self.assertEqual(setup.wait(60), 0)
        wait_for(lambda: "Timer" in window_texts(s), timeout=60,
                 what="the new timer to start from the last page")
        self.assertEqual(read(os.path.join(folder, "floating-timer.exe")),
                         read(os.path.join(os.path.dirname(SETUP), "floating-timer.exe")))
        self.assertEqual(reg_values(reg_export(s.prefix, KEY)).get("DisplayVersion"), VERSION)

    def test_an_interactive_uninstall_asks_in_korean_and_ends_the_timer(self):
        s = self.session
        self.assertEqual(s.wine(SETUP, "/S", timeout=120).returncode, 0)
        folder = installed_folder(s.prefix)
        app = s.launch(program=os.path.join(folder, "floating-timer.exe"))
        app.wait_shows("00:00")
        # It goes on from a copy of itself: the pages tell how far it is.
        s._spawn([WINE, os.path.join(folder, "uninstall.exe")], env=s.env())
        setup_page(s, "제거가 시작됩니다")
        s.key("Return")  # "제거"
        setup_page(s, "타이머를 끝내고 계속할까요?")
        s.key("Return")  # "yes"
        self.assertEqual(app.wait_exit(30), 0, "the running timer was not ended")
        wait_for(lambda: not os.path.exists(folder), timeout=60,
                 what="the uninstaller to remove the program's folder")
        wait_for(lambda: reg_export(s.prefix, KEY) is None, timeout=30,
                 what="the uninstaller to remove its key")

    def test_a_timer_that_does_not_end_stops_the_upgrade_with_nothing_recorded(self):
        s = self.session
        folder, app = self.install_old_and_run_it()
        # Frozen: it never answers, and its program stays in use.
        app.proc.send_signal(signal.SIGSTOP)
        try:
            done = s.wine(SETUP, "/S", timeout=180)
        finally:
            app.proc.send_signal(signal.SIGCONT)
        self.assertEqual(done.returncode, 2, "the installer did not report its stop")
        self.assertEqual(read(os.path.join(folder, "floating-timer.exe")), self.old_exe)
        self.assertEqual(sorted(os.listdir(folder)), ["floating-timer.exe", "uninstall.exe"])
        self.assertEqual(reg_values(reg_export(s.prefix, KEY)).get("DisplayVersion"), "0.0.1")
        self.assertIsNone(app.proc.poll(), "the timer should still run")


if __name__ == "__main__":
    unittest.main()
