"""Tests of the stand-in's demo data: the two digests of an audio file,
the files, characters and pictures it makes, and how it keeps them."""

import os
import random
import tempfile
import unittest

from standin_client import HEX32, ServiceTestCase, md5, png_first_pixel
import demodata  # noqa: E402  (tools/standin, which standin_client puts on the path)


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
                    status, headers, body = self.service.request("GET", self.service.path(r[key]))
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


if __name__ == "__main__":
    unittest.main()
