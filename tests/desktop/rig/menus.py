"""The program's menus as a user reaches them: the context menu on the digits, opened with
a real right click and walked with the keyboard or the pointer, and X popup menus read off
the screen row by row."""

import time
from collections import Counter
from contextlib import contextmanager

from .screen import MENU, near
from .wait import wait_for

# Top-level entries in the order keyboard navigation reaches them (separators are skipped).
QUICK_START, CUSTOM, PAUSE, RESUME, RESET, FONT, OUTLINE, COLOR, OPACITY, HIDE, QUIT = range(1, 12)


KEY_PACE = 0.03  # seconds between key presses, a quick hand's pace


def choose(session, app, position, sub=None):
    """Opens the menu on the digits and picks an entry with the keyboard, as a user can (with
    the pointer where the session's keys cannot reach the menu); returns once the menu has
    closed and the screen shows the choice."""
    if not session.menu_takes_keys:
        choose_by_pointer(session, app, position, sub)
        session.settle(0.2)
        return
    menu, _ = open_menu(session, app)
    for _ in range(position):
        session.key("Down")
        time.sleep(KEY_PACE)
    if sub is not None:
        if app.menus_are_windows:
            opened = len(app.popups())
            session.key("Right")
            wait_for(lambda: len(app.popups()) > opened, what="the submenu")
        else:
            # Measured before the submenu opens next to it in the same colour.
            box = menu_box_at(session, menu[0], menu[1])
            session.key("Right")
            submenu_box(session, box)
        for _ in range(sub - 1):
            session.key("Down")
            time.sleep(KEY_PACE)
    session.key("Return")
    wait_for(lambda: not app.popups(), what="the menu to close")
    session.settle(0.2)


def open_menu(session, app, at=None):
    """Right-clicks the digits (or `at`) and returns (the menu, the point clicked) once the
    menu is open and, where the session sends keys to it, holds the keyboard."""
    px, py = at or app.point_on_digits()
    # A compositor passes the pointer on to a window a moment after it moves there; a press
    # before that reaches nothing.
    session.move(px, py)
    app.wait_pointer()
    with menu_keys_wait(session, app, "the context menu"):
        session.click(px, py, button=3)
        try:
            menu = wait_for(lambda: app.popup_menu(), what="the context menu")
        except TimeoutError as e:
            where = session.input_state() if app.menus_are_windows else ""
            raise TimeoutError(f"{e} after a right click at ({px},{py}) on the window at "
                               f"{app.geometry()}, program alive: {app.alive()}; {where}") from None
        if app.menus_are_windows and keys_go_through_compositor(session):
            # A user types once the menu shows. Before that the compositor may not yet have
            # the surface of the window that took the focus for it, and drops the key: the
            # X focus and the grab are in place a while before the menu is drawn.
            left, top, _, _ = app.geometry(menu)
            wait_for(lambda: menu_box_at(session, left, top), what="the context menu on the screen")
    return menu, (px, py)


def keys_go_through_compositor(session):
    """Whether the session's keys reach an X menu through a Wayland compositor's own keyboard,
    which sends them only to a surface it has focused."""
    return getattr(session, "input", None) is not None and session.screen_readable


@contextmanager
def menu_keys_wait(session, app, what):
    """Around the click that opens a menu: on leaving, waits until the menu holds the keyboard,
    where keys are sent to it. A menu maps before it grabs the keyboard, and the keys sent
    in between go to the window that has the focus, which the timer never is."""
    watch = None
    if session.menu_takes_keys and app.menus_are_windows:
        watch = session.watch_keyboard_grab(app)
    if watch is None:
        yield
        return
    try:
        yield
    except BaseException:
        watch.close()
        raise
    watch.wait(what=f"{what} to take the keyboard")


def menu_offset_from_pointer(session, app):
    """Opens the context menu on the digits and closes it with Escape; returns how far its
    top-left corner lay from the pointer, across and down."""
    (left, top, _, _), at = open_menu(session, app)
    session.key("Escape")
    wait_for(lambda: not app.popups(), what="the menu to close")
    return abs(left - at[0]), abs(top - at[1])


def menu_box_at(session, x, y, width=500, height=600):
    """The box of a menu on the screen in that region (its top left at most a few pixels
    inside), or None: the box of the menu's background colour, if it is menu-sized."""
    box = session.screenshot(x - 2, y - 2, width, height).bounds(
        lambda c: near(c, MENU, 3))
    if box is None or (box[2] - box[0]) * (box[3] - box[1]) < 100 * 100:
        return None
    return box


def submenu_box(session, menu):
    """Waits until a submenu shows on the screen right of the menu whose box is `menu`, and
    returns the submenu's box."""
    # Right of the menu only: the box must not take in the menu's own edge.
    return wait_for(lambda: menu_box_at(session, menu[2] + 3, 2, 500, session.screen_size[1]),
                    what="the submenu on the screen")


def choose_by_pointer(session, app, position, sub=None):
    """choose() with clicks on the entries, as a user can, for a session whose key presses do
    not reach the program (mutter's remote keyboard reaches neither route's menus here). The
    entries are the bands of a menu's rows that hold text, the thin separators left out.
    Returns once the menu has closed."""
    menu, _ = open_menu(session, app)
    left, top, _, _ = app.geometry(menu) if app.menus_are_windows else menu

    def entries(box):
        x0, y0, x1, y1 = box
        shot = session.screenshot(x0, y0, x1 - x0 + 1, y1 - y0 + 1)
        rows = [y for y in range(y0, y1 + 1)
                if any(not near(shot.pixel(x, y), MENU, 3)
                       for x in range(x0 + 4, x1 - 3))]
        return [(x0 + 20, (a + b) // 2) for a, b in runs(rows) if b - a >= 6]

    box = wait_for(lambda: menu_box_at(session, left, top), what="the menu on the screen")
    x, y = entries(box)[position - 1]
    session.glide(x, y)
    session.click(x, y)
    if sub is not None:
        x, y = entries(submenu_box(session, box))[sub - 1]
        session.glide(x, y)
        session.click(x, y)
    wait_for(lambda: not menu_box_at(session, left, top), what="the menu to close")


def runs(rows):
    """[(first, last)] of each run of consecutive numbers in an ascending list."""
    found = []
    for y in rows:
        if found and y == found[-1][1] + 1:
            found[-1][1] = y
        else:
            found.append([y, y])
    return [tuple(r) for r in found]


def menu_rows(session, menu):
    """(top, bottom) screen rows of each line of text in an X popup menu, top to bottom.
    Read it before the pointer highlights an entry."""
    g = menu.get_geometry()
    pos = session.root.translate_coords(menu, 0, 0)
    shot = session.screenshot(pos.x, pos.y, g.width, g.height)
    # The menu's own background is its most common colour; text is what stands out of it.
    background = Counter(c for _, _, c in shot.pixels()).most_common(1)[0][0]
    inked = [y for y in range(shot.y + 2, shot.y + shot.height - 2)
             if sum(1 for x in range(shot.x + 2, shot.x + shot.width - 2)
                    if not near(shot.pixel(x, y), background, 60)) >= 2]
    return runs(inked)


def pick_menu_row(session, menu, index):
    """Clicks the middle of an X popup menu's index-th line of text with the left button."""
    rows = menu_rows(session, menu)
    g = menu.get_geometry()
    pos = session.root.translate_coords(menu, 0, 0)
    top, bottom = rows[index]
    before = session.screenshot(pos.x, pos.y, g.width, g.height)._data
    session.move(pos.x + g.width // 2, (top + bottom) // 2)
    # The menu highlights the entry under the pointer first.
    wait_for(lambda: session.screenshot(pos.x, pos.y, g.width, g.height)._data != before,
             what="the entry under the pointer to light up")
    session.click(pos.x + g.width // 2, (top + bottom) // 2)


def popup_box(before, after):
    """The box (x0, y0, x1, y1) of what a popup changed on the screen between two pictures of
    the same region, or None while nothing changed."""
    xs, ys = [], []
    for (x, y, a), (_, _, b) in zip(before.pixels(), after.pixels()):
        if not near(a, b, 8):
            xs.append(x)
            ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def text_rows(session, box):
    """(top, bottom) screen rows of each line of text in a box on the screen that holds a
    menu, top to bottom: the rows that stand out of the box's most common colour."""
    x0, y0, x1, y1 = box
    shot = session.screenshot(x0, y0, x1 - x0 + 1, y1 - y0 + 1)
    background = Counter(c for _, _, c in shot.pixels()).most_common(1)[0][0]
    inked = [y for y in range(y0 + 2, y1 - 1)
             if sum(1 for x in range(x0 + 2, x1 - 1)
                    if not near(shot.pixel(x, y), background, 60)) >= 2]
    return [r for r in runs(inked) if r[1] - r[0] >= 4]
