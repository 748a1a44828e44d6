"""The accessibility bus of a session, and the program's accessible tree read
from outside through it (atspi_tree.py)."""

import json
import os
import subprocess

from .base import Failure, log


SYSTEM_PYTHON = "/usr/bin/python3"   # the interpreter Debian's pyatspi belongs to
ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


class AtSpi:
    """A private D-Bus session with the accessibility bus, through which the
    program's accessible tree is read from outside as a screen reader does.

    Qt 5.15's bridge, when the accessibility bus is already up as the
    program starts, registers the program before its connection to that bus
    is made, and the registration is lost ("Error in contacting registry:
    Not connected to D-Bus server"). So the bus is launched only once the
    program runs (launch()): the bridge then connects first and registers
    after."""

    def __init__(self, display, workdir):
        self.display = display
        self.workdir = workdir
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=open(os.path.join(workdir, "dbus.log"), "wb"))
        address = self.daemon.stdout.readline().decode().strip()
        if not address:
            raise Failure("the D-Bus session daemon did not start (see dbus.log)")
        display.env["DBUS_SESSION_BUS_ADDRESS"] = address
        display.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.launcher = None
        log("D-Bus session", address)

    def launch(self):
        self.launcher = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher"], env=self.display.env,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "atspi.log"), "wb"))
        log("accessibility bus launched")

    def tree(self, application, action=None):
        """The showing nodes of the application; with action (role, name,
        action name), first does that action of that node."""
        extra = ["--do"] + list(action) if action else []
        out = subprocess.run([SYSTEM_PYTHON, ATSPI_TREE, application] + extra, env=self.display.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if out.returncode != 0:
            raise Failure("reading the accessible tree failed: %s"
                          % out.stderr.decode(errors="replace")[-2000:])
        return json.loads(out.stdout.decode() or "[]")

    def stop(self):
        for proc in (self.launcher, self.daemon):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

