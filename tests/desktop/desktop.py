"""The old name of the desktop fixture, kept for scripts/screenshot.py, which still imports
Session from here; the fixture itself is the package rig."""

from rig.session import Session  # noqa: F401
