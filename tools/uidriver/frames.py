"""What the driver reads from the screen: screenshots as pixels (PPM and PNG
decoding, PNG encoding), colour comparisons, the closeness of an OCR reading
to the expected text, and the program's texts in each language."""

import difflib
import os
import struct
import unicodedata
import xml.etree.ElementTree as ET
import zlib

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Frame:
    """One RGB screenshot of the whole screen."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data):
        # P6 header: magic, width, height, maxval, each followed by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM")
        w, h = int(fields[1]), int(fields[2])
        return cls(w, h, data[pos:pos + w * h * 3])

    def pixel(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, x, y, w, h):
        x, y, w, h = int(x), int(y), int(w), int(h)
        rows = [self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Frame(w, h, b"".join(rows))

    def count(self, colour, tolerance=24):
        """Pixels within tolerance (per channel) of colour."""
        r0, g0, b0 = colour
        p = self.pixels
        n = 0
        for i in range(0, len(p), 3):
            if abs(p[i] - r0) <= tolerance and abs(p[i + 1] - g0) <= tolerance \
                    and abs(p[i + 2] - b0) <= tolerance:
                n += 1
        return n

    def png(self):
        raw = b"".join(b"\x00" + self.pixels[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))

    def ink(self, ink, paper=(255, 255, 255), scale=2):
        """Black text on white for OCR: each pixel by how close it is to the
        ink colour rather than to the paper, scaled up."""
        def dist(p, q):
            return sum((a - b) * (a - b) for a, b in zip(p, q))
        out = bytearray()
        for r in range(self.height):
            row = bytearray()
            for c in range(self.width):
                p = self.pixel(c, r)
                di, dp = dist(p, ink), dist(p, paper)
                v = 255 if dp + di == 0 else int(255 * di / (di + dp))
                row += bytes((v, v, v)) * scale
            out += bytes(row) * scale
        return Frame(self.width * scale, self.height * scale, bytes(out))


def decode_png(data):
    """Pixels of an 8-bit, non-interlaced RGB or RGBA PNG as a Frame (alpha
    dropped)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for r in range(height):
        kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if bpp == 4:
        pixels = bytes(v for i, v in enumerate(pixels) if i % 4 != 3)
    return Frame(width, height, pixels)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def near(p, q, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def blend(top, bottom, opacity):
    return tuple(round(t * opacity + b * (1 - opacity)) for t, b in zip(top, bottom))


def normalise(text):
    """Lower case, accents and punctuation dropped, spaces collapsed: OCR
    output and expected texts are compared in this form."""
    text = unicodedata.normalize("NFD", text.lower())
    text = "".join(c for c in text if unicodedata.category(c)[0] in "LN" or c.isspace())
    return " ".join(text.split())


def similar(seen, expected):
    return difflib.SequenceMatcher(None, normalise(seen), normalise(expected)).ratio()


# ---------------------------------------------------------------- translations

class Texts:
    """The program's texts as the user sees them in a language: the Greek
    catalogue's translation where it has one, the English source otherwise."""

    def __init__(self, ts_path=os.path.join(SOURCE_DIR, "translations", "orva_el.ts")):
        self.greek = {}
        root = ET.parse(ts_path).getroot()
        for context in root.iter("context"):
            name = context.findtext("name", default="")
            for message in context.iter("message"):
                tr = message.find("translation")
                if tr is None or tr.get("type") in ("unfinished", "obsolete", "vanished"):
                    continue
                text = "".join(tr.itertext())
                if text.strip():
                    self.greek[(name, message.findtext("source", default=""))] = text

    def get(self, language, context, source):
        if language == "el":
            return self.greek.get((context, source), source)
        return source

