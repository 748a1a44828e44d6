"""Colours, fonts and the drawing helpers that every picture uses."""

import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONTS = os.path.join(ROOT, "fonts")
SCRIPT_FONT = os.path.join(FONTS, "OrvaFontScriptPro.ttf")
COND_FONT = os.path.join(FONTS, "OrvaFontCondPro-Semibold.ttf")
REGULAR_FONT = os.path.join(FONTS, "OrvaFontPro-Regular.ttf")

S = 4  # supersampling factor

# Brand colours, as the screens use them.
BLUE = (0x00, 0x9C, 0xCF)
LIGHT_BLUE = (0x37, 0xBF, 0xE9)
NAVY = (0x0F, 0x52, 0x81)
DARK_BLUE = (0x21, 0x73, 0xBE)
GREEN = (0x91, 0xCF, 0x00)
RED = (0xE8, 0x1E, 0x2B)
PINK = (0xD2, 0x00, 0x5E)
PEACH = (0xE6, 0x81, 0x64)
WHITE = (0xFF, 0xFF, 0xFF)


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def canvas(w, h, fill=(0, 0, 0, 0)):
    img = Image.new("RGBA", (w * S, h * S), fill)
    return img, ImageDraw.Draw(img)


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def sc(*values):
    """Scales coordinates to the supersampled canvas."""
    return [v * S for v in values]


def font(path, px):
    return ImageFont.truetype(path, int(px * S))


def blur(layer, radius):
    """Gaussian blur on premultiplied colour, so that transparent pixels do
    not bleed black into soft edges."""
    return layer.convert("RGBa").filter(ImageFilter.GaussianBlur(radius)).convert("RGBA")


def save_png(img, path):
    img.save(path, "PNG", optimize=True)


def vertical_gradient(w, h, stops):
    """RGBA image, stops: list of (position 0..1, colour)."""
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if p0 <= t <= p1:
                c = mix(c0, c1, (t - p0) / max(1e-9, p1 - p0))
                break
        else:
            c = stops[-1][1]
        c = rgba(c) if len(c) == 3 else c
        for x in range(w):
            px[x, y] = c
    return img


def thick_line(d, points, width, fill):
    d.line(points, fill=fill, width=width, joint="curve")
    r = width / 2
    for x, y in (points[0], points[-1]):
        d.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def text_size(d, text, f):
    box = d.textbbox((0, 0), text, font=f)
    return box[2] - box[0], box[3] - box[1], box
