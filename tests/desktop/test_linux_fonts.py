"""Fonts on a Linux desktop: each entry of the font menu draws its own face, and the menus'
Korean texts and symbols show as glyphs, not as the box of a missing character."""

import colorsys
import os
import subprocess
import time
import unittest

from Xlib import error as xerror

from rig.session import Session
from rig.app import MINUTE_STARTED, PROGRAM, STRIP
from rig.menus import (COLOR, CUSTOM, FONT, KEY_PACE, OUTLINE, QUICK_START, choose, menu_rows,
                       open_menu)
from rig.screen import Frame
from rig.wait import wait_for

LABEL = os.environ.get("RENDER_LABEL", os.path.join(os.path.dirname(PROGRAM), "render_label"))
MENU_FONT = ("맑은 고딕,Malgun Gothic,Segoe UI Emoji", 11)  # the Korean face, then the colour emoji face
MISSING = "\U0010FFFD"  # no font has it: the box of a missing character
FAMILIES = ["Arial Black", "Impact", "Consolas", "Segoe UI Black", "Verdana", "Tahoma",
            "Franklin Gothic Heavy", "Bahnschrift"]
TOP = ["\u23F1  빠른 시작", "\u270F\uFE0F  직접 입력...", "\u23F8  일시정지", "\u25B6  계속",
       "\u27F2  리셋", "\U0001F524  폰트 변경", "\u2B55  외곽선 두께", "\U0001F3A8  글자 색상",
       "\U0001F441  투명도", "\u2B07  트레이로 숨기기", "\u274C  완전 종료"]
OUTLINES = ["  없음", "  얇게", "  보통", "  굵게", "  매우 굵게"]
COLOURS = ["  \u26AA 흰색", "  \U0001F518 옅은 회색", "  \U0001FA76 회색", "  \U0001F7E2 초록",
           "  \U0001F535 파랑", "  \U0001F7E1 노랑", "  \U0001F7E0 주황", "  \U0001F534 빨강",
           "  \U0001F7E3 보라", "  \U0001FA77 핑크"]


def ink(width, height, pixel):
    """The light pixels (text on a dark menu) as a set of (x, y)."""
    return {(x, y) for y in range(height) for x in range(width) if sum(pixel(x, y)[:3]) > 384}


def shape(points):
    """Ink moved to its own top-left corner, with the size of its box."""
    x0, y0 = min(x for x, _ in points), min(y for _, y in points)
    w = max(x for x, _ in points) - x0 + 1
    h = max(y for _, y in points) - y0 + 1
    return frozenset((x - x0, y - y0) for x, y in points), (w, h)


def found(template, points, allowed=0.05):
    """Whether the template's ink appears in points, all but a few pixels of its box alike."""
    pts, (w, h) = template
    ax, ay = min(pts, key=lambda p: (p[1], p[0]))
    for x, y in points:
        ox, oy = x - ax, y - ay
        bad = 0
        for ty in range(h):
            for tx in range(w):
                bad += ((tx, ty) in pts) != ((ox + tx, oy + ty) in points)
        if bad <= allowed * w * h:
            return True
    return False


class Glyphs:
    """Renders text in the menus' font on this X server, as the program finds its fonts."""

    def __init__(self, session):
        self.session = session
        self.cache = {}

    def ink(self, text, family=MENU_FONT[0], points=MENU_FONT[1]):
        key = (text, family, points)
        if key not in self.cache:
            path = os.path.join(self.session.runtime_dir, "label.pam")
            subprocess.run([LABEL, text, family, str(points), path],
                           env=self.session.env(QT_QPA_PLATFORM="xcb"), check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            f = Frame.read_pam(path)
            self.cache[key] = ink(f.width, f.height, f.pixel)
        return self.cache[key]

    def boxes(self, text, **font):
        """The characters of text that are drawn as the box of a missing character."""
        box = self.ink(MISSING, **font)
        return [c for c in set(text) if not c.isspace() and c != "\uFE0F"
                and self.ink(c, **font) == box]


def chroma(c):
    return max(c[:3]) - min(c[:3])


def hue_name(pixels):
    """The colour name a user gives to the mean of some saturated pixels."""
    r, g, b = (sum(p[i] for p in pixels) / len(pixels) / 255 for i in range(3))
    hue = colorsys.rgb_to_hsv(r, g, b)[0] * 360
    for name, upto in (("red", 15), ("orange", 40), ("yellow", 70), ("green", 170),
                       ("blue", 250), ("purple", 300), ("pink", 345), ("red", 360)):
        if hue <= upto:
            return name
    return "red"


def popups(app):
    """Every open popup menu of the program, as (x, y, width, height). A submenu that closes
    meanwhile is gone from the server before it is read: it is no longer open."""
    boxes = set()
    for w in app.popups():
        try:
            box = app.geometry(w)
        except xerror.XError:
            continue
        if box[2] > 1:
            boxes.add(box)
    return sorted(boxes)


def screen_ink(session, box):
    x, y, w, h = box
    shot = session.screenshot(x, y, w, h)
    return ink(w, h, lambda px, py: shot.pixel(x + px, y + py))


class FontMenu(unittest.TestCase):
    def test_each_family_from_the_menu_draws_its_own_digits(self):
        with Session(compositor=False) as s:
            app = s.launch()
            shots = {}
            for index, family in enumerate(FAMILIES):
                choose(s, app, FONT, sub=index + 1)
                # The screen shows "00:00" as drawn in that family's face (or its stand-in).
                app.wait_shows("00:00", family=family, timeout=3)
                x, y, w, h = app.geometry()
                shot = s.screenshot(x, y, w, h - STRIP)
                shots[family] = (w, h, [c for _, _, c in shot.pixels()])
            for i, a in enumerate(FAMILIES):
                for b in FAMILIES[i + 1:]:
                    self.assertNotEqual(shots[a], shots[b], f"{a} looks like {b} on screen")


    def test_window_keeps_its_width_as_the_seconds_go_by(self):
        with Session(compositor=True) as s:
            app = s.launch()
            app.ready(*MINUTE_STARTED)  # painted ahead: each is on screen for a second
            choose(s, app, QUICK_START, sub=1)  # "  1분"
            first = int(app.wait_shows_any(MINUTE_STARTED, timeout=3)[3:])
            widths = set()
            end = time.monotonic() + 10
            while time.monotonic() < end:
                widths.add(app.geometry()[2])
                time.sleep(0.05)  # samples the width through ten seconds
            # Ten and more digits went by.
            app.wait_shows_any([f"00:{n:02d}" for n in range(first - 10, first - 14, -1)],
                               timeout=3)
            self.assertEqual(len(widths), 1, f"the window's width took {sorted(widths)}")


class MenuTexts(unittest.TestCase):
    def assert_shown_as_glyphs(self, session, glyphs, box, labels, points=MENU_FONT[1],
                               allowed=0.05):
        shown = screen_ink(session, box)
        for label in labels:
            self.assertEqual(glyphs.boxes(label, points=points), [], f"boxes in {label!r}")
            self.assertTrue(found(shape(glyphs.ink(label, points=points)), shown, allowed),
                            f"{label!r} not on screen")

    def test_box_of_a_missing_character_is_told_apart(self):
        with Session(tray=False) as s:
            glyphs = Glyphs(s)
            self.assertEqual(glyphs.boxes("계" + MISSING), [MISSING])
            label = shape(glyphs.ink("  보통"))
            self.assertFalse(found(label, glyphs.ink("  보" + MISSING)))
            self.assertTrue(found(label, glyphs.ink("  보통  ")))

    def test_menu_and_its_submenus_show_korean_and_symbols(self):
        with Session(compositor=True) as s:
            app = s.launch()
            glyphs = Glyphs(s)
            open_menu(s, app)
            s.settle(0.3)
            (top,) = popups(app)
            self.assert_shown_as_glyphs(s, glyphs, top, TOP)
            for position, labels in ((OUTLINE, OUTLINES), (COLOR, COLOURS)):
                for _ in range(position):
                    s.key("Down")
                    time.sleep(KEY_PACE)
                s.key("Right")
                sub = wait_for(lambda: [b for b in popups(app) if b != top], what="a submenu")
                s.settle(0.3)
                self.assert_shown_as_glyphs(s, glyphs, sub[0], labels)
                s.key("Escape")
                wait_for(lambda: popups(app) == [top], what="the submenu to close")
                for _ in range(position):
                    s.key("Up")
                    time.sleep(KEY_PACE)

    def test_colour_swatches_show_their_colours(self):
        # Each chromatic entry's swatch, as a user names its colour on screen.
        expected = ["green", "blue", "yellow", "orange", "red", "purple", "pink"]
        with Session(compositor=True) as s:
            app = s.launch()
            open_menu(s, app)
            s.settle(0.3)
            (top,) = popups(app)
            for _ in range(COLOR):
                s.key("Down")
                time.sleep(KEY_PACE)
            s.key("Right")
            (sub,) = wait_for(lambda: [w for w in app.popups()
                                       if w.get_geometry().width > 1 and app.geometry(w) != top],
                              what="the colour menu")
            s.settle(0.3)
            x, y, w, h = app.geometry(sub)
            shot = s.screenshot(x, y, w, h)
            rows = menu_rows(s, sub)
            self.assertEqual(len(rows), len(COLOURS))
            seen = []
            for label, (row_top, row_bottom) in zip(COLOURS, rows):
                swatch = [shot.pixel(px, py) for py in range(row_top, row_bottom + 1)
                          for px in range(x, x + w // 2) if chroma(shot.pixel(px, py)) > 60]
                seen.append((label.strip(), hue_name(swatch) if len(swatch) >= 20 else "grey"))
            self.assertEqual([name for _, name in seen[3:]], expected, seen)

    def test_dialog_shows_its_korean_units(self):
        with Session(compositor=True) as s:
            app = s.launch()
            glyphs = Glyphs(s)
            choose(s, app, CUSTOM)
            dialog = wait_for(lambda: next(iter(app.windows_named("시간 입력")), None),
                              what="the custom time dialog")
            s.settle(0.3)
            # Grey on the dialog's own background: the edges blend a little differently.
            self.assert_shown_as_glyphs(s, glyphs, app.geometry(dialog), ["시", "분", "초"],
                                        points=10, allowed=0.15)


if __name__ == "__main__":
    unittest.main()
