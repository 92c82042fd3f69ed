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

