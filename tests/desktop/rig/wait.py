"""Waiting on what can be observed, with timeouts generous enough for a loaded machine."""

import time


def wait_for(predicate, timeout=10.0, interval=0.02, what="condition"):
    """Polls until predicate() returns something true, and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def wait_steady(read, quiet=0.3, timeout=10.0, interval=0.05, what="a steady value"):
    """Polls read() until it has returned the same value for `quiet` seconds on end, and
    returns that value: what a repaint, a move or a resize comes to once it is over."""
    deadline = time.monotonic() + timeout
    value = read()
    since = time.monotonic()
    while True:
        time.sleep(interval)
        now = time.monotonic()
        latest = read()
        if latest != value:
            value, since = latest, now
        elif now - since >= quiet:
            return value
        if now > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what} to stop changing")


def hold(seconds, why):
    """Lets `seconds` go by on purpose: the window in which a test shows that something does
    not happen, or the time that the program must count meanwhile. Nothing can be waited for
    there; `why` says what the time is for."""
    assert why
    time.sleep(seconds)
