"""The Debian package on a machine of its own: apt-get installs it, the installed program shows
its digits at the top centre, and apt-get remove takes away every file that it installed.

It installs and removes a system package, so the test command does not run it;
`./scripts/setup.sh deb-test` does (in CI's fresh root), with the package in FT_DEB and a
release build in FT_BUILD_DIR, whose `cmake --install` the package must match."""

import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

from rig.session import Session

DEB = os.environ.get("FT_DEB")
BUILD_DIR = os.environ.get("FT_BUILD_DIR")
PACKAGE = "floating-timer"
BINARY = "/usr/bin/floating-timer"
SUDO = [] if os.geteuid() == 0 else ["sudo"]
# Debian's own additions to a package, which `cmake --install` does not make.
DEBIAN_ONLY = ("/usr/share/doc/", "/usr/share/man/")

installed = {}  # every path the package put in place -> whether it is a folder, read while installed


def apt_get(*args):
    subprocess.run([*SUDO, "apt-get", "-y", "-q", *args], check=True,
                   stdin=subprocess.DEVNULL,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def package_status():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True,
                         text=True)
    return out.stdout.strip() if out.returncode == 0 else "not-installed"


def require_package():
    if not DEB or not BUILD_DIR:
        raise unittest.SkipTest("run by ./scripts/setup.sh deb-test, which sets FT_DEB")


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_package()
        apt_get("install", os.path.abspath(DEB))
        out = subprocess.run(["dpkg-query", "-L", PACKAGE], check=True, capture_output=True,
                             text=True).stdout
        installed.update((p, os.path.isdir(p)) for p in out.splitlines() if p not in ("", "/."))

    def test_files_are_where_cmake_install_puts_them(self):
        self.assertEqual(package_status(), "install ok installed")
        prefix = tempfile.mkdtemp(prefix="ft-cmake-install-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", os.path.join(prefix, "usr")],
                       check=True, stdout=subprocess.DEVNULL)
        by_cmake = set()
        for folder, _, files in os.walk(prefix):
            by_cmake.update("/" + os.path.relpath(os.path.join(folder, f), prefix) for f in files)
        packaged = {p for p, folder in installed.items()
                    if not folder and not p.startswith(DEBIAN_ONLY)}
        self.assertEqual(packaged, by_cmake)
        self.assertIn(BINARY, packaged)
        for path in by_cmake - {BINARY}:
            self.assertTrue(filecmp.cmp(prefix + path, path, shallow=False), path)
        # The desktop entry starts the packaged program from a plain PATH.
        self.assertEqual(shutil.which("floating-timer", path="/usr/local/bin:/usr/bin:/bin"),
                         BINARY)

    def test_installed_program_shows_the_time_at_the_top_centre(self):
        with Session(tray=False) as s:
            app = s.launch(program=BINARY)
            app.wait_shows("00:00", timeout=10)
            x, y, w, _ = app.geometry()
            self.assertEqual((x, y), ((1920 - w) // 2, 162))


class Removed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_package()
        if not installed:
            raise AssertionError("the package was never installed")
        apt_get("remove", PACKAGE)

    def test_nothing_of_the_package_is_left(self):
        # Not even configuration files: dpkg keeps no record of it.
        self.assertTrue(package_status().endswith("not-installed"), package_status())
        files = [p for p, folder in installed.items() if not folder]
        self.assertGreater(len(files), 3, installed)
        # The folders that only this package had, such as its doc folder, go with it too.
        left = [p for p, folder in installed.items()
                if (not folder or PACKAGE in os.path.basename(p)) and os.path.lexists(p)]
        self.assertEqual(left, [])


def load_tests(loader, tests, pattern):
    # Removal after the installed package's tests, whatever their names.
    suite = unittest.TestSuite()
    for case in (Installed, Removed):
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main()
