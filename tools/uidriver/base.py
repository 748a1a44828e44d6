"""What every part of the driver shares: the paths of the checkout, the
service port and test CA the program was built with (configure()), the
failure of a step, the log and waiting on a condition."""

import os
import sys
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(SOURCE_DIR, "tools")
sys.path.insert(0, os.path.join(TOOLS, "standin"))

SCREEN_W, SCREEN_H = 1280, 1024
CANVAS_W, CANVAS_H = 1024, 768
# The service port and test CA compiled into the program (see configure()).
PORT = 47443
ORIGIN = "https://127.0.0.1:%d" % PORT
TLS_DIR = os.path.join(SOURCE_DIR, "build", "state", "tls")

POLL = 0.2       # seconds between two looks at the screen or the box
PATIENCE = 30.0  # how long a condition may take before the scenario fails


class Failure(AssertionError):
    pass


def configure(port=None, tls_dir=None):
    """The port of the program's compiled-in service address, and the folder
    of the CA it trusts (with the stand-in's server certificate)."""
    global PORT, ORIGIN, TLS_DIR
    if port:
        PORT, ORIGIN = port, "https://127.0.0.1:%d" % port
    if tls_dir:
        TLS_DIR = tls_dir


def log(*parts):
    print("[%7.2f]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def wait_for(what, condition, timeout=PATIENCE, interval=POLL, on_fail=None):
    """Polls condition() until it returns a true value, which is returned.
    Fails after timeout seconds, after calling on_fail() (e.g. to save a
    screenshot)."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() >= deadline:
            if on_fail:
                on_fail()
            raise Failure("timed out after %.0f s waiting for: %s" % (timeout, what))
        time.sleep(interval)

