"""Tests of the stand-in's fault modes: each mode, what it spares, targets
and counts, the control of the modes, and the redirect modes."""

import http.client
import json
import os
import socket
import time
import unittest

from standin_client import HEX32, ServiceTestCase, accepted, md5


class FaultTest(ServiceTestCase):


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
        with self.audio_reply(r) as resp:
            self.assertEqual(resp.status, 500)
            length = int(resp.getheader("Content-Length"))
            began = time.monotonic()
            first = resp.read(2)
            # Two bytes take about half a second; the page is far longer.
            self.assertEqual(len(first), 2)
            self.assertGreater(time.monotonic() - began, 0.3)
            self.assertGreater(length, 10000)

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
        with self.audio_reply(r) as resp:
            self.assertEqual(int(resp.getheader("Content-Length")), r["fileSize"])
            with self.assertRaises(http.client.IncompleteRead) as caught:
                resp.read()
        partial = caught.exception.partial
        self.assertTrue(0 < len(partial) < r["fileSize"])
        with open(os.path.join(self.data, "audio", r["characterDir"] + ".SMP"), "rb") as f:
            self.assertEqual(f.read(len(partial)), partial)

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
        sock = self.service.raw_socket()
        try:
            sock.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n"
                          % self.service.path(r["audioUrl"])).encode())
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
        sock = self.service.raw_socket()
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
        path = self.service.path(hit["audioUrl"])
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
        audio = self.service.path(self.audio_of(201)["audioUrl"])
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
        audio = self.service.path(self.audio_of(202)["audioUrl"])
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


if __name__ == "__main__":
    unittest.main()
