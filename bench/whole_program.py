"""Whole-program figures of the timer beside a minimal Qt program, on a private Xvfb.

Start-up (exec to the first frame on screen), resident memory (idle, after redraws driven by
real wheel events and after menu openings), CPU over a real countdown and over a strip drag
driven by real X motion, with the drag's redraws counted by the X Damage extension. Prints
one line per figure as JSON, for bench/run_all.sh to put in its table. The strip drag's sizes,
the strip's height and the window at the largest size come from the product's own rules, as
`draw_bench --rules` prints them.

    /usr/bin/python3 bench/whole_program.py --timer build/release/floating-timer \
        --floor build/release/bench/minimal_window --draw-bench build/release/bench/draw_bench \
        [--runs 11] [--only startup,memory,...]
"""

import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))

from rig.app import App  # noqa: E402
from rig.processes import end  # noqa: E402
from rig.session import Session  # noqa: E402
from rig.wait import wait_for  # noqa: E402
from test_alarm import start_countdown  # noqa: E402
from Xlib import X, Xatom, error as xerror  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# Seconds of a countdown beyond those measured: before the measurement begins, the dialog
# closes and the first tick shows that the countdown runs, which a loaded machine may slow.
COUNTDOWN_LEAD = 5


def emit(**figure):
    print(json.dumps(figure), flush=True)


def rss_mb(pid, field="VmRSS"):
    """Resident set in MB: all of it (VmRSS), or its anonymous or file-backed part."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no {field} for {pid}")


def cpu_s(pid):
    """User plus system time of the whole process (every thread), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def has_white(data):
    """Whether a ZPixmap (BGRX) holds a white pixel."""
    i = data.find(b"\xff\xff\xff")
    while i >= 0:
        if i % 4 == 0:
            return True
        i = data.find(b"\xff\xff\xff", i + 1)
    return False


def first_frame_s(s, program, args=()):
    """Seconds from exec to the first white pixel of the program's mapped window on screen."""
    pid_atom, list_atom = s.atom("_NET_WM_PID"), s.atom("_NET_CLIENT_LIST")
    owners = {}
    t0 = time.monotonic()
    proc = s._spawn([program, *args], env=s.env(), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - t0 < 10:
            prop = s.root.get_full_property(list_atom, Xatom.WINDOW)
            for wid in prop.value if prop else ():
                try:
                    if wid not in owners:
                        w = s.d.create_resource_object("window", wid)
                        p = w.get_full_property(pid_atom, Xatom.CARDINAL)
                        owners[wid] = (w, p.value[0] if p else None)
                    w, owner = owners[wid]
                    if owner != proc.pid or w.get_attributes().map_state != X.IsViewable:
                        continue
                    g = w.get_geometry()
                    pos = s.root.translate_coords(w, 0, 0)
                    x0, y0 = max(0, pos.x), max(0, pos.y)
                    x1 = min(s.screen_size[0], pos.x + g.width)
                    y1 = min(s.screen_size[1], pos.y + g.height)
                    if x1 <= x0 or y1 <= y0:
                        continue
                    img = s.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
                    if has_white(img.data):
                        return time.monotonic() - t0
                except xerror.XError:
                    owners.pop(wid, None)
            time.sleep(0.0005)
        raise TimeoutError(f"{program} showed no frame")
    finally:
        end(proc.pid)


def startup(args):
    ours, floor, text_floor = [], [], []
    with Session(compositor=False) as s:
        # Warm the page cache and the font cache first, as a user's second start would be.
        first_frame_s(s, args.timer)
        first_frame_s(s, args.floor)
        first_frame_s(s, args.floor, ["--text"])
        for _ in range(args.runs):
            ours.append(first_frame_s(s, args.timer))
            floor.append(first_frame_s(s, args.floor))
            text_floor.append(first_frame_s(s, args.floor, ["--text"]))
    mine, bare, text = (statistics.median(v) for v in (ours, floor, text_floor))
    emit(figure="start-up to first frame, median ms", ours=mine * 1000, reference=bare * 1000,
         target="<= 1.2x floor and <= 150", met=mine <= min(1.2 * bare, 0.150),
         runs=args.runs)
    emit(figure="start-up beside a minimal window with one line of text, median ms",
         ours=mine * 1000, reference=text * 1000, target="(where the time goes)", met=None)


def launch(s, program):
    proc = s._spawn([program], env=s.env(), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    app = App(s, proc)
    app.window  # noqa: B018 - waits until mapped
    s.settle(1.0)
    return app


def wheel_redraws(s, app, count):
    """`count` real wheel notches on the digits, climbing ten sizes and back, so nearly every
    one is a new drawing and not one of the frames kept from before."""
    start = app.geometry()
    px, py = app.point_on_digits()
    s.move(px, py)
    sent = 0
    while sent < count:
        for up in (True, False):
            for _ in range(10):
                s.press(4 if up else 5)
                s.release(4 if up else 5)
                sent += 1
        # Back at the starting size once the program has handled every notch.
        app.wait_geometry(lambda g: g == start, timeout=10)
    return sent


def menu_openings(s, app, count):
    """Opens the context menu with a real right click and closes it with Escape, `count`
    times; returns how many times it opened."""
    at = app.point_on_digits()
    for i in range(count):
        # A right press within about 50 ms of the menu closing opens nothing; a user's
        # next click comes later than that anyway.
        time.sleep(0.25)
        s.click(*at, button=3)
        try:
            wait_for(app.popup_menu, timeout=3, what="the context menu")
        except TimeoutError:
            return i
        time.sleep(0.05)
        s.key("Escape")
        wait_for(lambda: app.popup_menu() is None, timeout=3, what="the menu closed")
    return count


def memory(args):
    # With a compositor the whole window rectangle takes the wheel, whatever size it has.
    with Session(compositor=True) as s:
        ref = launch(s, args.floor)
        floor_idle = rss_mb(ref.pid)
        end(ref.pid)
        app = launch(s, args.timer)
        idle = rss_mb(app.pid)
        emit(figure="resident memory idle, MB", ours=idle, reference=floor_idle,
             target="<= 32", met=idle <= 32)
        sent = wheel_redraws(s, app, args.redraws)
        s.settle(1.0)
        after_redraws = rss_mb(app.pid)
        emit(figure=f"memory growth after {sent} wheel redraws, MB", ours=after_redraws - idle,
             reference=None, target="<= 1", met=after_redraws - idle <= 1)
        anon_idle, file_idle = rss_mb(app.pid, "RssAnon"), rss_mb(app.pid, "RssFile")
        # The first opening loads the menu's fonts (Korean, colour emoji); the rest is what
        # opening it again and again costs.
        opened = menu_openings(s, app, 1)
        s.settle(0.5)
        after_first = rss_mb(app.pid)
        opened += menu_openings(s, app, args.menus - 1)
        if opened < args.menus:
            emit(figure=f"memory growth after {args.menus} menu openings, MB", ours=None,
                 reference=None, target="<= 1", met=None,
                 note=f"not measurable: the menu opened {opened} times")
            return
        s.settle(1.0)
        total = rss_mb(app.pid)
        emit(figure=f"memory growth after {sent} redraws and {opened} menu openings, MB",
             ours=total - idle, reference=None, target="<= 1", met=total - idle <= 1,
             anonymous_mb=rss_mb(app.pid, "RssAnon") - anon_idle,
             file_backed_mb=rss_mb(app.pid, "RssFile") - file_idle,
             first_opening_mb=after_first - after_redraws)
        emit(figure=f"memory growth over menu openings 2 to {opened}, MB",
             ours=total - after_first, reference=None, target="<= 1",
             met=total - after_first <= 1)


def countdown_cpu(args):
    figure = f"CPU over a {args.countdown:g} s countdown at the default size, s"
    # Long enough for the measured seconds after the lead, so that they end before the alarm.
    seconds = math.ceil(args.countdown) + COUNTDOWN_LEAD
    with Session(compositor=True) as s:
        app = launch(s, args.timer)
        # Before the dialog opens, so that the check below errs on the safe side.
        started = time.monotonic()
        try:
            start_countdown(s, app, seconds)
        except (AttributeError, TimeoutError):
            emit(figure=figure, ours=None, reference=None, target="<= 0.1", met=None,
                 note="not measurable: no dialog to start one")
            return
        s.settle(0.5)
        # A running countdown changes its digits every second.
        shown = app.shot()._data
        wait_for(lambda: app.shot()._data != shown, timeout=3, what="the countdown running")
        begin = cpu_s(app.pid)
        time.sleep(args.countdown)
        used = cpu_s(app.pid) - begin
        if time.monotonic() - started >= seconds:
            emit(figure=figure, ours=None, reference=None, target="<= 0.1", met=None,
                 note=f"not measurable: the {seconds} s countdown ended before the measurement")
            return
        emit(figure=figure, ours=used, reference=None, target="<= 0.1", met=used <= 0.1,
             countdown_s=seconds)


def watch_damage(s, window):
    """Damage reports of the window's every drawing, on a connection of their own."""
    from Xlib import display as xdisplay
    from Xlib.ext import damage
    d = xdisplay.Display(s.display_name)
    d.damage_query_version()._data  # noqa: B018 - the server needs the version asked first
    d.create_resource_object("window", window.id).damage_create(damage.DamageReportRawRectangles)
    d.sync()
    return d


def damage_updates(d, gap_ms=4):
    """Updates of the window reported so far. One drawing shows as a burst of reports (the
    new frame, then the resize it brings) within a few milliseconds; bursts are counted."""
    d.sync()
    stamps = []
    while d.pending_events():
        e = d.next_event()
        if type(e).__name__ == "DamageNotify":  # python-xlib makes its own class per display
            stamps.append(e.timestamp)
    stamps.sort()
    return sum(1 for i, t in enumerate(stamps) if i == 0 or t - stamps[i - 1] > gap_ms)


def product_rules(draw_bench):
    """The product's sizes and strip-drag figures, from its own rules in a fresh window
    (offscreen): see `draw_bench --rules`."""
    out = subprocess.run([draw_bench, "--rules"], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    return json.loads(out)


def drag_cpu(args, compositor):
    rules = product_rules(args.draw_bench)
    strip, largest = rules["strip_height"], rules["max_points"]
    size_at = dict(zip(rules["drag_from_largest"]["dy"], rules["drag_from_largest"]["points"]))
    window = rules["window_at_largest"]
    with Session(compositor=compositor) as s:
        app = launch(s, args.timer)
        x, y, w, h = app.geometry()
        # Down the strip to the largest size first, 25 pixels a motion, up to the first motion
        # at or past the drag the size rule needs from the start-up size.
        sx, sy = x + w // 2, y + h - strip // 2
        s.move(sx, sy)
        time.sleep(0.05)
        s.press()
        for dy in range(0, rules["drag_to_largest_px"] + 25, 25):
            s.move(sx, sy + dy)
            time.sleep(0.02)
        s.release()
        app.wait_geometry(lambda g: (g[2], g[3]) == (window["width"], window["height"]),
                          timeout=10)
        s.settle(1.0)
        x, y, w, h = app.geometry()
        sx, sy = min(x + w // 2, 1900), y + h - strip // 2
        s.move(sx, sy)
        time.sleep(0.05)
        s.press()
        time.sleep(0.1)
        dmg = watch_damage(s, app.window)
        damage_updates(dmg)
        # Up and back by 30 pixels in steps of 3: every motion moves the size by a point or two.
        path = [0, *range(-3, -31, -3), *range(-27, 1, 3)]
        motions = changed = frames = 0
        font = largest
        begin = cpu_s(app.pid)
        t0 = time.monotonic()
        while time.monotonic() - t0 < args.drag:
            dy = path[motions % len(path)]
            s.move(sx, sy + dy)
            motions += 1
            new = size_at[dy]
            changed += new != font
            font = new
            next_at = t0 + motions / 60
            time.sleep(max(0.0, next_at - time.monotonic()))
        used = cpu_s(app.pid) - begin
        s.settle(0.5)
        frames = damage_updates(dmg)
        dmg.close()
        s.release()
        emit(figure=f"CPU over a {args.drag:g} s strip drag at {largest} pt, s", ours=used,
             reference=None, target="keeps up", met=None)
        emit(figure="drag: window updates seen (X Damage) / motions that changed the size",
             ours=frames, reference=changed, target="keeps up", met=frames >= changed,
             motions=motions, cpu_ms_per_change=used * 1000 / max(1, changed))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "release")
    ap = argparse.ArgumentParser()
    ap.add_argument("--timer", default=os.path.join(build, "floating-timer"))
    ap.add_argument("--floor", default=os.path.join(build, "bench", "minimal_window"))
    ap.add_argument("--draw-bench", default=os.path.join(build, "bench", "draw_bench"),
                    help="the benchmark whose --rules gives the product's sizes")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--redraws", type=int, default=10000)
    ap.add_argument("--menus", type=int, default=200)
    ap.add_argument("--countdown", type=float, default=60)
    ap.add_argument("--drag", type=float, default=10)
    ap.add_argument("--only", default="startup,memory,countdown,drag")
    args = ap.parse_args()
    args.timer, args.floor = os.path.abspath(args.timer), os.path.abspath(args.floor)
    args.draw_bench = os.path.abspath(args.draw_bench)
    parts = args.only.split(",")
    if "startup" in parts:
        startup(args)
    if "memory" in parts:
        memory(args)
    if "countdown" in parts:
        countdown_cpu(args)
    if "drag" in parts:
        drag_cpu(args, compositor=True)


if __name__ == "__main__":
    main()
