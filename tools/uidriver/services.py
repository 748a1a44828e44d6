"""The two stand-ins a session runs the program against: the story service
(tools/standin/standin.py on the program's compiled-in port) and a real
story box (tools/testbox.sh)."""

import fcntl
import hashlib
import json
import os
import ssl
import subprocess
import urllib.request

from . import base
from .base import Failure, log

import launch  # noqa: E402  (tools/standin, which base puts on the path)

BLKFLSBUF = 0x1261   # the ioctl that drops a block device's cached pages


class StandIn:
    """The HTTPS story service stand-in, on the program's compiled-in port."""

    def __init__(self, data_dir, workdir, tls_dir):
        self.data_dir, self.workdir, self.tls_dir = data_dir, workdir, tls_dir
        self.proc = None
        self.context = ssl.create_default_context(cafile=os.path.join(tls_dir, "ca.pem"))
        self._manifest = None

    def start(self, faults=()):
        assert self.proc is None
        with open(os.path.join(self.workdir, "standin.log"), "ab") as errors:
            proc = launch.StandInProcess(self.data_dir, self.tls_dir, port=base.PORT, faults=faults,
                                         stderr=errors,
                                         ready_file=os.path.join(self.workdir, "standin.url"))
            try:
                # The first start generates the demo data, which takes a while.
                proc.start(timeout=120)
            except launch.StandInError as e:
                raise Failure("%s (port %d busy?); see standin.log" % (e, base.PORT))
        self.proc = proc
        log("stand-in serving at", base.ORIGIN)

    def stop(self):
        if self.proc is None:
            return
        self.proc.stop(timeout=10)
        self.proc = None
        log("stand-in stopped")

    def control(self, method, path, payload=None):
        body = json.dumps(payload).encode() if payload is not None else None
        req = urllib.request.Request(base.ORIGIN + "/_control/" + path, data=body, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.context, timeout=10) as r:
            return json.loads(r.read().decode("utf-8"))

    def set_faults(self, *modes):
        return self.control("POST", "faults", {"modes": list(modes)})

    def set_slow(self, chunk_bytes, pause_ms):
        return self.control("POST", "slow", {"chunkBytes": chunk_bytes, "pauseMs": pause_ms})

    def manifest(self):
        if self._manifest is None:
            self._manifest = self.control("GET", "manifest")
        return self._manifest

    def requests(self):
        return self.control("GET", "requests")

    def forget_requests(self):
        self.control("DELETE", "requests")

    def audio_records(self, character_ids):
        m = self.manifest()
        out = []
        for cid in character_ids:
            out += m["audio"][str(cid)]
        return out

    def local_audio(self, record):
        return os.path.join(self.data_dir, "audio", record["characterDir"] + ".SMP")


# ---------------------------------------------------------------- story box

def md5_of(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


class Box:
    """A real FAT16 volume labelled ORVA-BOX on a loop device, mounted at a
    folder through FUSE (tools/testbox.sh); speed: as slow as a USB stick of
    that many MB/s."""

    def __init__(self, workdir, size_mib=128, name="box", speed=None):
        self.image = os.path.join(workdir, name + ".img")
        self.root = os.path.join(workdir, name)
        self.size_mib = size_mib
        self.speed = speed
        self.plugged = False

    def _tool(self, *args):
        res = subprocess.run([os.path.join(base.TOOLS, "testbox.sh")] + list(args),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if res.returncode != 0:
            raise Failure("testbox.sh %s: %s" % (" ".join(args), res.stderr.decode()))

    def plug(self, fresh=False):
        args = ["plug", "--image", self.image, "--mount", self.root, "--size", str(self.size_mib)]
        if fresh:
            args.append("--fresh")
        if self.speed:
            args += ["--speed", str(self.speed)]
        self._tool(*args)
        self.plugged = True
        log("box plugged at", self.root)

    def unplug(self):
        self._tool("unplug", "--mount", self.root)
        self.plugged = False
        log("box unplugged")

    def path(self, relative):
        return os.path.join(self.root, relative)

    def put(self, relative, data, mtime=None):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(full, ns=(mtime, mtime))
        return full

    def files(self):
        """Every file on the box: relative path -> (size, md5, mtime in ns)."""
        out = {}
        for folder, dirs, names in os.walk(self.root):
            for name in names:
                full = os.path.join(folder, name)
                st = os.lstat(full)
                out[os.path.relpath(full, self.root)] = (st.st_size, md5_of(full), st.st_mtime_ns)
        return out

    def names(self):
        out = set()
        for folder, dirs, names in os.walk(self.root):
            for name in names:
                out.add(os.path.relpath(os.path.join(folder, name), self.root))
        return out

    def snapshot(self):
        """Relative path -> (size, modification time) of every file."""
        return {n: (os.stat(self.path(n)).st_size, os.stat(self.path(n)).st_mtime_ns)
                for n in self.names()}

    def forget_cached(self):
        """Drops the box's device from the page cache (the loop device and
        the file under it), so that reads pay the box's rate again. Only
        this device's pages: others' runs share the machine's cache."""
        device = subprocess.run([os.path.join(base.TOOLS, "testbox.sh"), "status", "--mount",
                                 self.root], check=True, capture_output=True,
                                text=True).stdout.split()[0]
        back = subprocess.run(["losetup", "-n", "-O", "BACK-FILE", device],
                              capture_output=True, text=True).stdout.strip()
        with open(device, "rb") as f:
            fcntl.ioctl(f.fileno(), BLKFLSBUF)
        if back:
            with open(back, "rb") as f:
                os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)

    def fuse_pid(self):
        """The process id of the box's FUSE driver (fusefat), from the state
        tools/testbox.sh keeps of each plugged box."""
        state = os.path.join("/dev/disk/.fablemoor-testbox", self.root.replace("/", "%"))
        with open(state) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "fuse" and value:
                    return int(value)
        raise Failure("no FUSE driver recorded for the box at %s" % self.root)
