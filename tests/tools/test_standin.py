"""Tests of the stand-in's replies, seen by a plain HTTPS client on
127.0.0.1: the envelope and records of the catalogue and audio lists,
requests it refuses, files, keep-alive, the request log, records without
their character and the benchmarks' extra files."""

import unittest

from standin_client import ServiceTestCase, accepted, md5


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
        status, headers, body = self.service.request("GET", self.service.path(r["audioUrl"]))
        self.assertEqual(status, 200)
        self.assertEqual(int(headers["Content-Length"]), r["fileSize"])
        self.assertEqual(md5(body), r["audioMd5"])
        status, headers, body = self.service.request("HEAD", self.service.path(r["audioUrl"]))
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
            status, _, body = self.service.request("GET", self.service.path(r["audioUrl"]))
            self.assertEqual((status, md5(body), md5(body[262144:393216])),
                             (200, r["audioMd5"], r["audioFastMd5"]))
        catalogue = self.service.envelope("GET", "/characters?language_code=en")["data"]
        self.assertNotIn(bench, [c["characterId"] for c in catalogue])


if __name__ == "__main__":
    unittest.main()
