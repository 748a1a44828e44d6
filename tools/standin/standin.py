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
import os
import signal
import socket
import ssl
import sys
import threading
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demodata  # noqa: E402
from faults import ALL_MODES, API, Fault  # noqa: E402
from handler import Handler  # noqa: E402
from replies import ConnectionDropped  # noqa: E402
from state import HOST, State  # noqa: E402

# The rest of the stand-in lives beside this entry: faults.py (the modes),
# state.py (what the handler threads share), handler.py with its mixins
# file_replies.py and control.py, and replies.py (envelope and pages).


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
            # Headers and body leave in separate writes; with Nagle's
            # algorithm a small body would wait for the client's delayed
            # acknowledgement of the headers (40 ms a file on Linux), which
            # no real service makes its clients wait.
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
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
