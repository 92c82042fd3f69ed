"""Wine for the Windows tests: prefixes of our own under the build tree, each test in a fresh
copy of one booted template, with its own wineserver, ended by that prefix's `wineserver -k`
(never anyone else's Wine). winemenubuilder is disabled, so nothing reaches the user's menus.

    python3 -m rig.wine boot TEMPLATE            makes the template prefix (once per build)
    python3 -m rig.wine run TEMPLATE DIR -- EXE  runs EXE in a fresh copy DIR of it, then ends
                                                 that prefix's wineserver; exits with EXE's status
    python3 -m rig.wine run-on-x TEMPLATE DIR -- EXE   the same on an X desktop of its own
                                                 (Xvfb and openbox), for Qt's windows platform
    python3 -m rig.wine end FOLDER               ends the wineserver of every prefix in FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile

from . import screen
from .app import App
from .session import Session

WINE = os.environ.get("FT_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("FT_WINESERVER", "/usr/lib/wine/wineserver64")
# No menu entries of Wine's on the user's desktop; no Mono or Gecko download prompt.
DLL_OVERRIDES = "winemenubuilder.exe=d;mscoree=d;mshtml=d"
# The Windows families that the program names, as Wine's font replacements by Linux fonts like
# them (those of src/app/fonts.cpp, and Symbola's outlines for Segoe UI Emoji): each prefix
# plays a Windows 10 without Office, and the program, which has no free look-alikes on Windows,
# asks for them by their Windows names. Such a Windows has Franklin Gothic Medium but not
# Office's Franklin Gothic Heavy, which the program then draws with the Medium. Noto Color Emoji, whose glyphs are colour bitmaps only, is
# visible to Wine by its own name.
FONT_REPLACEMENTS = {
    "Arial Black": "Roboto Black",
    "Impact": "Open Sans Condensed",
    "Consolas": "Inconsolata",
    "Segoe UI Black": "Open Sans",
    "Verdana": "DejaVu Sans",
    "Tahoma": "DejaVu Sans Condensed",
    "Franklin Gothic Medium": "Lato Black",
    "Bahnschrift": "Roboto Condensed",
    "Malgun Gothic": "NanumGothic",
    "Segoe UI Emoji": "Symbola",
}


def environment(prefix, display=None, **extra):
    env = dict(os.environ)
    for k in ("WAYLAND_DISPLAY", "DISPLAY"):
        env.pop(k, None)
    env.update(WINEPREFIX=os.path.abspath(prefix), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES=DLL_OVERRIDES, WINESERVER=WINESERVER)
    if display:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def end(prefix):
    """Ends the prefix's wineserver and every Windows process in it, and waits for that."""
    if not os.path.isdir(prefix):
        return
    env = environment(prefix)
    subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def boot(template):
    """A new prefix at `template`, booted and with its server ended, ready to be copied."""
    if os.path.isdir(template):
        end(template)
        shutil.rmtree(template)
    os.makedirs(os.path.dirname(os.path.abspath(template)), exist_ok=True)
    env = environment(template)
    subprocess.run([WINE, "wineboot", "--init"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    for family, font in FONT_REPLACEMENTS.items():
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", family,
                        "/d", font, "/f"], env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    # The registry reaches its files when the server ends.
    subprocess.run([WINESERVER, "-w"], env=env, check=True, timeout=600)


def fresh_copy(template, prefix):
    """A fresh prefix at `prefix`, a copy of the booted template. Wine's own DLLs and programs
    (drive_c/windows, nearly all of a prefix's 700 MB) are hard links: Windows programs never
    write them. The registry and the users' folders are copies."""
    if os.path.isdir(prefix):
        end(prefix)
        shutil.rmtree(prefix)
    system = os.path.join(os.path.abspath(template), "drive_c", "windows")

    def copy(src, dst):
        if os.path.abspath(src).startswith(system + os.sep):
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)

    shutil.copytree(template, prefix, symlinks=True, copy_function=copy)
    return prefix


def windows_path(prefix, path):
    """The file's path as Windows programs in the prefix see it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def drive_c(prefix, *parts):
    return os.path.join(prefix, "drive_c", *parts)


def reg_export(prefix, key):
    """The text of a registry key as `reg export` writes it, or None where it is absent."""
    with tempfile.TemporaryDirectory(prefix="ft-reg-") as folder:
        path = os.path.join(folder, "key.reg")
        done = subprocess.run([WINE, "reg", "export", key, windows_path(prefix, path), "/y"],
                              env=environment(prefix), capture_output=True, timeout=120)
        if done.returncode != 0 or not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            raw = f.read()
    return raw.decode("utf-16" if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8")


def reg_values(text):
    """{name: value} of the values in `reg export`'s text: strings as str, dwords as int."""
    values = {}
    for line in (text or "").splitlines():
        if not line.startswith('"') or "=" not in line:
            continue
        name, _, data = line.partition("=")
        name = name.strip('"')
        if data.startswith("dword:"):
            values[name] = int(data[len("dword:"):], 16)
        elif data.startswith('"'):
            values[name] = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return values


def windows_render_digits(folder, exe=None):
    """Makes rig.screen's reference digits come from the Windows build's render_digits under
    Wine, so that they have the fonts and the rasteriser of the program on the screen: a
    wrapper in `folder`, which must outlive its use."""
    exe = exe or os.environ.get("RENDER_DIGITS_EXE", "render_digits.exe")
    path = os.path.join(folder, "render_digits")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nQT_QPA_PLATFORM=windows exec "{WINE}" "{exe}" "$@"\n')
    os.chmod(path, 0o700)
    screen.RENDER = path
    return path


class WineApp(App):
    """A Windows program under Wine. Its windows carry the Unix process's PID as Wine's X
    driver sets it; its tray icon is Wine's, docked by Wine's explorer.exe."""

    def tray_icons(self):
        return self.session.embedded_windows()

    def managed(self):
        """Whether Wine has handed the window to the window manager."""
        return not self.window.get_attributes().override_redirect

    def stays_unmanaged(self, quiet=1.0):
        """Wine maps a window of no caption as an unmanaged (override-redirect) X window, and
        hands it to the window manager only once it is activated. The timer's window never
        is by a click (Qt answers WM_MOUSEACTIVATE with MA_NOACTIVATE): so no window manager
        frames it, lists it
        in a taskbar or a pager, or keeps it to one desktop. True if a left click on the digits
        leaves it so."""
        self.session.click(*self.point_on_digits())
        self.session.settle(quiet)
        return not self.managed()


class WineSession(Session):
    """A Session whose programs run under Wine, in a prefix of their own (a fresh copy of the
    template), whose wineserver ends with the session."""

    def __init__(self, template, prefix, **kw):
        super().__init__(**kw)
        self.template = template
        self.prefix = prefix

    def start(self):
        super().start()
        fresh_copy(self.template, self.prefix)

    def stop(self):
        try:
            end(self.prefix)
        finally:
            super().stop()

    def env(self, **extra):
        e = super().env()
        return environment(self.prefix, e["DISPLAY"], XDG_RUNTIME_DIR=e["XDG_RUNTIME_DIR"],
                           **extra)

    def wine(self, *argv, **kw):
        """Runs a Windows program to its end in the session's prefix."""
        return subprocess.run([WINE, *argv], env=self.env(), stdin=subprocess.DEVNULL, **kw)

    app_class = WineApp
    # Windows sends keys to the active window, which stays the one the user works in: the
    # timer is never activated, and its menus are shown without activation, as Qt shows every
    # popup there. Under Wine such keys reach the menu only where the X focus happens to be.
    menu_takes_keys = False

    def launch(self, args=(), env=None, wait_window=True, program=None):
        """Starts the Windows program `program` under Wine."""
        return super().launch((program, *args), env, wait_window, program=WINE)


def main(argv):
    if len(argv) >= 2 and argv[0] == "boot":
        boot(argv[1])
        return 0
    if len(argv) >= 5 and argv[0] == "run" and argv[3] == "--":
        prefix = fresh_copy(argv[1], argv[2])
        try:
            return subprocess.run([WINE, *argv[4:]], env=environment(prefix),
                                  stdin=subprocess.DEVNULL).returncode
        finally:
            end(prefix)
    if len(argv) >= 5 and argv[0] == "run-on-x" and argv[3] == "--":
        with WineSession(argv[1], argv[2], tray=False) as s:
            return s.wine(*argv[4:]).returncode
    if len(argv) == 2 and argv[0] == "end":
        for name in sorted(os.listdir(argv[1]) if os.path.isdir(argv[1]) else []):
            path = os.path.join(argv[1], name)
            if os.path.isfile(os.path.join(path, "system.reg")):
                end(path)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
