"""How the stand-in serves a file (an audio file, a picture, the probe
page): the file fault modes, ranges with their validators, and a pace of
its own for slow or rate-limited bodies."""

import email.utils
import os
import socket
import time

import demodata
from replies import HTML_ERROR, NOT_FOUND_PAGE, ConnectionDropped, envelope

WRITE_CHUNK = 1 << 20
RATE_CHUNK = 64 << 10


class FileReplies:
    """The handler's replies with a file's bytes (a mixin of Handler)."""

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
