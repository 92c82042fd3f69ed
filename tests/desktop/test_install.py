"""Installing into a prefix: the binary, the application menu's entry and its icon."""

import configparser
import os
import shutil
import subprocess
import tempfile
import unittest

from rig.session import Session
from rig.app import PROGRAM
from rig.screen import near

BUILD_DIR = os.path.dirname(os.path.abspath(PROGRAM))
ICON_BACKGROUND = (0x1A, 0x1A, 0x2E)
WHITE = (255, 255, 255)


def pixels_of(image_path, size=64):
    """The image as {(x, y): (r, g, b)}, rendered at size x size by librsvg, as the desktop's
    icon loaders draw an SVG icon."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), image_path],
                         check=True, capture_output=True).stdout
    out = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png, check=True,
                         capture_output=True).stdout
    return {(i % size, i // size): tuple(out[3 * i:3 * i + 3]) for i in range(size * size)}


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(BUILD_DIR, "CMakeCache.txt")):
            raise unittest.SkipTest(f"{PROGRAM} is not in a CMake build folder")
        cls.prefix = tempfile.mkdtemp(prefix="ft-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.entry_path = os.path.join(cls.prefix, "share", "applications",
                                      "floating-timer.desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(cls.entry_path, encoding="utf-8")
        cls.entry = entry["Desktop Entry"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_desktop_entry_is_valid_and_starts_the_installed_binary(self):
        check = subprocess.run(["desktop-file-validate", self.entry_path],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(check.stdout.strip(), "", "the validator has complaints")
        self.assertEqual(self.entry["Type"], "Application")
        self.assertEqual(self.entry["Name[ko]"], "플로팅 타이머")
        self.assertIn("Utility", self.entry["Categories"].split(";"))
        binary = os.path.join(self.prefix, "bin", self.entry["Exec"].split()[0])
        self.assertTrue(os.access(binary, os.X_OK), binary)

    def test_icon_is_the_clock_face_in_the_icon_theme(self):
        name = self.entry["Icon"]
        icon = os.path.join(self.prefix, "share", "icons", "hicolor", "scalable", "apps",
                            name + ".svg")
        self.assertTrue(os.path.isfile(icon), icon)
        px = pixels_of(icon)
        # Dark face, white ring inside (8, 8)-(56, 56), an upright hand and a slanted one.
        for at in ((4, 4), (60, 60), (20, 20), (32, 14), (32, 50), (40, 28)):
            self.assertTrue(near(px[at], ICON_BACKGROUND, 10), (at, px[at]))
        for at in ((32, 9), (32, 55), (9, 32), (55, 32), (32, 20), (32, 28), (38, 35), (43, 37)):
            self.assertTrue(near(px[at], WHITE, 40), (at, px[at]))

    def test_installed_program_shows_its_window(self):
        binary = os.path.join(self.prefix, "bin", self.entry["Exec"].split()[0])
        with Session(tray=False) as s:
            app = s.launch(program=binary)
            x, y, w, _ = app.geometry()
            self.assertEqual((x, y), ((1920 - w) // 2, 162))


if __name__ == "__main__":
    unittest.main()
