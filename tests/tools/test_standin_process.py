"""Tests of the stand-in as a process: how it stops, what it says of a
busy port or bad arguments, its ready file, clients that refuse its
certificate, and its help."""

import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest

from standin_client import TOOL, WAIT, Service, tls_dir
import launch  # noqa: E402  (tools/standin, which standin_client puts on the path)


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
