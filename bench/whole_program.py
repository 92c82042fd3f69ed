"""Whole-program figures of the timer beside the toolkit's floors, on a private Xvfb.

Start-up (exec to the moment the window's area on screen equals its final look, read from
the X server's damage reports; and how many other frames it showed before that), resident
memory (idle, after redraws driven by real wheel events and after menu openings), what a
second of a running countdown costs without a compositor (the program's X requests, its
thread pool's wakeups, its CPU and the X server's), CPU over a real countdown and over a strip
drag driven by real X motion, with the drag's redraws counted by the X Damage extension. The
session's runtime folder is made on a tmpfs, as a desktop session's /run/user/UID is. Prints
one line per figure as JSON, for bench/run_all.sh to put in its table; with --baseline,
every figure is also measured for a second build of the timer (the "before" of a change), in
the same run: start-up interleaved round by round, the rest one after the other. The strip
drag's sizes, the strip's height and the window at the largest size come from the product's
own rules, as `draw_bench --rules` prints them.

    /usr/bin/python3 bench/whole_program.py --timer build/release/floating-timer \
        --floor build/release/bench/minimal_window --draw-bench build/release/bench/draw_bench \
        [--baseline OTHER/floating-timer] [--runs 21] [--only startup,memory,...]
"""

import argparse
import json
import math
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))

from rig.app import App  # noqa: E402
from rig.processes import end  # noqa: E402
from rig.screen import DESKTOP  # noqa: E402
from rig.session import Session as RigSession  # noqa: E402
from rig.wait import wait_for  # noqa: E402
from test_alarm import start_countdown  # noqa: E402
from Xlib import X, Xatom, error as xerror  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# Seconds of a countdown beyond those measured: before the measurement begins, the dialog
# closes and the first tick shows that the countdown runs, which a loaded machine may slow.
COUNTDOWN_LEAD = 5


# Where the sessions' runtime folders go: a tmpfs, as a desktop session's /run/user/UID is
# (on the disk, the single-instance claim alone costs several milliseconds on a busy machine).
RUNTIME_BASE = "/dev/shm"
# Quiet after a start's last change of its window on screen: its final look.
FINAL_QUIET_S = 0.5


def emit(**figure):
    print(json.dumps(figure), flush=True)


def fs_type(path):
    """The file system type of the mount that holds `path`."""
    best, kind = "", "?"
    path = os.path.realpath(path)
    with open("/proc/mounts") as f:
        for line in f:
            _, mount, fstype, *_ = line.split()
            if (path == mount or path.startswith(mount.rstrip("/") + "/")) and len(mount) > len(best):
                best, kind = mount, fstype
    return kind


class Session(RigSession):
    """The rig's session with its runtime folder on the tmpfs, removed at the end."""

    def __init__(self, **kw):
        super().__init__(runtime_base=RUNTIME_BASE, **kw)

    def stop(self):
        try:
            super().stop()
        finally:
            if getattr(self, "runtime_dir", None):
                shutil.rmtree(self.runtime_dir, ignore_errors=True)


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


def run_ms(pid):
    """Time on a CPU so far of every thread of the process, in ms, from the scheduler's own
    nanosecond counts (finer than the clock ticks of cpu_s)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e6


def is_blank(data):
    """Whether a ZPixmap (BGRX) shows only the desktop."""
    n = len(data) // 4
    r, g, b = DESKTOP
    return data[0::4] == bytes([b]) * n and data[1::4] == bytes([g]) * n and \
        data[2::4] == bytes([r]) * n


def watch_root_damage(s):
    """A connection of its own that hears once of each batch of changes of the screen (damage
    on the root window covers every window on it), until drain() reads it."""
    from Xlib import display as xdisplay
    from Xlib.ext import damage
    d = xdisplay.Display(s.display_name)
    d.damage_query_version()._data  # noqa: B018 - the server needs the version asked first
    d.ft_damage = d.screen().root.damage_create(damage.DamageReportNonEmpty)
    d.sync()
    return d


def drain(d, wait=0.0):
    """Whether the screen changed since the last call, waiting up to `wait` seconds for it; the
    next change after this is reported anew."""
    if not d.pending_events():
        select.select([d.fileno()], [], [], wait)
    seen = False
    while d.pending_events():
        seen = type(d.next_event()).__name__ == "DamageNotify" or seen
    if seen:
        d.damage_subtract(d.ft_damage)
        d.sync()
    return seen


def mapped_area(s, pid, owners):
    """The on-screen rectangle of `pid`'s mapped client window, once there is one."""
    pid_atom, list_atom = s.atom("_NET_WM_PID"), s.atom("_NET_CLIENT_LIST")
    prop = s.root.get_full_property(list_atom, Xatom.WINDOW)
    for wid in prop.value if prop else ():
        try:
            if wid not in owners:
                w = s.d.create_resource_object("window", wid)
                p = w.get_full_property(pid_atom, Xatom.CARDINAL)
                owners[wid] = (w, p.value[0] if p else None)
            w, owner = owners[wid]
            if owner != pid or w.get_attributes().map_state != X.IsViewable:
                continue
            g = w.get_geometry()
            pos = s.root.translate_coords(w, 0, 0)
            x0, y0 = max(0, pos.x), max(0, pos.y)
            x1 = min(s.screen_size[0], pos.x + g.width)
            y1 = min(s.screen_size[1], pos.y + g.height)
            if x1 > x0 and y1 > y0:
                return (x0, y0, x1 - x0, y1 - y0)
        except xerror.XError:
            owners.pop(wid, None)
    return None


def final_look_s(s, watch, program, args=()):
    """One start: seconds from exec until the window's area on screen equals its final look
    (what it shows once nothing has changed there for FINAL_QUIET_S), and how many frames other
    than the desktop and the final look it showed before that. The area is grabbed at each
    batch of damage, at once."""
    owners = {}
    area = None
    looks = []  # (seconds, pixels), each a change from the one before
    drain(watch)
    t0 = time.monotonic()
    proc = s._spawn([program, *args], env=s.env(), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    try:
        changed_at = None
        while time.monotonic() - t0 < 10:
            damaged = drain(watch, 0.0005 if area is None else 0.02)
            if area is None:
                area = mapped_area(s, proc.pid, owners)
                damaged = area is not None
            if area is not None and damaged:
                at = time.monotonic() - t0
                try:
                    data = s.root.get_image(*area, X.ZPixmap, 0xFFFFFFFF).data
                except xerror.XError:
                    continue
                if not looks or data != looks[-1][1]:
                    looks.append((at, data))
                    changed_at = time.monotonic()
            if changed_at is not None and time.monotonic() - changed_at > FINAL_QUIET_S:
                break
        else:
            raise TimeoutError(f"{program} showed no steady frame")
    finally:
        end(proc.pid)
    final = looks[-1][1]
    first_final = next(i for i, (_, data) in enumerate(looks) if data == final)
    others = sum(1 for _, data in looks[:first_final] if not is_blank(data))
    return looks[first_final][0], others


def startup(args):
    programs = {"ours": (args.timer, ()), "fair": (args.floor, ("--fair",)),
                "bare": (args.floor, ())}
    if args.baseline:
        programs["before"] = (args.baseline, ())
    times = {k: [] for k in programs}
    frames = {k: [] for k in programs}
    with Session(compositor=False) as s:
        emit(figure="the session's runtime folder", ours=None, reference=None,
             target="tmpfs, as a desktop session's", met=fs_type(s.runtime_dir) == "tmpfs",
             note=f"{fs_type(s.runtime_dir)} ({RUNTIME_BASE})")
        watch = watch_root_damage(s)
        # Warm the page cache and the font cache first, as a user's second start would be.
        for program, extra in programs.values():
            final_look_s(s, watch, program, extra)
        for _ in range(args.runs):
            for k, (program, extra) in programs.items():
                t, others = final_look_s(s, watch, program, extra)
                times[k].append(t)
                frames[k].append(others)
        watch.close()
    med = {k: statistics.median(v) * 1000 for k, v in times.items()}
    before = {}
    if args.baseline:
        before = dict(before=med["before"])
    emit(figure="start-up to the final look, beside the fair floor, median ms", ours=med["ours"],
         reference=med["fair"], target="<= 1.10x fair floor", met=med["ours"] <= 1.10 * med["fair"],
         runs=args.runs, **before)
    emit(figure="start-up to the final look, beside a window with no text, median ms",
         ours=med["ours"], reference=med["bare"], target="(where the time goes)", met=None,
         **before)
    shown = {k: sum(1 for n in v if n) for k, v in frames.items()}
    extra = dict(before=shown["before"]) if args.baseline else {}
    emit(figure=f"starts that showed a frame other than blank or final, of {args.runs}",
         ours=shown["ours"], reference=shown["fair"], target="0", met=shown["ours"] == 0,
         frames_ours=sum(frames["ours"]), **extra)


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
        time.sleep(0.1)
        s.click(*at, button=3)
        try:
            wait_for(app.popup_menu, timeout=3, what="the context menu")
        except TimeoutError:
            return i
        time.sleep(0.02)
        s.key("Escape")
        wait_for(lambda: app.popup_menu() is None, timeout=3, what="the menu closed")
    return count


def memory_of(args, program):
    """The memory figures of one build of the timer, in a session of its own."""
    got = {}
    # With a compositor the whole window rectangle takes the wheel, whatever size it has.
    with Session(compositor=True) as s:
        app = launch(s, program)
        idle = rss_mb(app.pid)
        got["idle"] = idle
        sent = wheel_redraws(s, app, args.redraws)
        got["sent"] = sent
        s.settle(1.0)
        after_redraws = rss_mb(app.pid)
        got["redraws"] = after_redraws - idle
        anon_idle, file_idle = rss_mb(app.pid, "RssAnon"), rss_mb(app.pid, "RssFile")
        # The first opening loads the menu's fonts (Korean, colour emoji); the rest is what
        # opening it again and again costs.
        opened = menu_openings(s, app, 1)
        s.settle(0.5)
        after_first, anon_first = rss_mb(app.pid), rss_mb(app.pid, "RssAnon")
        half = (args.menus - 1) // 2
        opened += menu_openings(s, app, half)
        anon_half = rss_mb(app.pid, "RssAnon")
        opened += menu_openings(s, app, args.menus - 1 - half)
        got["opened"] = opened
        if opened < args.menus:
            return got
        s.settle(1.0)
        total = rss_mb(app.pid)
        got.update(total=total - idle, anonymous=rss_mb(app.pid, "RssAnon") - anon_idle,
                   file_backed=rss_mb(app.pid, "RssFile") - file_idle,
                   first=after_first - after_redraws, later=total - after_first,
                   later_anonymous=rss_mb(app.pid, "RssAnon") - anon_first,
                   second_half_anonymous=rss_mb(app.pid, "RssAnon") - anon_half,
                   half=1 + half)
    return got


def floors_idle(args):
    with Session(compositor=True) as s:
        found = {}
        for name, extra in (("bare", []), ("fair", ["--fair"])):
            proc = s._spawn([args.floor, *extra], env=s.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
            ref = App(s, proc)
            ref.window  # noqa: B018 - waits until mapped
            s.settle(1.0)
            found[name] = rss_mb(ref.pid)
            end(ref.pid)
        return found


def memory(args):
    jobs = {"ours": args.timer}
    if args.baseline:
        jobs["before"] = args.baseline
    # Each build in a session of its own, at the same time: menu openings take minutes.
    with ThreadPoolExecutor(max_workers=len(jobs) + 1) as pool:
        futures = {k: pool.submit(memory_of, args, p) for k, p in jobs.items()}
        floors = pool.submit(floors_idle, args)
        got = {k: f.result() for k, f in futures.items()}
        floor = floors.result()
    ours, before = got["ours"], got.get("before")

    def was(key):
        return dict(before=before.get(key)) if before else {}

    emit(figure="resident memory idle, beside the fair floor, MB", ours=ours["idle"],
         reference=floor["fair"], target="<= fair floor + 2.5",
         met=ours["idle"] <= floor["fair"] + 2.5, bare_floor_mb=floor["bare"], **was("idle"))
    emit(figure=f"memory growth after {ours['sent']} wheel redraws, MB", ours=ours["redraws"],
         reference=None, target="<= 1", met=ours["redraws"] <= 1, **was("redraws"))
    n = args.menus
    if ours["opened"] < n:
        emit(figure=f"memory growth after {n} menu openings, MB", ours=None, reference=None,
             target="<= 1", met=None, note=f"not measurable: the menu opened {ours['opened']} times")
        return
    emit(figure=f"memory growth after {ours['sent']} redraws and {n} menu openings, MB",
         ours=ours["total"], reference=None, target="<= 1", met=ours["total"] <= 1,
         anonymous_mb=ours["anonymous"], file_backed_mb=ours["file_backed"],
         first_opening_mb=ours["first"], **was("total"))
    emit(figure=f"memory growth over menu openings 2 to {n}, MB", ours=ours["later"],
         reference=None, target="<= 1", met=ours["later"] <= 1, **was("later"))
    emit(figure=f"heap (anonymous memory) growth over menu openings 2 to {n}, MB",
         ours=ours["later_anonymous"], reference=None, target="<= 0.2",
         met=ours["later_anonymous"] <= 0.2, **was("later_anonymous"))
    # Whether it levels off: the second half of the openings beside the first.
    emit(figure=f"heap (anonymous memory) growth over menu openings {ours['half']} to {n}, MB",
         ours=ours["second_half_anonymous"], reference=None, target="levels off",
         met=None, **was("second_half_anonymous"))


def pool_wakeups(pid):
    """Context switches so far of the program's pool threads, by thread."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
        except OSError:
            continue
        if status.get("Name", "").startswith("Thread (pooled"):
            found[tid] = int(status["voluntary_ctxt_switches"]) + \
                int(status["nonvoluntary_ctxt_switches"])
    return found


def count_requests(data):
    """Requests in a stretch of recorded client protocol (little-endian, as this client's)."""
    n = i = 0
    while i + 4 <= len(data):
        words = struct.unpack_from("<H", data, i + 2)[0]
        if words == 0:  # BIG-REQUESTS: the length follows as 32 bits
            words = struct.unpack_from("<I", data, i + 4)[0]
        i += max(1, words) * 4
        n += 1
    return n


class RequestCount:
    """Every request that the client owning `xid` sends while it runs (the RECORD extension)."""

    def __init__(self, s, xid):
        from Xlib import display as xdisplay
        from Xlib.ext import record
        self._record = record
        self.control = xdisplay.Display(s.display_name)
        self.recording = xdisplay.Display(s.display_name)
        self.context = self.control.record_create_context(0, [xid], [{
            "core_requests": (1, 127), "core_replies": (0, 0),
            "ext_requests": (128, 255, 0, 65535), "ext_replies": (0, 0, 0, 0),
            "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
            "client_started": False, "client_died": False}])
        self.control.sync()
        self.requests = 0
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        def heard(reply):
            if reply.category == self._record.FromClient:
                self.requests += count_requests(reply.data)
        self.recording.record_enable_context(self.context, heard)

    def stop(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self._thread.join(10)
        self.control.record_free_context(self.context)
        self.control.close()
        self.recording.close()
        return self.requests


def ticks_of(args, program):
    """What a second of a running countdown costs without a compositor: the program's X
    requests, its pool threads' wakeups, its CPU and the X server's, per second."""
    with Session(compositor=False) as s:
        app = launch(s, program)
        seconds = math.ceil(args.ticks) + COUNTDOWN_LEAD + 5
        start_countdown(s, app, seconds)
        s.settle(0.5)
        shown = app.shot()._data
        wait_for(lambda: app.shot()._data != shown, timeout=3, what="the countdown running")
        count = RequestCount(s, app.window.id)
        pool0 = pool_wakeups(app.pid)
        cpu0, xcpu0 = run_ms(app.pid), run_ms(s.xvfb.pid)
        time.sleep(args.ticks)
        cpu1, xcpu1 = run_ms(app.pid), run_ms(s.xvfb.pid)
        pool1 = pool_wakeups(app.pid)
        requests = count.stop()
    wakeups = sum(n - pool0.get(tid, 0) for tid, n in pool1.items())
    per = args.ticks
    return dict(requests=requests / per, wakeups=wakeups / per,
                cpu_ms=(cpu1 - cpu0) / per, x_cpu_ms=(xcpu1 - xcpu0) / per)


def ticks(args):
    ours = ticks_of(args, args.timer)
    before = ticks_of(args, args.baseline) if args.baseline else None

    def was(key):
        return dict(before=before[key]) if before else {}

    emit(figure="X requests per tick, no compositor", ours=ours["requests"], reference=None,
         target="<= 12", met=ours["requests"] <= 12, **was("requests"))
    emit(figure="pool-thread wakeups per tick, no compositor", ours=ours["wakeups"],
         reference=None, target="0", met=ours["wakeups"] == 0, **was("wakeups"))
    emit(figure="program's CPU per tick, no compositor, ms", ours=ours["cpu_ms"], reference=None,
         target="(where the time goes)", met=None, **was("cpu_ms"))
    emit(figure="X server's CPU per tick, no compositor, ms", ours=ours["x_cpu_ms"],
         reference=None, target="(where the time goes)", met=None, **was("x_cpu_ms"))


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


def with_before(part, args):
    """Runs `part` for the timer and, with --baseline, for the baseline after it, and emits the
    timer's figures with the baseline's beside them as "before"."""
    global emit
    rows = {}
    for key, program in (("ours", args.timer), ("before", args.baseline)):
        if not program:
            continue
        kept, emit = emit, lambda **figure: rows.setdefault(key, []).append(figure)
        try:
            part(argparse.Namespace(**{**vars(args), "timer": program}))
        finally:
            emit = kept
    before = {r["figure"]: r.get("ours") for r in rows.get("before", [])}
    for r in rows.get("ours", []):
        if args.baseline:
            r["before"] = before.get(r["figure"])
        emit(**r)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "release")
    ap = argparse.ArgumentParser()
    ap.add_argument("--timer", default=os.path.join(build, "floating-timer"))
    ap.add_argument("--floor", default=os.path.join(build, "bench", "minimal_window"))
    ap.add_argument("--baseline", default=None,
                    help="another build of the timer, measured beside it as \"before\"")
    ap.add_argument("--draw-bench", default=os.path.join(build, "bench", "draw_bench"),
                    help="the benchmark whose --rules gives the product's sizes")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--redraws", type=int, default=10000)
    ap.add_argument("--menus", type=int, default=2000)
    ap.add_argument("--countdown", type=float, default=60)
    ap.add_argument("--ticks", type=float, default=10,
                    help="seconds of a countdown over which a tick's cost is measured")
    ap.add_argument("--drag", type=float, default=10)
    ap.add_argument("--only", default="startup,memory,ticks,countdown,drag")
    args = ap.parse_args()
    args.timer, args.floor = os.path.abspath(args.timer), os.path.abspath(args.floor)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    args.draw_bench = os.path.abspath(args.draw_bench)
    parts = args.only.split(",")
    if "startup" in parts:
        startup(args)
    if "memory" in parts:
        memory(args)
    if "ticks" in parts:
        ticks(args)
    if "countdown" in parts:
        with_before(countdown_cpu, args)
    if "drag" in parts:
        with_before(lambda a: drag_cpu(a, compositor=True), args)


if __name__ == "__main__":
    main()
