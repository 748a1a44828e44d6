"""The stand-in's request handler: the plumbing of a reply and its log
entry, the dispatch of a request, redirects, and the API requests (the
catalogue, the custom character and audio lists). Files and control
requests are answered by its mixins."""

import json
import os
import socket
import ssl
import sys
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler

import demodata
from control import ControlRequests
from faults import API, ESCAPING_DIRS, REDIRECT_CODES
from file_replies import FileReplies
from replies import HTML_ERROR, NOT_FOUND_PAGE, ROOT_PAGE, ConnectionDropped, envelope, parse_form


class Handler(FileReplies, ControlRequests, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FablemoorStories/1.0"
    sys_version = ""
    timeout = 300  # an idle keep-alive connection is closed after this

    state = None  # set by main()
    verbose = False

    # ------------------------------------------------------------ plumbing

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("standin: %s %s\n" % (self.address_string(), fmt % args))

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_bytes(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, obj):
        body = json.dumps(obj, ensure_ascii=False).encode("utf-8")
        self.send_bytes(status, body, "application/json; charset=utf-8")

    def send_envelope(self, env):
        status = env["code"] if env["code"] in HTTPStatus._value2member_map_ else 200
        self.send_json(status, env)

    def send_response(self, code, message=None):
        entry = getattr(self, "log_entry", None)
        if entry is not None:
            entry["status"] = code
        super().send_response(code, message)

    def record(self, path, query, body):
        self.log_entry = {
            "method": self.command,
            "target": self.path,
            "path": path,
            "query": query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "headerLines": ["%s: %s" % (k, v) for k, v in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
            # Seconds on a monotonic clock, for the waits between requests.
            "time": time.monotonic(),
        }
        self.state.log.append(self.log_entry)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except ConnectionDropped:
            self.close_connection = True
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            self.close_connection = True

    # ------------------------------------------------------------ dispatch

    def do_GET(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def dispatch(self):
        self.log_entry = None
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, split.query
        body = self.read_body()
        if path.startswith("/_control/"):
            return self.control(path, body)
        self.record(path, query, body)

        if self.redirected(path):
            return
        if path.startswith("/api/"):
            return self.api(path, query, body)
        if self.command not in ("GET", "HEAD"):
            return self.send_envelope(envelope(405, False))
        if path == "/":
            return self.serve_bytes(path, ROOT_PAGE, "text/html; charset=utf-8")
        if path.startswith("/images/") or path.startswith("/audio/"):
            local = self.local_file(path)
            if local:
                kind = "image/png" if path.endswith(".png") else "application/octet-stream"
                return self.serve_file(path, local, kind)
        return self.send_bytes(404, NOT_FOUND_PAGE, "text/html; charset=utf-8")

    def redirected(self, path):
        """Answers with a redirect when a redirect mode applies; True then."""
        st = self.state
        target = st.redirect_target()
        here = (self.headers.get("Host") or "").lower()
        if here and here == urllib.parse.urlsplit(target).netloc.lower():
            return False  # arrived at the target: the real reply
        for code in REDIRECT_CODES:
            if st.fault("redirect%d" % code, path):
                body = b"<!DOCTYPE html>\n<html><body><p>Moved.</p></body></html>\n"
                self.send_bytes(code, body, "text/html; charset=utf-8",
                                {"Location": target + self.path})
                return True
        return False

    def local_file(self, path):
        rel = urllib.parse.unquote(path).lstrip("/")
        root = os.path.realpath(self.state.data_dir)
        full = os.path.realpath(os.path.join(root, rel))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        if os.path.basename(full) in ("manifest.json", "index.json"):
            return None
        return full

    # ------------------------------------------------------------ API

    def api(self, path, query, body):
        st = self.state
        if st.fault("slow-api", path):
            time.sleep(st.api_delay)
        if st.fault("http500", path):
            return self.send_json(500, envelope(500, False, message="Internal Server Error"))
        if st.fault("html", path):
            return self.send_bytes(502, HTML_ERROR, "text/html; charset=utf-8")
        result_false = st.fault("result-false", path)

        params = dict(parse_form(query))
        lang = params.get("language_code", "")
        if path == API + "/characters":
            if self.command not in ("GET", "HEAD"):
                return self.send_envelope(envelope(405, False))
            joker = params.get("joker") == "1"
            data = st.characters(lang, joker)
            if data is None:
                return self.send_envelope(envelope(422, False, message="Unsupported language"))
        elif path == API + "/da/audio":
            if self.command != "POST":
                return self.send_envelope(envelope(405, False))
            if lang not in st.manifest["languages"]:
                return self.send_envelope(envelope(422, False, message="Unsupported language"))
            data = self.audio_list(path, body)
            if data == "solo-500":
                return self.send_json(500, envelope(500, False, message="Internal Server Error"))
            if data is None:
                return self.send_envelope(envelope(403, False, message="Invalid custom code"))
        else:
            return self.send_envelope(envelope(404, False))

        if result_false:
            return self.send_envelope(envelope(200, False, data, message="Try again later"))
        return self.send_envelope(envelope(200, True, data))

    def audio_list(self, path, body):
        """Audio records of the selection, or None when the code is refused."""
        st = self.state
        ids, code = [], ""
        for key, value in parse_form(body.decode("utf-8", errors="replace")):
            if key in ("ids[]", "ids"):
                try:
                    ids.append(int(value))
                except ValueError:
                    pass
            elif key == "joker":
                code = value
        if st.solo_fails(ids, code):
            return "solo-500"
        if code:
            if code != st.manifest["jokerCode"] or st.fault("refuse-code", path):
                return None
            ids.append(st.manifest["jokerCharacterId"])
        seen, records = set(), []
        for cid in ids:
            if cid not in seen:
                seen.add(cid)
                records += st.audio(cid)
        if not st.name_character:
            records = [{k: v for k, v in r.items() if k != "characterId"} for r in records]
        if st.fault("escaping-dirs", path):
            template = st.audio(demodata.character_id(1))[0]
            bad = [dict(template, id=9001 + i, characterDir=d)
                   for i, d in enumerate(ESCAPING_DIRS)]
            middle = min(1, len(records))
            records = records[:middle] + bad + records[middle:]
        if st.fault("case-twins", path) and len(records) >= 2:
            twin = dict(records[-1], id=9101,
                        characterDir=records[0]["characterDir"].swapcase())
            records = records[:1] + [twin] + records[1:]
        return records
