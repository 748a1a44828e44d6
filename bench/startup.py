"""3. Start-up: process start to the first rendered frame of the program's
window against a minimal Qt Quick window of the same build."""

import os
import signal
import subprocess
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
    runtime = os.path.join(state, "xdg-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    base["XDG_RUNTIME_DIR"] = runtime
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
