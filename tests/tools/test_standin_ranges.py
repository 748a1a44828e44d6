"""Tests of the stand-in's ranges (Range, If-Range, 206 and 416) and of the
fault modes a retrying client meets: a connection dropped after N bytes, a
busy service with or without Retry-After, a Range ignored, a Content-Range
that lies."""

import http.client
import os

from standin_client import ServiceTestCase, md5


class RangeTest(ServiceTestCase):

    def setUp(self):
        self.record = self.audio_of(205)  # 5 MiB
        self.path = self.service.path(self.record["audioUrl"])
        with open(os.path.join(self.data, "audio", self.record["characterDir"] + ".SMP"), "rb") as f:
            self.file = f.read()
        self.service.control("DELETE", "requests")

    def get(self, headers=None):
        return self.service.request("GET", self.path, headers=headers)

    def test_ranges_and_validators(self):
        size = len(self.file)
        status, whole, body = self.get()
        self.assertEqual((status, body), (200, self.file))
        self.assertEqual(whole["Accept-Ranges"], "bytes")
        etag, modified = whole["ETag"], whole["Last-Modified"]
        self.assertTrue(etag.startswith('"') and etag.endswith('"'), etag)
        self.assertTrue(modified.endswith(" GMT"), modified)
        cases = [
            # request headers, status, Content-Range, first byte of the body (None: empty)
            ({"Range": "bytes=1048576-"}, 206, "bytes 1048576-%d/%d" % (size - 1, size), 1048576),
            ({"Range": "bytes=100-199"}, 206, "bytes 100-199/%d" % size, 100),
            ({"Range": "bytes=0-"}, 206, "bytes 0-%d/%d" % (size - 1, size), 0),
            ({"Range": "bytes=%d-" % (size - 1)}, 206, "bytes %d-%d/%d" % (size - 1, size - 1, size),
             size - 1),
            ({"Range": "bytes=1000-", "If-Range": etag}, 206,
             "bytes 1000-%d/%d" % (size - 1, size), 1000),
            ({"Range": "bytes=1000-", "If-Range": modified}, 206,
             "bytes 1000-%d/%d" % (size - 1, size), 1000),
            # Another version named: the whole file.
            ({"Range": "bytes=1000-", "If-Range": '"another"'}, 200, None, 0),
            ({"Range": "bytes=1000-", "If-Range": "Sun, 06 Nov 1994 08:49:37 GMT"}, 200, None, 0),
            # Past the end; forms it does not serve (suffix, several ranges).
            ({"Range": "bytes=%d-" % size}, 416, "bytes */%d" % size, None),
            ({"Range": "bytes=-500"}, 200, None, 0),
            ({"Range": "bytes=0-9,20-29"}, 200, None, 0),
            ({"Range": "lines=1-"}, 200, None, 0),
        ]
        for headers, want_status, want_range, first in cases:
            with self.subTest(headers=headers):
                status, got, body = self.get(headers)
                self.assertEqual(status, want_status)
                self.assertEqual(got.get("Content-Range"), want_range)
                if first is None:
                    self.assertEqual(body, b"")
                    continue
                last = int(want_range.split("-")[1].split("/")[0]) if status == 206 else size - 1
                self.assertEqual(body, self.file[first:last + 1])
                self.assertEqual(int(got["Content-Length"]), len(body))

        # The log shows what was asked for and what was answered.
        status, log = self.service.control("GET", "requests")
        self.assertEqual([e["status"] for e in log], [200] + [c[1] for c in cases])
        self.assertNotIn("range", log[0]["headers"])
        self.assertEqual(log[1]["headers"]["range"], "bytes=1048576-")
        self.assertEqual(log[5]["headers"]["if-range"], etag)

    def test_drop_after(self):
        for mode, headers, first in (("drop-after:1000*1", {}, 0),
                                     ("drop-after:2K*1", {"Range": "bytes=4096-"}, 4096)):
            with self.subTest(mode=mode):
                self.service.faults(mode)
                conn = self.service.connection()
                try:
                    conn.request("GET", self.path, headers=headers)
                    resp = conn.getresponse()
                    with self.assertRaises(http.client.IncompleteRead) as caught:
                        resp.read()
                finally:
                    conn.close()
                limit = 1000 if first == 0 else 2048
                self.assertEqual(caught.exception.partial, self.file[first:first + limit])
                # Once: the next request gets the whole file.
                self.assertEqual(self.get()[2], self.file)

    def test_busy_service(self):
        self.service.faults("audio-503*1")
        status, headers, _ = self.get()
        self.assertEqual(status, 503)
        self.assertNotIn("Retry-After", headers)
        self.assertEqual(self.get()[0], 200)
        self.service.faults("audio-503:2*1")
        status, headers, _ = self.get()
        self.assertEqual((status, headers.get("Retry-After")), (503, "2"))
        self.assertEqual(md5(self.get()[2]), self.record["audioMd5"])

    def test_ignore_range(self):
        self.service.faults("ignore-range")
        status, headers, body = self.get({"Range": "bytes=1000-"})
        self.assertEqual((status, headers.get("Content-Range"), body), (200, None, self.file))

    def test_bad_content_range(self):
        size = len(self.file)
        self.service.faults("bad-content-range*1")
        status, headers, body = self.get({"Range": "bytes=1000-"})
        self.assertEqual(status, 206)
        self.assertEqual(headers["Content-Range"], "bytes 1001-%d/%d" % (size - 1, size))
        self.assertEqual(body, self.file[1000:])
        # Only a range is touched, and the count is used up.
        self.assertEqual(self.get({"Range": "bytes=1000-"})[1]["Content-Range"],
                         "bytes 1000-%d/%d" % (size - 1, size))

    def test_mode_arguments(self):
        self.assertEqual(self.service.faults("drop-after:1M@/audio/x*2", "audio-503"),
                         {"modes": ["drop-after:1M@/audio/x*2", "audio-503"]})
        for bad in ("drop-after", "drop-after:", "drop-after:x", "audio-404:3", "audio-503:-1"):
            with self.subTest(mode=bad):
                status, _ = self.service.control("POST", "faults", {"modes": [bad]})
                self.assertEqual(status, 400)
