"""Starts the story service stand-in (standin.py) as a child process and
waits until it serves: the one way the Python tools and tests start it.

    service = StandInProcess(data_dir, tls_dir, port=0, faults=["slow-audio"])
    service.start()          # returns once the stand-in listens
    service.base_url         # https://127.0.0.1:PORT/api/v1
    service.stop()

The stand-in writes its base URL to a ready file once it listens (under
another name first, then renamed), so waiting is waiting for that file. It
stops with the process that started it (it watches its stdin), also when
that process is killed.
"""

import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")
BASE_URL = re.compile(r"^(https://127\.0\.0\.1:(\d+))/api/v1$")
START_TIMEOUT = 180  # seconds; the first start generates the demo data
STOP_TIMEOUT = 20


class StandInError(RuntimeError):
    pass


class StandInProcess:
    """One stand-in process. port 0 lets it pick a free port; callers whose
    program has the address compiled in give that port."""

    def __init__(self, data_dir, tls_dir, port=0, faults=(), extra_args=(),
                 stdout=subprocess.DEVNULL, stderr=None, ready_file=None):
        self.data_dir, self.tls_dir = data_dir, tls_dir
        self.ready_file = ready_file  # None: one in a temporary folder
        self.requested_port = port
        self.initial_faults, self.extra_args = list(faults), list(extra_args)
        self.stdout, self.stderr = stdout, stderr
        self.proc = None
        self.port = None
        self.origin = self.base_url = None
        self.context = ssl.create_default_context(cafile=os.path.join(tls_dir, "ca.pem"))

    def command(self, ready_file):
        cmd = [sys.executable, STANDIN, "--port", str(self.requested_port),
               "--data", self.data_dir, "--tls-dir", self.tls_dir,
               "--ready-file", ready_file, "--exit-on-stdin-eof"]
        if self.initial_faults:
            cmd += ["--faults", ",".join(self.initial_faults)]
        return cmd + self.extra_args

    def start(self, timeout=START_TIMEOUT):
        """Starts the process and waits for its ready file; raises
        StandInError when it exits first or takes longer than timeout
        seconds (None: no limit)."""
        assert self.proc is None
        folder = None
        ready_file = self.ready_file
        if ready_file:
            if os.path.exists(ready_file):
                os.remove(ready_file)
        else:
            folder = tempfile.mkdtemp(prefix="fablemoor-standin-ready-")
            ready_file = os.path.join(folder, "url")
        try:
            self.proc = subprocess.Popen(
                self.command(ready_file), stdin=subprocess.PIPE, stdout=self.stdout,
                stderr=self.stderr, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
            line = wait_for_ready_file(ready_file, self.proc, timeout)
        except BaseException:
            self.stop()
            raise
        finally:
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
        m = BASE_URL.match(line)
        if not m:
            self.stop()
            raise StandInError("the stand-in reported an unexpected address: %r" % line)
        self.base_url, self.origin, self.port = line, m.group(1), int(m.group(2))
        return self.base_url

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self, timeout=STOP_TIMEOUT):
        """SIGTERM, then SIGKILL if it does not exit in time."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if pipe:
                pipe.close()
        self.proc = None


def wait_for_ready_file(path, proc, timeout):
    """The first line of the ready file, once the process has written it."""
    deadline = None if timeout is None else time.monotonic() + timeout
    while not os.path.exists(path):
        if proc.poll() is not None:
            raise StandInError("the stand-in exited with %s before it served"
                               % proc.returncode)
        if deadline is not None and time.monotonic() >= deadline:
            raise StandInError("the stand-in did not serve within %d s" % timeout)
        try:
            proc.wait(0.05)
        except subprocess.TimeoutExpired:
            pass
    with open(path, encoding="utf-8") as f:
        return f.readline().strip()
