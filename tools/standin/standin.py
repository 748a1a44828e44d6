#!/usr/bin/env python3
"""Local stand-in of the Fablemoor story service, over HTTPS on 127.0.0.1.

Answers the catalogue, custom-character and audio-list requests under
/api/v1, serves the character images (/images/...), the audio files
(/audio/<characterDir>.SMP, with Content-Length) and a root page "/" for the
connectivity probe. Prints its base URL (https://127.0.0.1:PORT/api/v1) on
stdout once it serves, and with --ready-file also writes it to that file
(whole: written beside it, then renamed); stops cleanly on SIGTERM.

Requests:
  GET  /api/v1/characters?language_code=en|el          the catalogue
  GET  /api/v1/characters?language_code=en|el&joker=1  the custom character
  POST /api/v1/da/audio?language_code=en|el            audio files of a selection
       body: &ids[]=201&ids[]=205&joker=CODE (raw or percent-encoded);
       each audio record carries the "characterId" it belongs to, unless
       --records-without-character (or POST /_control/records
       {"characterId": false}) sends them as the service does, without it
Every reply is {"code": N, "result": bool, "message": text, "data": [...]};
an unknown language, an unknown custom code or a wrong method gives a reply
with "result": false and the matching error code (422, 403, 405).

Fault modes (--faults, or POST /_control/faults {"modes": [...]}):
  http500        API replies: HTTP 500 with a JSON error body
  html           API replies: an HTML error page (HTTP 502)
  result-false   API replies: "code" 200, "result" false (data still sent)
  slow-api       API replies: sent only after a pause (see --slow-api-ms), so
                 that a client can be caught waiting for one
  refuse-code    audio list: any custom code is refused
  escaping-dirs  audio list: adds records whose characterDir leaves the box
                 ("../x", "/abs", "C:/x", "a\\..\\b", "")
  case-twins     audio list: adds, after the first record, a record whose
                 characterDir differs from the first one's only in case and
                 whose file (address, size, digests) is the last record's
  shares-story   audio list: the third character's list (203) also names the
                 first character's first file, the custom character's list
                 its second (as the manifest then shows)
  solo-500@ID    audio list: HTTP 500 when character ID (any, without a
                 target) is asked for alone, with no custom code; the same
                 character asked for together with others is answered
  slow-audio     audio files: small chunks with pauses (see --slow-*)
  drop-audio     audio files: connection closed halfway through the body
  drop-after:N   audio files: connection closed after N bytes of the body
                 (K, M suffixes: drop-after:1M)
  corrupt-audio  audio files: some bytes flipped, digests no longer match
  audio-404      audio files: 404
  slow-error     audio files: HTTP 500 with a long error page sent a byte every
                 half second, as a struggling audio host does
  audio-503[:S]  audio files: 503, with "Retry-After: S" when S is given
  ignore-range   audio files: a Range header is ignored (200, the whole file)
  bad-content-range
                 audio files: a Range is answered with 206 and the asked-for
                 bytes, but a Content-Range that starts one byte later
  redirect301, redirect302, redirect307, redirect308
                 any request: answered with that status and a Location of
                 the same path and query at the redirect target (see
                 --redirect-to); a request that arrives at the target's
                 host and port itself is answered as usual, so a client
                 that follows the redirect gets the real reply
A mode may name a target and a count: MODE[@PATH][*N]. PATH is a request
path, matched exactly, or as a prefix when it ends with "*"; N limits the mode
to the first N matching requests. Without a target the API modes hit every
/api/ request, the audio modes every /audio/ request, the redirect modes
every request.

Audio files honour "Range: bytes=N-" (and N-M) with 206 and Content-Range,
or 416 past the end, unless "If-Range" names another ETag or Last-Modified
than the file's; every audio reply carries both and "Accept-Ranges: bytes".
The request log gives each request's headers, the status of its reply and
when it came (seconds of a monotonic clock).

Control (not in the request log):
  POST   /_control/faults    {"modes": [...]}   replace the fault modes
  GET    /_control/faults
  POST   /_control/slow      {"chunkBytes": N, "pauseMs": N, "apiDelayMs": N}
  POST   /_control/rate      {"megabytesPerSecond": N}   0: no limit
  POST   /_control/redirect  {"to": "http://127.0.0.1:8080"}   where the
                             redirect modes send a request ("": the default,
                             https://localhost:PORT, this stand-in under
                             another host name)
  GET    /_control/redirect
  POST   /_control/records   {"characterId": bool}   audio records name their
                             character (default) or not
                             (--records-without-character)
  GET    /_control/manifest  the demo data as served (absolute URLs)
  GET    /_control/requests  the request log, oldest first
  DELETE /_control/requests  empty the log
"""

import argparse
import collections
import email.utils
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demodata  # noqa: E402

HOST = "127.0.0.1"
API = "/api/v1"
WRITE_CHUNK = 1 << 20
RATE_CHUNK = 64 << 10
LOG_LIMIT = 2000

API_MODES = {"http500", "html", "result-false", "slow-api"}
AUDIO_LIST_MODES = {"refuse-code", "escaping-dirs", "case-twins", "shares-story", "solo-500"}
SHARING_CHARACTER = demodata.character_id(3)
SHARED_CHARACTER = demodata.character_id(1)
FILE_MODES = {"slow-audio", "drop-audio", "corrupt-audio", "audio-404", "drop-after",
              "audio-503", "ignore-range", "bad-content-range", "slow-error"}
# Modes that take an argument (MODE:ARG), and whether they must.
ARG_MODES = {"drop-after": True, "audio-503": False}
SIZE_UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
REDIRECT_CODES = (301, 302, 307, 308)
REDIRECT_MODES = {"redirect%d" % code for code in REDIRECT_CODES}
ALL_MODES = API_MODES | AUDIO_LIST_MODES | FILE_MODES | REDIRECT_MODES

ESCAPING_DIRS = ["../x", "/abs", "C:/x", "a\\..\\b", ""]


class Fault:
    def __init__(self, text):
        self.text = text
        spec, self.remaining = text, None
        if "*" in spec:
            head, _, tail = spec.rpartition("*")
            if tail.isdigit():
                spec, self.remaining = head, int(tail)
        self.name, _, self.target = spec.partition("@")
        self.name, colon, arg = self.name.partition(":")
        if self.name not in ALL_MODES:
            raise ValueError("unknown fault mode %r" % self.name)
        self.arg = None
        if colon or ARG_MODES.get(self.name):
            if self.name not in ARG_MODES:
                raise ValueError("mode %r takes no argument" % self.name)
            unit = arg[-1:].upper() if arg[-1:].upper() in ("K", "M", "G") else ""
            digits = arg[:-1] if unit else arg
            if not digits.isdigit():
                raise ValueError("bad argument in %r" % text)
            self.arg = int(digits) * SIZE_UNITS[unit]
        if self.remaining is not None and self.remaining < 1:
            raise ValueError("bad count in %r" % text)
        if self.name == "solo-500" and self.target and not self.target.isdigit():
            raise ValueError("solo-500 takes a character id, not %r" % self.target)

    def matches(self, path):
        if self.name == "solo-500":  # its target is a character
            return path == API + "/da/audio"
        if self.target:
            if self.target.endswith("*"):
                return path.startswith(self.target[:-1])
            return path == self.target
        if self.name in REDIRECT_MODES:
            return True
        if self.name in API_MODES:
            return path.startswith("/api/")
        if self.name in AUDIO_LIST_MODES:
            return path == API + "/da/audio"
        return path.startswith("/audio/")


class State:
    """What the handler threads share."""

    def __init__(self, data_dir, manifest, bench, slow_chunk, slow_pause_ms, api_delay_ms):
        self.data_dir = data_dir
        self.manifest = manifest
        self.bench = bench
        self.lock = threading.Lock()
        self.faults = []
        self.log = collections.deque(maxlen=LOG_LIMIT)
        self.slow_chunk = slow_chunk
        self.slow_pause = slow_pause_ms / 1000.0
        self.api_delay = api_delay_ms / 1000.0
        # Audio bytes per second on each connection, as a household line
        # gives them (0: as fast as loopback goes).
        self.rate = 0.0
        self.origin = ""
        # Where the redirect modes send a request; empty: this stand-in as
        # https://localhost:PORT.
        self.redirect_to = ""
        # Whether audio list records name their character; the service
        # itself sends them without.
        self.name_character = True
        self.audio_by_character = {int(k): v for k, v in manifest["audio"].items()}
        if bench:
            self.audio_by_character[demodata.BENCH_CHARACTER_ID] = bench

    def set_faults(self, modes):
        parsed = [Fault(m) for m in modes]
        with self.lock:
            self.faults = parsed

    def fault(self, name, path):
        """True when mode name applies to this request (uses up a count)."""
        return self.fault_mode(name, path) is not None

    def fault_mode(self, name, path):
        """The Fault of mode name that applies to this request, or None
        (uses up a count)."""
        with self.lock:
            for f in self.faults:
                if f.name == name and f.matches(path):
                    if f.remaining is not None:
                        f.remaining -= 1
                        if f.remaining == 0:
                            self.faults.remove(f)
                    return f
        return None

    def redirect_target(self):
        if self.redirect_to:
            return self.redirect_to.rstrip("/")
        return self.origin.replace("://%s:" % HOST, "://localhost:", 1)

    def active(self, name):
        """True while mode name is set (uses up no count)."""
        with self.lock:
            return any(f.name == name for f in self.faults)

    def solo_fails(self, ids, code):
        """solo-500: True when only its character is asked for (uses up a count)."""
        if len(ids) != 1 or code:
            return False
        with self.lock:
            for f in self.faults:
                if f.name == "solo-500" and f.target in ("", str(ids[0])):
                    if f.remaining is not None:
                        f.remaining -= 1
                        if f.remaining == 0:
                            self.faults.remove(f)
                    return True
        return False

    def absolute(self, record, *keys):
        out = dict(record)
        for k in keys:
            if isinstance(out.get(k), str) and out[k].startswith("/"):
                out[k] = self.origin + out[k]
        return out

    def characters(self, lang, joker):
        source = self.manifest["joker" if joker else "characters"].get(lang)
        if source is None:
            return None
        return [self.absolute(r, "characterImage", "gridImage") for r in source]

    def audio(self, character_id):
        # Each record names its character, so that one list of several
        # characters can be told apart.
        records = list(self.audio_by_character.get(character_id, []))
        if self.active("shares-story"):
            shared = self.audio_by_character.get(SHARED_CHARACTER, [])
            if character_id == SHARING_CHARACTER:
                records += shared[:1]
            elif character_id == self.manifest["jokerCharacterId"]:
                records += shared[1:2]
        return [dict(self.absolute(r, "audioUrl"), characterId=character_id) for r in records]

    def served_manifest(self):
        audio = {str(cid): self.audio(cid) for cid in self.audio_by_character}
        return {
            "origin": self.origin,
            "baseUrl": self.origin + API,
            "jokerCode": self.manifest["jokerCode"],
            "jokerCharacterId": self.manifest["jokerCharacterId"],
            "benchCharacterId": demodata.BENCH_CHARACTER_ID if self.bench else None,
            "languages": self.manifest["languages"],
            "characters": {l: self.characters(l, False) for l in self.manifest["languages"]},
            "joker": {l: self.characters(l, True) for l in self.manifest["languages"]},
            "audio": audio,
        }


def envelope(code, result, data=None, message=None):
    return {"code": code, "result": result,
            "message": message or ("OK" if result else HTTPStatus(code).phrase
                                   if code in HTTPStatus._value2member_map_ else "Error"),
            "data": data if data is not None else []}


def parse_form(text):
    """Form fields of a query or body, raw or percent-encoded, in order."""
    fields = []
    for part in text.split("&"):
        if not part:
            continue
        key, _, value = part.partition("=")
        fields.append((urllib.parse.unquote(key), urllib.parse.unquote(value)))
    return fields


HTML_ERROR = (b"<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
              b"<body><h1>Bad Gateway</h1><p>The story service is unavailable.</p>"
              b"</body></html>\n")
ROOT_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Fablemoor stories</title></head>\n"
             b"<body><p>Fablemoor story service (local stand-in).</p></body></html>\n")
NOT_FOUND_PAGE = (b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
                  b"<body><h1>Not Found</h1></body></html>\n")


class ConnectionDropped(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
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

    # ------------------------------------------------------------ files

    def serve_bytes(self, path, body, content_type):
        if self.file_fault_status(path):
            return
        self.send_bytes(200, body, content_type)

    def file_fault_status(self, path):
        st = self.state
        if st.fault("http500", path):
            self.send_json(500, envelope(500, False, message="Internal Server Error"))
            return True
        if st.fault("html", path):
            self.send_bytes(502, HTML_ERROR, "text/html; charset=utf-8")
            return True
        if st.fault("audio-404", path):
            self.send_bytes(404, NOT_FOUND_PAGE, "text/html; charset=utf-8")
            return True
        if st.fault("slow-error", path):
            self.send_slow_error()
            return True
        busy = st.fault_mode("audio-503", path)
        if busy:
            extra = {"Retry-After": str(busy.arg)} if busy.arg is not None else None
            self.send_bytes(503, HTML_ERROR.replace(b"502 Bad Gateway", b"503 Busy"),
                            "text/html; charset=utf-8", extra)
            return True
        return False

    def send_slow_error(self):
        """HTTP 500 announcing a long error page, then a byte of it every half
        second until the client goes."""
        page = HTML_ERROR * 200
        self.send_response(500)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            for i in range(len(page)):
                self.wfile.write(page[i:i + 1])
                self.wfile.flush()
                time.sleep(0.5)
        except OSError:
            self.close_connection = True

    def asked_range(self, path, local, size):
        """(first, last) of a Range this reply honours, None for the whole
        file, or "past" for a range that starts past its end."""
        header = self.headers.get("Range")
        if not header or self.state.fault("ignore-range", path):
            return None
        validator = self.headers.get("If-Range")
        if validator is not None and validator.strip() not in validators(local):
            return None
        unit, _, spec = header.strip().partition("=")
        first, dash, last = spec.strip().partition("-")
        if unit.strip().lower() != "bytes" or not dash or "," in spec or not first.isdigit() \
                or (last and not last.isdigit()):
            return None
        first = int(first)
        last = min(int(last), size - 1) if last else size - 1
        if first >= size:
            return "past"
        if last < first:
            return None
        return first, last

    def serve_file(self, path, local, content_type):
        st = self.state
        if self.file_fault_status(path):
            return
        size = os.path.getsize(local)
        asked = self.asked_range(path, local, size) if path.startswith("/audio/") else None
        if asked == "past":
            return self.send_bytes(416, b"", "text/plain",
                                   {"Content-Range": "bytes */%d" % size})
        slow = st.fault("slow-audio", path)
        drop = st.fault("drop-audio", path)
        drop_after = st.fault_mode("drop-after", path)
        corrupt = st.fault("corrupt-audio", path)
        start, end = asked if asked else (0, size - 1)
        length = max(0, end - start + 1)
        if asked:
            shown = start + 1 if st.fault("bad-content-range", path) else start
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (shown, end, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        if path.startswith("/audio/"):
            etag, modified = validators(local)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
        self.end_headers()
        if self.command == "HEAD":
            return
        limit = max(1, length // 2) if drop else length
        if drop_after and drop_after.arg < length:
            drop = True
            limit = min(limit, drop_after.arg)
        rate = st.rate
        chunk = st.slow_chunk if slow else (RATE_CHUNK if rate else WRITE_CHUNK)
        sent = 0
        begun = time.monotonic()
        with open(local, "rb") as f:
            f.seek(start)
            while sent < limit:
                data = f.read(min(chunk, limit - sent))
                if not data:
                    break
                if corrupt:
                    data = corrupted(data, start + sent)
                self.wfile.write(data)
                sent += len(data)
                if slow and sent < limit:
                    time.sleep(st.slow_pause)
                if rate:
                    ahead = begun + sent / rate - time.monotonic()
                    if ahead > 0:
                        time.sleep(ahead)
        if drop:
            self.wfile.flush()
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            raise ConnectionDropped()

    # ------------------------------------------------------------ control

    def control(self, path, body):
        st = self.state
        self.close_connection = self.headers.get("Connection", "").lower() == "close"
        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError:
            return self.send_json(400, {"error": "body is not JSON"})
        if path == "/_control/faults":
            if self.command == "POST":
                modes = payload.get("modes", [])
                if not isinstance(modes, list) or not all(isinstance(m, str) for m in modes):
                    return self.send_json(400, {"error": "modes must be a list of texts"})
                try:
                    st.set_faults(modes)
                except ValueError as e:
                    return self.send_json(400, {"error": str(e)})
            with st.lock:
                active = [f.text for f in st.faults]
            return self.send_json(200, {"modes": active})
        if path == "/_control/slow" and self.command == "POST":
            try:
                chunk = int(payload.get("chunkBytes", st.slow_chunk))
                pause = int(payload.get("pauseMs", st.slow_pause * 1000))
                delay = int(payload.get("apiDelayMs", st.api_delay * 1000))
            except (TypeError, ValueError):
                return self.send_json(400, {"error": "chunkBytes, pauseMs and apiDelayMs must "
                                                     "be numbers"})
            if chunk < 1 or pause < 0 or delay < 0:
                return self.send_json(400, {"error": "chunkBytes >= 1, pauseMs >= 0, "
                                                     "apiDelayMs >= 0"})
            st.slow_chunk, st.slow_pause, st.api_delay = chunk, pause / 1000.0, delay / 1000.0
            return self.send_json(200, {"chunkBytes": chunk, "pauseMs": pause,
                                        "apiDelayMs": delay})
        if path == "/_control/rate" and self.command == "POST":
            try:
                mbps = float(payload.get("megabytesPerSecond", 0))
            except (TypeError, ValueError):
                return self.send_json(400, {"error": "megabytesPerSecond must be a number"})
            if mbps < 0:
                return self.send_json(400, {"error": "megabytesPerSecond >= 0"})
            st.rate = mbps * 1e6
            return self.send_json(200, {"megabytesPerSecond": mbps})
        if path == "/_control/records" and self.command == "POST":
            name = payload.get("characterId", True)
            if not isinstance(name, bool):
                return self.send_json(400, {"error": "characterId must be true or false"})
            st.name_character = name
            return self.send_json(200, {"characterId": name})
        if path == "/_control/redirect":
            if self.command == "POST":
                to = payload.get("to", "")
                if not isinstance(to, str) or (to and not urllib.parse.urlsplit(to).scheme):
                    return self.send_json(400, {"error": "to must be an absolute URL or \"\""})
                st.redirect_to = to
            return self.send_json(200, {"to": st.redirect_target()})
        if path == "/_control/manifest":
            return self.send_json(200, st.served_manifest())
        if path == "/_control/requests":
            if self.command == "DELETE":
                st.log.clear()
                return self.send_json(200, [])
            return self.send_json(200, list(st.log))
        return self.send_json(404, {"error": "unknown control request"})


def validators(local):
    """(ETag, Last-Modified) of a served file."""
    st = os.stat(local)
    return ('"%x-%x"' % (st.st_size, st.st_mtime_ns),
            email.utils.formatdate(st.st_mtime, usegmt=True))


def corrupted(data, offset):
    """data (found at offset in the file) with bytes flipped: the first byte
    of the file, one inside the window of the fast digest, and one in every
    64 KiB."""
    out = bytearray(data)
    end = offset + len(out)
    positions = {0, demodata.FAST_START + 4097}
    first = offset - (offset % 65536) + 1000
    positions.update(range(first, end, 65536))
    for pos in positions:
        if offset <= pos < end:
            out[pos - offset] ^= 0xFF
    return bytes(out)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a client
        # that stalls (or refuses the certificate) holds up nobody else.
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            tls.settimeout(None)
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, ssl.SSLError, socket.timeout, ConnectionDropped)):
            return
        super().handle_error(request, client_address)


def write_ready_file(path, base_url):
    # A reader that waits for the file never sees it half written.
    partial = "%s.%d.part" % (path, os.getpid())
    with open(partial, "w", encoding="utf-8") as f:
        f.write(base_url + "\n")
    os.replace(partial, path)


def main(argv=None):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="See the top of %s for the requests, fault modes and control requests."
               % os.path.relpath(__file__),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=47443,
                   help="port on 127.0.0.1 (0: any free port; default 47443)")
    p.add_argument("--data", default=os.path.join(root, "build", "state", "standin"),
                   help="data folder; demo data is generated there on first start "
                        "and kept (default build/state/standin)")
    p.add_argument("--tls-dir", default=os.path.join(root, "build", "state", "tls"),
                   help="folder with server.pem and server.key, as tools/make-ca.sh makes "
                        "it (default build/state/tls)")
    p.add_argument("--cert", help="server certificate, PEM (default: server.pem of --tls-dir)")
    p.add_argument("--key", help="private key of the certificate, PEM (default: server.key "
                                 "of --tls-dir)")
    p.add_argument("--seed", type=int, default=demodata.DEFAULT_SEED,
                   help="seed of the demo data (default %d)" % demodata.DEFAULT_SEED)
    p.add_argument("--faults", default="",
                   help="fault modes active from the start, comma-separated "
                        "(MODE[@PATH][*N]; modes: %s)" % ", ".join(sorted(ALL_MODES)))
    p.add_argument("--slow-chunk-bytes", type=int, default=16384,
                   help="slow-audio: bytes per chunk (default 16384)")
    p.add_argument("--slow-pause-ms", type=int, default=50,
                   help="slow-audio: pause after each chunk (default 50, so 1 MB takes ~3 s)")
    p.add_argument("--slow-api-ms", type=int, default=10000,
                   help="slow-api: pause before each API reply (default 10000)")
    p.add_argument("--rate-mbps", type=float, default=0.0,
                   help="audio files: at most this many MB/s on each connection, like a "
                        "household line (default 0: no limit)")
    p.add_argument("--bench-files", default="",
                   help="extra audio files for benchmarks, COUNTxSIZE groups with K/M/G "
                        "suffixes, e.g. '100x1M,10x20M'; served as the audio of character "
                        "%d (POST ids[]=%d), which the catalogue does not list"
                        % (demodata.BENCH_CHARACTER_ID, demodata.BENCH_CHARACTER_ID))
    p.add_argument("--redirect-to", default="",
                   help="where the redirect modes send a request: the same path and query "
                        "under this URL (default: this stand-in as https://localhost:PORT)")
    p.add_argument("--records-without-character", action="store_true",
                   help="audio records without \"characterId\", as the service sends them")
    p.add_argument("--ready-file",
                   help="once it serves, write the base URL to this file (written under "
                        "another name and renamed, so a reader sees all of it or nothing)")
    p.add_argument("--exit-on-stdin-eof", action="store_true",
                   help="stop when stdin closes (a parent process that dies takes "
                        "the stand-in with it)")
    p.add_argument("--verbose", action="store_true", help="log every request on stderr")
    args = p.parse_args(argv)

    try:
        demodata.parse_bench_spec(args.bench_files)
        initial = [m.strip() for m in args.faults.split(",") if m.strip()]
        for m in initial:
            Fault(m)
    except ValueError as e:
        p.error(str(e))

    args.cert = args.cert or os.path.join(args.tls_dir, "server.pem")
    args.key = args.key or os.path.join(args.tls_dir, "server.key")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    try:
        context.load_cert_chain(args.cert, args.key)
    except (OSError, ssl.SSLError) as e:
        print("standin: cannot load %s / %s: %s (run tools/make-ca.sh)"
              % (args.cert, args.key, e), file=sys.stderr)
        return 2

    os.makedirs(args.data, exist_ok=True)
    manifest = demodata.load_or_generate(args.data, args.seed)
    bench = demodata.bench_records(args.data, args.bench_files, args.seed)
    state = State(args.data, manifest, bench, args.slow_chunk_bytes, args.slow_pause_ms,
                  max(0, args.slow_api_ms))
    state.set_faults(initial)
    state.name_character = not args.records_without_character
    state.redirect_to = args.redirect_to
    state.rate = max(0.0, args.rate_mbps) * 1e6
    Handler.state = state
    Handler.verbose = args.verbose

    try:
        server = Server((HOST, args.port), Handler, context)
    except OSError as e:
        print("standin: cannot listen on %s:%d: %s" % (HOST, args.port, e), file=sys.stderr)
        return 2
    port = server.server_address[1]
    state.origin = "https://%s:%d" % (HOST, port)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.ready_file:
        try:
            write_ready_file(args.ready_file, state.origin + API)
        except OSError as e:
            print("standin: cannot write %s: %s" % (args.ready_file, e), file=sys.stderr)
            server.server_close()
            return 2
    if args.exit_on_stdin_eof:
        def watch_stdin():
            try:
                while os.read(0, 4096):
                    pass
            except OSError:
                pass
            stop()
        threading.Thread(target=watch_stdin, daemon=True).start()

    print(state.origin + API, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    if args.exit_on_stdin_eof:
        # The stdin watcher may still be blocked in a read; leaving through
        # the interpreter's shutdown would then abort with a fatal error.
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
