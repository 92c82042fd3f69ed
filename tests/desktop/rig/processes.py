"""Every process that a session starts, so that each is ended by its PID when the session
ends, also after a failure, and at exit whatever happens."""

import atexit
import signal
import subprocess

live = {}  # PID -> Popen of every process still running


def end(pid, grace=2.0):
    """Ends one process that we started, by its PID: politely first, then for sure."""
    proc = live.pop(pid, None)
    if proc is None or proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    except ProcessLookupError:
        pass


def _end_all():
    for pid in list(live):
        end(pid)


atexit.register(_end_all)


def read_text(path):
    """A small file's text without its surrounding space, or "" while it is not there."""
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def close_quietly(connection):
    """Closes a connection to a server that may be gone already, as at a session's end."""
    try:
        connection.close()
    except Exception:
        pass
