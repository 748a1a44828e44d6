"""What the stand-in's tests share: a stand-in process on a free port with
a plain HTTPS client of it, and the test case class that runs one with
fresh demo data for each class."""

import contextlib
import hashlib
import http.client
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE = os.environ.get("FABLEMOOR_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(SOURCE, "tools", "standin", "standin.py")
sys.path.insert(0, os.path.dirname(TOOL))
import launch  # noqa: E402

HEX32 = re.compile(r"^[0-9a-f]{32}$")
WAIT = 120  # seconds; a bound on waiting for the process, never a sleep


def tls_dir():
    d = os.environ.get("FABLEMOOR_TLS_DIR") or os.path.join(SOURCE, "build", "state", "tls")
    if not os.path.exists(os.path.join(d, "server.pem")):
        subprocess.run([os.path.join(SOURCE, "tools", "make-ca.sh"), d], check=True,
                       stdout=subprocess.DEVNULL)
    return d


def md5(data):
    return hashlib.md5(data).hexdigest()


class Service(launch.StandInProcess):
    """A stand-in process on a free port."""

    def __init__(self, data_dir, *extra):
        super().__init__(data_dir, tls_dir(), extra_args=extra)
        self.start(WAIT)

    def connection(self):
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context,
                                           timeout=WAIT)

    def request(self, method, target, body=None, headers=None):
        conn = self.connection()
        try:
            conn.request(method, target, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def api(self, method, target, body=None):
        status, headers, raw = self.request(
            method, "/api/v1" + target, body,
            {"Content-Type": "application/x-www-form-urlencoded"})
        return status, raw

    def envelope(self, method, target, body=None):
        return json.loads(self.api(method, target, body)[1])

    def control(self, method, path, payload=None):
        body = json.dumps(payload).encode() if payload is not None else None
        status, _, raw = self.request(method, "/_control/" + path, body)
        return status, json.loads(raw)

    def faults(self, *modes):
        status, reply = self.control("POST", "faults", {"modes": list(modes)})
        assert status == 200, reply
        return reply


    def path(self, url):
        """The request target of one of its absolute URLs."""
        return url[len(self.origin):]

    def raw_socket(self):
        """A TLS connection to it, for requests written by hand."""
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        return self.context.wrap_socket(raw, server_hostname="127.0.0.1")


def accepted(env):
    return env.get("code") == 200 and env.get("result") is True


def png_first_pixel(data):
    """Width, height and the first pixel of an 8-bit RGB PNG, checking the
    CRC of every chunk."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2)
    raw = zlib.decompress(idat)
    assert len(raw) == height * (1 + 3 * width)
    return width, height, raw[1:4]


class ServiceTestCase(unittest.TestCase):
    """One stand-in with fresh demo data for the whole class."""

    extra_args = ()

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="fablemoor-standin-test-")
        cls.data = os.path.join(cls.tmp, "data")
        cls.service = Service(cls.data, *cls.extra_args)
        status, cls.manifest = cls.service.control("GET", "manifest")
        assert status == 200

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def tearDown(self):
        self.service.faults()

    def all_audio(self):
        return [r for records in self.manifest["audio"].values() for r in records]

    def audio_of(self, character_id, index=0):
        return self.manifest["audio"][str(character_id)][index]


    def get_audio(self, record):
        return self.service.request("GET", self.service.path(record["audioUrl"]))

    @contextlib.contextmanager
    def audio_reply(self, record):
        """The reply to a GET of the record's file, its body not yet read."""
        conn = self.service.connection()
        try:
            conn.request("GET", self.service.path(record["audioUrl"]))
            yield conn.getresponse()
        finally:
            conn.close()
