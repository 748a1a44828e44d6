"""Tests of the story service stand-in (tools/standin): its digests, replies
and fault modes, seen by a plain HTTPS client on 127.0.0.1."""

import hashlib
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

SOURCE = os.environ.get("FABLEMOOR_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(SOURCE, "tools", "standin", "standin.py")
sys.path.insert(0, os.path.dirname(TOOL))
import demodata  # noqa: E402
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


class DigestTest(unittest.TestCase):
    """The fast digest is the MD5 of bytes 262144..393215 and nothing else."""

    def test_fast_digest_window(self):
        base = bytes(range(256)) * 2048  # 524288 bytes, no two windows alike
        cases = [
            # size, expected fast digest
            (0, md5(b"")),
            (262144, md5(b"")),
            (262145, md5(base[262144:262145])),
            (393215, md5(base[262144:393215])),
            (393216, md5(base[262144:393216])),
            (524288, md5(base[262144:393216])),
        ]
        with tempfile.TemporaryDirectory() as d:
            for size, expected in cases:
                with self.subTest(size=size):
                    path = os.path.join(d, "f%d" % size)
                    with open(path, "wb") as f:
                        f.write(base[:size])
                    self.assertEqual(demodata.fast_md5_file(path), expected)
                    self.assertEqual(demodata.fast_md5_bytes(base[:size]), expected)
                    self.assertEqual(demodata.md5_file(path), md5(base[:size]))
        self.assertEqual(md5(b""), "d41d8cd98f00b204e9800998ecf8427e")

    def test_bytes_outside_the_window_do_not_count(self):
        a = bytearray(os.urandom(400000))
        b = bytearray(a)
        b[0] ^= 1
        b[262143] ^= 1
        b[393216] ^= 1
        self.assertEqual(demodata.fast_md5_bytes(bytes(a)), demodata.fast_md5_bytes(bytes(b)))
        b[262144] ^= 1
        self.assertNotEqual(demodata.fast_md5_bytes(bytes(a)), demodata.fast_md5_bytes(bytes(b)))

    def test_bench_spec(self):
        for spec, expected in [("", []), ("100x1M,10x20M", [(100, 1 << 20), (10, 20 << 20)]),
                               ("3x5k", [(3, 5120)]), ("2x7", [(2, 7)])]:
            with self.subTest(spec=spec):
                self.assertEqual(demodata.parse_bench_spec(spec), expected)
        for bad in ("x1M", "10", "0x1M", "1x0", "1x3T", "1x4G"):
            with self.subTest(spec=bad), self.assertRaises(ValueError):
                demodata.parse_bench_spec(bad)

    def test_audio_bytes_in_pieces(self):
        # Long files are made piece by piece (random.randbytes() cannot make
        # 2**28 bytes at once); a smaller piece shows the joins here. Files
        # of one piece or less keep the bytes they always had.
        piece = demodata._PIECE
        demodata._PIECE = 1000
        try:
            for size in (1, 999, 1000, 1001, 2500, 3000):
                with self.subTest(size=size):
                    data = demodata.audio_bytes(random.Random(size), size)
                    self.assertEqual(len(data), size)
                    self.assertEqual(data, demodata.audio_bytes(random.Random(size), size))
                    if size <= 1000:
                        self.assertEqual(data, random.Random(size).randbytes(size))
                    else:
                        self.assertEqual(data[:1000], random.Random(size).randbytes(1000))
        finally:
            demodata._PIECE = piece


class DemoDataTest(ServiceTestCase):

    def test_files_match_their_records(self):
        for r in self.all_audio():
            with self.subTest(dir=r["characterDir"]):
                with open(os.path.join(self.data, "audio", r["characterDir"] + ".SMP"), "rb") as f:
                    data = f.read()
                self.assertEqual(len(data), r["fileSize"])
                self.assertEqual(md5(data), r["audioMd5"])
                self.assertEqual(md5(data[262144:393216]), r["audioFastMd5"])
                self.assertRegex(r["audioMd5"], HEX32)
                self.assertRegex(r["audioFastMd5"], HEX32)

    def test_sizes_cover_both_digests(self):
        sizes = [r["fileSize"] for r in self.all_audio()]
        for border in (393215, 393216, 393217):
            self.assertIn(border, sizes)
        self.assertTrue(any(s < 10000 for s in sizes))
        self.assertTrue(any(4500000 <= s <= 5300000 for s in sizes))
        self.assertLess(max(sizes), 0x7FFFFFFF)

    def test_characters(self):
        en, el = self.manifest["characters"]["en"], self.manifest["characters"]["el"]
        self.assertGreaterEqual(len(en), 8)
        self.assertEqual([c["characterId"] for c in en], [c["characterId"] for c in el])
        for c_en, c_el in zip(en, el):
            self.assertNotEqual(c_en["title"], c_el["title"])
            self.assertRegex(c_el["title"] + c_el["description"], "[\u0370-\u03ff]")
            self.assertTrue(c_en["description"])
            count = len(self.manifest["audio"][str(c_en["characterId"])])
            self.assertTrue(3 <= count <= 6, count)
        # Row ids, character ids and unique ids are three different numbers.
        self.assertNotEqual([c["id"] for c in en], [c["characterId"] for c in en])
        self.assertEqual(len({c["characterId"] for c in en}), len(en))
        # "order" does not follow the list.
        self.assertNotEqual([c["order"] for c in en], sorted(c["order"] for c in en))

    def test_nested_folders(self):
        dirs = [r["characterDir"] for r in self.all_audio()]
        self.assertEqual(len(set(dirs)), len(dirs))
        for d in dirs:
            self.assertRegex(d, r"^STORIES/(C\d\d|CUSTOM)/S\d{3}$")

    def test_images_are_distinct_pngs(self):
        colours = set()
        records = self.manifest["characters"]["en"] + self.manifest["joker"]["en"]
        for r in records:
            for key in ("characterImage", "gridImage"):
                with self.subTest(url=r[key]):
                    self.assertTrue(r[key].startswith(self.service.origin + "/images/"))
                    status, headers, body = self.service.request("GET", r[key][len(self.service.origin):])
                    self.assertEqual(status, 200)
                    self.assertEqual(headers["Content-Type"], "image/png")
                    width, height, pixel = png_first_pixel(body)
                    self.assertGreater(width, 32)
                    if key == "characterImage":
                        colours.add(pixel)
        self.assertEqual(len(colours), len(records))


class GenerationTest(unittest.TestCase):

    def test_seeded_and_kept(self):
        with tempfile.TemporaryDirectory() as d:
            a = demodata.generate(os.path.join(d, "a"))
            b = demodata.load_or_generate(os.path.join(d, "b"))
            self.assertEqual(a, b)
            with open(os.path.join(d, "b", "audio", "STORIES", "C02", "S001.SMP"), "rb") as f:
                self.assertEqual(md5(f.read()), a["audio"]["202"][0]["audioMd5"])
            # A second start keeps the files as they are...
            path = os.path.join(d, "b", "audio", "STORIES", "C01", "S002.SMP")
            os.utime(path, (1, 1))
            demodata.load_or_generate(os.path.join(d, "b"))
            self.assertEqual(os.stat(path).st_mtime, 1)
            # ...unless one is missing: then the set is made again.
            os.remove(os.path.join(d, "b", "audio", "STORIES", "C03", "S001.SMP"))
            self.assertEqual(demodata.load_or_generate(os.path.join(d, "b")), a)
            self.assertNotEqual(os.stat(path).st_mtime, 1)
            # Another seed gives other bytes.
            c = demodata.generate(os.path.join(d, "c"), seed=7)
            self.assertNotEqual(c["audio"]["201"][1]["audioMd5"], a["audio"]["201"][1]["audioMd5"])


class EnvelopeTest(ServiceTestCase):

    CHARACTER_TYPES = {"id": int, "characterId": int, "characterUniqueId": int, "joker": bool,
                       "order": int, "title": str, "description": str,
                       "characterImage": str, "gridImage": str}
    AUDIO_TYPES = {"id": int, "characterId": int, "characterDir": str, "fileSize": int,
                   "audioUrl": str, "audioMd5": str, "audioFastMd5": str}

    def check_types(self, record, types):
        for key, kind in types.items():
            self.assertIn(key, record)
            self.assertIs(type(record[key]), kind, key)

    def test_catalogue_and_custom_character(self):
        for lang in ("en", "el"):
            with self.subTest(lang=lang):
                env = self.service.envelope("GET", "/characters?language_code=" + lang)
                self.assertTrue(accepted(env))
                self.assertIs(type(env["code"]), int)
                self.assertEqual(env["data"], self.manifest["characters"][lang])
                for c in env["data"]:
                    self.check_types(c, self.CHARACTER_TYPES)
                    self.assertFalse(c["joker"])
                env = self.service.envelope("GET", "/characters?language_code=%s&joker=1" % lang)
                self.assertTrue(accepted(env))
                self.assertEqual(len(env["data"]), 1)
                self.check_types(env["data"][0], self.CHARACTER_TYPES)
                self.assertTrue(env["data"][0]["joker"])
                self.assertEqual(env["data"][0]["characterId"], self.manifest["jokerCharacterId"])

    def test_audio_list(self):
        a1, a5 = self.manifest["audio"]["201"], self.manifest["audio"]["205"]
        joker = self.manifest["audio"][str(self.manifest["jokerCharacterId"])]
        cases = [
            # body, expected records (None: refused)
            ("&ids[]=201&ids[]=205", a1 + a5),
            ("&ids[]=205&ids[]=201", a5 + a1),
            ("ids%5B%5D=201&ids%5B%5D=205", a1 + a5),
            ("&ids[]=201&ids[]=201", a1),
            ("", []),
            ("&ids[]=4242&ids[]=x", []),
            ("&joker=VAD2026", joker),
            ("&ids[]=201&joker=VAD2026", a1 + joker),
            ("&ids[]=201&joker=VAD%32026", a1 + joker),
            ("&ids[]=201&joker=", a1),
            ("&ids[]=201&joker=WRONG", None),
            ("&ids[]=201&joker=vad2026", None),
            ("&ids[]=201&joker=VAD2026 ", None),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                env = self.service.envelope("POST", "/da/audio?language_code=el", body.encode())
                if expected is None:
                    self.assertFalse(accepted(env))
                    self.assertNotEqual(env["code"], 200)
                    self.assertEqual(env["data"], [])
                else:
                    self.assertTrue(accepted(env))
                    self.assertEqual(env["data"], expected)
        for r in a1 + joker:
            self.check_types(r, self.AUDIO_TYPES)
        self.assertEqual({r["characterId"] for r in a1}, {201})
        self.assertEqual({r["characterId"] for r in joker}, {self.manifest["jokerCharacterId"]})
        for r in a1 + joker:
            self.assertEqual(r["audioUrl"],
                             self.service.origin + "/audio/" + r["characterDir"] + ".SMP")

    def test_records_without_character(self):
        # Switched at run time, and back: the records are the same but for
        # "characterId".
        a1 = self.manifest["audio"]["201"]
        stripped = [{k: v for k, v in r.items() if k != "characterId"} for r in a1]
        for name, expected in ((False, stripped), (True, a1)):
            with self.subTest(characterId=name):
                status, reply = self.service.control("POST", "records", {"characterId": name})
                self.assertEqual((status, reply), (200, {"characterId": name}))
                env = self.service.envelope("POST", "/da/audio?language_code=el", b"&ids[]=201")
                self.assertEqual(env["data"], expected)
        status, _ = self.service.control("POST", "records", {"characterId": "no"})
        self.assertEqual(status, 400)

    def test_requests_that_are_not_accepted(self):
        for method, target in [("GET", "/characters?language_code=fr"),
                               ("GET", "/characters?language_code="),
                               ("GET", "/characters"),
                               ("POST", "/da/audio?language_code="),
                               ("GET", "/da/audio?language_code=en"),
                               ("POST", "/characters?language_code=en"),
                               ("GET", "/nothing")]:
            with self.subTest(method=method, target=target):
                env = self.service.envelope(method, target, b"&ids[]=201" if method == "POST" else None)
                self.assertFalse(accepted(env))
                self.assertEqual(env["data"], [])

    def test_probe_page_and_unknown_paths(self):
        status, headers, body = self.service.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        for path in ("/nothing", "/audio/STORIES/C01/S999.SMP", "/audio/../manifest.json",
                     "/manifest.json", "/images/%2e%2e/manifest.json"):
            with self.subTest(path=path):
                self.assertEqual(self.service.request("GET", path)[0], 404)

    def test_audio_download(self):
        r = self.audio_of(205)
        status, headers, body = self.service.request("GET", r["audioUrl"][len(self.service.origin):])
        self.assertEqual(status, 200)
        self.assertEqual(int(headers["Content-Length"]), r["fileSize"])
        self.assertEqual(md5(body), r["audioMd5"])
        status, headers, body = self.service.request("HEAD", r["audioUrl"][len(self.service.origin):])
        self.assertEqual((status, int(headers["Content-Length"]), body), (200, r["fileSize"], b""))

    def test_keep_alive(self):
        conn = self.service.connection()
        try:
            for path in ("/", "/api/v1/characters?language_code=en", self.audio_of(201)["audioUrl"]):
                conn.request("GET", path.replace(self.service.origin, ""))
                resp = conn.getresponse()
                resp.read()
                self.assertEqual(resp.status, 200)
                if path == "/":
                    first = conn.sock
                self.assertIs(conn.sock, first)
        finally:
            conn.close()

    def test_request_log(self):
        self.service.control("DELETE", "requests")
        self.service.api("POST", "/da/audio?language_code=en", b"&ids[]=4&joker=A B&C")
        self.service.request("GET", "/")
        status, log = self.service.control("GET", "requests")
        self.assertEqual(status, 200)
        self.assertEqual([(e["method"], e["target"]) for e in log],
                         [("POST", "/api/v1/da/audio?language_code=en"), ("GET", "/")])
        self.assertEqual(log[0]["body"], "&ids[]=4&joker=A B&C")
        self.assertEqual(log[0]["headers"]["content-type"], "application/x-www-form-urlencoded")
        self.assertIn("Content-Type: application/x-www-form-urlencoded", log[0]["headerLines"])


class FaultTest(ServiceTestCase):

    def get_audio(self, record):
        return self.service.request("GET", record["audioUrl"][len(self.service.origin):])

    def test_api_modes(self):
        requests = [("GET", "/characters?language_code=en", None),
                    ("GET", "/characters?language_code=el&joker=1", None),
                    ("POST", "/da/audio?language_code=en", b"&ids[]=201")]
        for mode in ("http500", "html", "result-false"):
            self.service.faults(mode)
            for method, target, body in requests:
                with self.subTest(mode=mode, target=target):
                    status, raw = self.service.api(method, target, body)
                    if mode == "http500":
                        self.assertEqual(status, 500)
                        env = json.loads(raw)
                        self.assertEqual((env["code"], env["result"]), (500, False))
                    elif mode == "html":
                        self.assertRaises(ValueError, json.loads, raw)
                        self.assertIn(b"<html>", raw)
                    else:
                        env = json.loads(raw)
                        self.assertEqual((env["code"], env["result"]), (200, False))
                        self.assertTrue(env["data"])
            # Files and the probe are spared.
            self.assertEqual(self.service.request("GET", "/")[0], 200)
            self.assertEqual(self.get_audio(self.audio_of(201))[0], 200)

    def test_refuse_code(self):
        self.service.faults("refuse-code")
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=201&joker=VAD2026")
        self.assertFalse(accepted(env))
        self.assertNotEqual(env["code"], 200)
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=201")
        self.assertTrue(accepted(env))

    def test_escaping_dirs(self):
        self.service.faults("escaping-dirs")
        for body in (b"&ids[]=201&ids[]=202", b""):
            with self.subTest(body=body):
                env = self.service.envelope("POST", "/da/audio?language_code=en", body)
                self.assertTrue(accepted(env))
                dirs = [r["characterDir"] for r in env["data"]]
                self.assertEqual([d for d in dirs if not d.startswith("STORIES/")],
                                 ["../x", "/abs", "C:/x", "a\\..\\b", ""])
                normal = self.manifest["audio"]["201"] + self.manifest["audio"]["202"] if body else []
                self.assertEqual([r for r in env["data"] if r["characterDir"].startswith("STORIES/")],
                                 normal)
                for r in env["data"]:
                    self.assertTrue(r["audioUrl"].startswith(self.service.origin + "/audio/"))
                    self.assertRegex(r["audioMd5"], HEX32)

    def test_case_twins(self):
        self.service.faults("case-twins")
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=201&ids[]=202")
        self.assertTrue(accepted(env))
        normal = self.manifest["audio"]["201"] + self.manifest["audio"]["202"]
        twin = env["data"][1]
        self.assertEqual(env["data"][:1] + env["data"][2:], normal)
        self.assertNotEqual(twin["characterDir"], normal[0]["characterDir"])
        self.assertEqual(twin["characterDir"].lower(), normal[0]["characterDir"].lower())
        for key in ("audioUrl", "fileSize", "audioMd5", "audioFastMd5"):
            self.assertEqual(twin[key], normal[-1][key])

    def test_solo_500(self):
        # Only character 203 asked for alone fails; with others, with a code,
        # or another character alone, it is answered; a count runs out.
        cases = [
            (["solo-500@203"], [(b"&ids[]=203", 500), (b"&ids[]=203&ids[]=201", 200),
                                (b"&ids[]=201", 200), (b"&ids[]=203&joker=VAD2026", 200),
                                (b"&ids[]=203", 500)]),
            (["solo-500"], [(b"&ids[]=202", 500), (b"&ids[]=201&ids[]=202", 200)]),
            (["solo-500@203*1"], [(b"&ids[]=203", 500), (b"&ids[]=203", 200)]),
        ]
        for modes, requests in cases:
            with self.subTest(modes=modes):
                self.service.faults(*modes)
                for body, status in requests:
                    got, raw = self.service.api("POST", "/da/audio?language_code=en", body)
                    self.assertEqual(got, status, body)
                    env = json.loads(raw)
                    self.assertEqual(accepted(env), status == 200)
                    if status == 200:
                        self.assertTrue(env["data"])
        status, _ = self.service.control("POST", "faults", {"modes": ["solo-500@x"]})
        self.assertEqual(status, 400)

    def test_shares_story(self):
        self.service.faults("shares-story")
        shared = self.manifest["audio"]["201"][0]
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=203")
        self.assertEqual(env["data"], self.manifest["audio"]["203"] + [dict(shared, characterId=203)])
        _, manifest = self.service.control("GET", "manifest")
        self.assertEqual(manifest["audio"]["203"][-1]["characterDir"], shared["characterDir"])
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&joker=VAD2026")
        self.assertEqual(env["data"][-1]["characterDir"],
                         self.manifest["audio"]["201"][1]["characterDir"])
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=201")
        self.assertEqual(env["data"], self.manifest["audio"]["201"])

    def test_audio_modes_spare_the_rest(self):
        for mode in ("slow-audio", "drop-audio", "corrupt-audio", "audio-404", "slow-error"):
            with self.subTest(mode=mode):
                self.service.faults(mode)
                self.assertTrue(accepted(self.service.envelope("GET", "/characters?language_code=en")))
                self.assertTrue(accepted(self.service.envelope(
                    "POST", "/da/audio?language_code=en", b"&ids[]=201")))
                self.assertEqual(self.service.request("GET", "/images/201.png")[0], 200)
                self.assertEqual(self.service.request("GET", "/")[0], 200)

    def test_audio_404(self):
        self.service.faults("audio-404")
        self.assertEqual(self.get_audio(self.audio_of(201))[0], 404)
        self.assertEqual(self.service.request("GET", "/images/201.png")[0], 200)
        self.assertTrue(accepted(self.service.envelope("GET", "/characters?language_code=en")))

    def test_slow_error(self):
        r = self.audio_of(201)
        self.service.faults("slow-error")
        conn = self.service.connection()
        try:
            conn.request("GET", r["audioUrl"][len(self.service.origin):])
            resp = conn.getresponse()
            self.assertEqual(resp.status, 500)
            length = int(resp.getheader("Content-Length"))
            began = time.monotonic()
            first = resp.read(2)
            # Two bytes take about half a second; the page is far longer.
            self.assertEqual(len(first), 2)
            self.assertGreater(time.monotonic() - began, 0.3)
            self.assertGreater(length, 10000)
        finally:
            conn.close()

    def test_corrupt_audio(self):
        for cid in (201, 205):  # 3000 bytes, 5 MiB
            r = self.audio_of(cid)
            with self.subTest(size=r["fileSize"]):
                self.service.faults("corrupt-audio")
                status, headers, body = self.get_audio(r)
                self.assertEqual(status, 200)
                self.assertEqual(len(body), r["fileSize"])
                self.assertNotEqual(md5(body), r["audioMd5"])
                if r["fileSize"] >= 393216:
                    self.assertNotEqual(md5(body[262144:393216]), r["audioFastMd5"])

    def test_drop_audio(self):
        r = self.audio_of(205)
        self.service.faults("drop-audio")
        conn = self.service.connection()
        try:
            conn.request("GET", r["audioUrl"][len(self.service.origin):])
            resp = conn.getresponse()
            self.assertEqual(int(resp.getheader("Content-Length")), r["fileSize"])
            with self.assertRaises(http.client.IncompleteRead) as caught:
                resp.read()
            partial = caught.exception.partial
            self.assertTrue(0 < len(partial) < r["fileSize"])
            with open(os.path.join(self.data, "audio", r["characterDir"] + ".SMP"), "rb") as f:
                self.assertEqual(f.read(len(partial)), partial)
        finally:
            conn.close()

    def test_slow_audio_complete(self):
        r = self.audio_of(203)  # 393216 bytes
        self.assertEqual(self.service.control("POST", "slow", {"chunkBytes": 65536, "pauseMs": 1})[0], 200)
        self.service.faults("slow-audio")
        status, headers, body = self.get_audio(r)
        self.assertEqual((status, int(headers["Content-Length"])), (200, r["fileSize"]))
        self.assertEqual(md5(body), r["audioMd5"])

    def test_slow_audio_pauses_between_chunks(self):
        # With a pause far longer than any wait below, the body stops after
        # its first chunk: a client sees the download in progress.
        r = self.audio_of(205)
        self.service.control("POST", "slow", {"chunkBytes": 1000, "pauseMs": 600000})
        self.service.faults("slow-audio")
        raw = socket.create_connection(("127.0.0.1", self.service.port), timeout=WAIT)
        sock = self.service.context.wrap_socket(raw, server_hostname="127.0.0.1")
        try:
            sock.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n"
                          % r["audioUrl"][len(self.service.origin):]).encode())
            data = b""
            while b"\r\n\r\n" not in data or len(data.split(b"\r\n\r\n", 1)[1]) < 1000:
                data += sock.recv(65536)
            head, body = data.split(b"\r\n\r\n", 1)
            self.assertIn(b"Content-Length: %d" % r["fileSize"], head)
            sock.settimeout(0.5)
            try:
                body += sock.recv(65536)
            except socket.timeout:
                pass
            self.assertEqual(len(body), 1000)
        finally:
            sock.close()
            self.service.control("POST", "slow", {"chunkBytes": 16384, "pauseMs": 50})

    def test_slow_api_holds_the_reply_back(self):
        # The audio list is received (it is in the request log) and not
        # answered while the pause lasts; the catalogue is not held back.
        status, reply = self.service.control("POST", "slow", {"apiDelayMs": 600000})
        self.assertEqual((status, reply["apiDelayMs"]), (200, 600000))
        self.service.faults("slow-api@/api/v1/da/audio")
        self.service.control("DELETE", "requests")
        raw = socket.create_connection(("127.0.0.1", self.service.port), timeout=WAIT)
        sock = self.service.context.wrap_socket(raw, server_hostname="127.0.0.1")
        try:
            body = b"&ids[]=201"
            sock.sendall(b"POST /api/v1/da/audio?language_code=en HTTP/1.1\r\nHost: x\r\n"
                         b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
            self.assertTrue(accepted(self.service.envelope("GET", "/characters?language_code=en")))
            logged = [r["path"] for r in self.service.control("GET", "requests")[1]]
            self.assertIn("/api/v1/da/audio", logged)
            sock.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                sock.recv(65536)
        finally:
            sock.close()
            self.service.control("POST", "slow", {"apiDelayMs": 0})
        self.assertTrue(accepted(self.service.envelope("POST", "/da/audio?language_code=en",
                                                       b"&ids[]=201")))
        self.assertEqual(self.service.control("POST", "slow", {"apiDelayMs": -1})[0], 400)

    def test_targets_and_counts(self):
        hit, spared = self.audio_of(202, 0), self.audio_of(202, 1)
        other = self.audio_of(203, 0)
        path = hit["audioUrl"][len(self.service.origin):]
        cases = [
            # modes, requests in order, expected statuses
            (["audio-404@" + path], [hit, spared, hit], [404, 200, 404]),
            (["audio-404*2"], [other, hit, spared], [404, 404, 200]),
            (["audio-404@/audio/STORIES/C02/*"], [hit, spared, other], [404, 404, 200]),
        ]
        for modes, records, statuses in cases:
            with self.subTest(modes=modes):
                self.service.faults(*modes)
                self.assertEqual([self.get_audio(r)[0] for r in records], statuses)
        # A targeted API mode can reach the probe page.
        self.service.faults("http500@/*1")
        self.assertEqual(self.service.request("GET", "/")[0], 500)
        self.assertEqual(self.service.request("GET", "/")[0], 200)

    def test_control(self):
        self.assertEqual(self.service.faults("html", "drop-audio@/audio/x*3"),
                         {"modes": ["html", "drop-audio@/audio/x*3"]})
        status, reply = self.service.control("POST", "faults", {"modes": ["nope"]})
        self.assertEqual(status, 400)
        status, reply = self.service.control("POST", "faults", {"modes": ["http500*0"]})
        self.assertEqual(status, 400)
        self.assertEqual(self.service.control("GET", "faults")[1],
                         {"modes": ["html", "drop-audio@/audio/x*3"]})
        self.assertEqual(self.service.faults(), {"modes": []})
        self.assertEqual(self.service.control("POST", "slow", {"chunkBytes": 0})[0], 400)


class RedirectTest(ServiceTestCase):

    def tearDown(self):
        super().tearDown()
        self.service.control("POST", "redirect", {"to": ""})

    def test_each_status_sends_the_same_target_elsewhere(self):
        other = "https://localhost:%d" % self.service.port
        audio = self.audio_of(201)["audioUrl"][len(self.service.origin):]
        cases = [
            # mode, method, target, body
            ("redirect301", "GET", "/api/v1/characters?language_code=en", None),
            ("redirect302", "GET", "/images/missing.png", None),
            ("redirect307", "POST", "/api/v1/da/audio?language_code=en", b"&ids[]=201"),
            ("redirect308", "GET", audio, None),
        ]
        for mode, method, target, body in cases:
            with self.subTest(mode=mode):
                self.service.faults(mode)
                status, headers, _ = self.service.request(method, target, body)
                self.assertEqual(status, int(mode[len("redirect"):]))
                self.assertEqual(headers["Location"], other + target)
        self.assertEqual(self.service.control("GET", "redirect"), (200, {"to": other}))

    def test_the_target_itself_answers_as_usual(self):
        # A client that follows the redirect gets the real reply there, not
        # another redirect.
        self.service.faults("redirect307")
        status, _, raw = self.service.request(
            "POST", "/api/v1/da/audio?language_code=en", b"&ids[]=201",
            {"Host": "localhost:%d" % self.service.port})
        self.assertEqual(status, 200)
        self.assertTrue(accepted(json.loads(raw)))
        self.assertEqual(self.service.request("GET", "/")[0], 307)

    def test_target_path_and_count(self):
        self.assertEqual(self.service.control("POST", "redirect", {"to": "http://127.0.0.1:9/x/"}),
                         (200, {"to": "http://127.0.0.1:9/x"}))
        audio = self.audio_of(202)["audioUrl"][len(self.service.origin):]
        self.service.faults("redirect302@/audio/**1")
        self.assertEqual(self.service.request("GET", "/")[0], 200)
        status, headers, _ = self.service.request("GET", audio)
        self.assertEqual((status, headers["Location"]), (302, "http://127.0.0.1:9/x" + audio))
        self.assertEqual(self.service.request("GET", audio)[0], 200)
        # Every redirected request is in the log.
        log = self.service.control("GET", "requests")[1]
        self.assertIn(audio, [r["path"] for r in log])

    def test_bad_target_refused(self):
        for to in ("127.0.0.1:9", 7, None):
            with self.subTest(to=to):
                self.assertEqual(self.service.control("POST", "redirect", {"to": to})[0], 400)


class RecordsWithoutCharacterTest(ServiceTestCase):

    extra_args = ("--records-without-character",)

    def test_no_character_in_records(self):
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=201&ids[]=205")
        self.assertTrue(accepted(env))
        self.assertEqual(len(env["data"]),
                         len(self.manifest["audio"]["201"]) + len(self.manifest["audio"]["205"]))
        for r in env["data"]:
            self.assertNotIn("characterId", r)
            self.assertIn("audioMd5", r)


class BenchFilesTest(ServiceTestCase):
    extra_args = ("--bench-files", "3x1K,1x400K")

    def test_bench_files(self):
        bench = self.manifest["benchCharacterId"]
        env = self.service.envelope("POST", "/da/audio?language_code=en", b"&ids[]=%d" % bench)
        self.assertTrue(accepted(env))
        self.assertEqual([r["fileSize"] for r in env["data"]], [1024] * 3 + [409600])
        self.assertEqual(len({r["id"] for r in env["data"]}), 4)
        for r in env["data"]:
            status, _, body = self.service.request("GET", r["audioUrl"][len(self.service.origin):])
            self.assertEqual((status, md5(body), md5(body[262144:393216])),
                             (200, r["audioMd5"], r["audioFastMd5"]))
        catalogue = self.service.envelope("GET", "/characters?language_code=en")["data"]
        self.assertNotIn(bench, [c["characterId"] for c in catalogue])


class ProcessTest(unittest.TestCase):

    def test_stops_on_sigterm_and_on_stdin_eof(self):
        with tempfile.TemporaryDirectory() as d:
            for how in ("sigterm", "stdin"):
                with self.subTest(how=how):
                    s = Service(d)
                    self.assertEqual(s.request("GET", "/")[0], 200)
                    if how == "sigterm":
                        s.proc.send_signal(signal.SIGTERM)
                    else:
                        s.proc.stdin.close()
                    self.assertEqual(s.proc.wait(WAIT), 0)
                    s.stop()
                    with self.assertRaises(ConnectionRefusedError):
                        socket.create_connection(("127.0.0.1", s.port), timeout=WAIT).close()

    def test_busy_port_and_bad_arguments(self):
        with tempfile.TemporaryDirectory() as d:
            s = Service(d)
            try:
                tls = tls_dir()
                for args, message in [(["--port", str(s.port)], "cannot listen"),
                                      (["--faults", "nope"], "unknown fault mode"),
                                      (["--bench-files", "7"], "bad benchmark group"),
                                      (["--cert", os.path.join(d, "none.pem")], "cannot load"),
                                      (["--tls-dir", d], "cannot load"),
                                      (["--ready-file", os.path.join(d, "no", "url")],
                                       "cannot write")]:
                    with self.subTest(args=args):
                        full = [sys.executable, TOOL, "--port", "0", "--data", d,
                                "--tls-dir", tls] + args
                        p = subprocess.run(full, capture_output=True, timeout=WAIT,
                                           stdin=subprocess.DEVNULL)
                        self.assertEqual(p.returncode, 2)
                        self.assertEqual(p.stdout, b"")
                        self.assertIn(message, p.stderr.decode())
            finally:
                s.stop()

    def test_ready_file_holds_the_printed_address(self):
        with tempfile.TemporaryDirectory() as d:
            folder = os.path.join(d, "ready")
            os.mkdir(folder)
            s = launch.StandInProcess(os.path.join(d, "data"), tls_dir(), stdout=subprocess.PIPE,
                                      ready_file=os.path.join(folder, "url"))
            try:
                s.start(WAIT)
                self.assertRegex(s.base_url, r"^https://127\.0\.0\.1:\d+/api/v1$")
                self.assertEqual(s.proc.stdout.readline().decode(), s.base_url + "\n")
                # Only the finished file is left, not the one it was written as.
                self.assertEqual(os.listdir(folder), ["url"])
                with open(os.path.join(folder, "url"), encoding="utf-8") as f:
                    self.assertEqual(f.read(), s.base_url + "\n")
            finally:
                s.stop()

    def test_untrusted_clients_do_not_stop_it(self):
        with tempfile.TemporaryDirectory() as d:
            s = Service(d)
            try:
                strict = ssl.create_default_context()  # system CAs only
                raw = socket.create_connection(("127.0.0.1", s.port), timeout=WAIT)
                with self.assertRaises(ssl.SSLCertVerificationError):
                    strict.wrap_socket(raw, server_hostname="127.0.0.1")
                raw.close()
                self.assertEqual(s.request("GET", "/")[0], 200)
            finally:
                s.stop()

    def test_help_documents_the_options(self):
        p = subprocess.run([sys.executable, TOOL, "--help"], capture_output=True, timeout=WAIT)
        self.assertEqual(p.returncode, 0)
        for option in ("--port", "--data", "--tls-dir", "--cert", "--key", "--ready-file",
                       "--faults", "--bench-files", "--slow-chunk-bytes", "--slow-pause-ms",
                       "--slow-api-ms", "--exit-on-stdin-eof"):
            self.assertIn(option, p.stdout.decode())


if __name__ == "__main__":
    unittest.main()
