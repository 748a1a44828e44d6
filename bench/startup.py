"""3. Start-up: process start to the first rendered frame of the program's
window against a minimal Qt Quick window of the same build."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from common import log


def first_frame(cmd, env, timeout=30.0):
    """Seconds from process start to the scene graph's first rendered frame."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seen_gl = False
    elapsed = None
    deadline = start + timeout
    try:
        for raw in proc.stderr:
            line = raw.decode("utf-8", "replace")
            if "GL_RENDERER" in line:
                seen_gl = True
            # The threaded loop also logs passes that skip rendering while
            # the window has no surface yet; those come before the GL set-up.
            if "Frame rendered with" in line and (seen_gl or "'software'" in line
                                                  or "'basic'" in line):
                elapsed = time.perf_counter() - start
                break
            if time.perf_counter() > deadline:
                break
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
    if elapsed is None:
        raise SystemExit("bench: no first frame from %s" % cmd[0])
    return elapsed


def bench_startup(args, build, state, results):
    if not os.environ.get("DISPLAY"):
        log("start-up skipped: no display")
        return
    base = dict(os.environ)
    base["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true;qt.scenegraph.general=true"
    # The session's runtime folder, where the program keeps its single-copy
    # lock, is a tmpfs in a desktop session (/run/user/UID): here a folder
    # in the private /tmp of tools/in-private-mounts.sh, also a tmpfs. On
    # the build's disk the lock file's flushes cost the program 1.5 ms a
    # start on an idle disk and 11 ms while other work wrote to it, which
    # no user pays.
    runtime = tempfile.mkdtemp(prefix="xdg-runtime-", dir="/tmp")
    base["XDG_RUNTIME_DIR"] = runtime
    try:
        measure(args, base, build, results)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def measure(args, base, build, results):
    program = [os.path.join(build, "fablemoor")]
    minimal = [os.path.join(build, "bench", "fablemoor_minimal_window")]
    results["startup"] = {}
    # The scene graph the run command gets (OpenGL, here Mesa's software
    # rasteriser under Xvfb), then Qt Quick's own software renderer.
    for backend in ("default", "software"):
        env = dict(base)
        if backend == "software":
            env["QT_QUICK_BACKEND"] = "software"
        first_frame(program, env)
        first_frame(minimal, env)
        times = {"program": [], "minimal": []}
        for i in range(args.startup_runs):
            order = ("program", "minimal") if i % 2 == 0 else ("minimal", "program")
            for who in order:
                times[who].append(first_frame(program if who == "program" else minimal, env))
            log("start-up (%s) run %d: program %.3f s, minimal window %.3f s" %
                (backend, i + 1, times["program"][-1], times["minimal"][-1]))
        results["startup"][backend] = times
