#!/usr/bin/python3
"""Draws every picture of the interface into images/, and the program's
menu icons into tools/packaging/icons/.

    tools/make-assets.py [--out images] [--samples tests/ui/data/characters]
                         [--icons tools/packaging/icons]

Deterministic: the same Pillow and the same committed fonts give the same
bytes (fixed random seeds, no timestamps in the files). Shapes are drawn at
four times the final size and scaled down, which gives smooth edges.

Uses Debian's python3-pil; run it with the system interpreter.
"""
import argparse
import math
import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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


# ---------------------------------------------------------------- background

def ridge(rng, w, base, amplitude, roughness, step):
    """Heights of a mountain ridge across the width."""
    pts = []
    phase = [rng.uniform(0, math.tau) for _ in range(4)]
    for x in range(0, w + step, step):
        t = x / w
        y = base
        y -= amplitude * (0.55 * math.sin(t * 5.1 + phase[0]) +
                          0.30 * math.sin(t * 11.3 + phase[1]) +
                          0.15 * math.sin(t * 23.7 + phase[2]))
        y += rng.uniform(-roughness, roughness)
        pts.append((x, y))
    return pts


def draw_pine(d, x, base, h, body, snow):
    """A pine tree of height h standing on base, with snow on its tiers."""
    trunk_w = h * 0.08
    d.rectangle((x - trunk_w / 2, base - h * 0.12, x + trunk_w / 2, base), fill=(92, 64, 51, 255))
    tiers = 4
    for i in range(tiers):
        top = base - h + i * h * 0.2
        bottom = base - h * 0.1 - (tiers - 1 - i) * h * 0.08
        half = h * (0.16 + 0.09 * i)
        d.polygon([(x, top), (x - half, bottom), (x + half, bottom)], fill=body)
        # snow lying on the tier
        d.polygon([(x, top), (x - half * 0.55, top + (bottom - top) * 0.55),
                   (x - half * 0.2, top + (bottom - top) * 0.45),
                   (x + half * 0.1, top + (bottom - top) * 0.58),
                   (x + half * 0.5, top + (bottom - top) * 0.5)], fill=snow)


def make_background(path):
    w, h = 1024, 768
    rng = random.Random(1969)
    sky = vertical_gradient(w * S, h * S, [
        (0.0, (0x5F, 0xB8, 0xE6)), (0.30, (0xA6, 0xDA, 0xF3)),
        (0.50, (0xE4, 0xF5, 0xFC)), (1.0, (0xF4, 0xFB, 0xFE))])
    img = sky
    d = ImageDraw.Draw(img)

    # A pale winter sun behind the clouds, upper right.
    glow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    gd = ImageDraw.Draw(glow)
    cx, cy = 770 * S, 120 * S
    for r, a in ((150, 40), (105, 60), (70, 110), (46, 230)):
        gd.ellipse((cx - r * S, cy - r * S, cx + r * S, cy + r * S), fill=(255, 250, 228, a))
    glow = blur(glow, 18 * S)
    img.alpha_composite(glow)

    # Soft clouds.
    clouds = Image.new("RGBA", img.size, (0, 0, 0, 0))
    cd = ImageDraw.Draw(clouds)
    for cx, cy, scale in ((150, 90, 1.0), (560, 60, 0.8), (900, 210, 0.9), (330, 150, 0.6)):
        for dx, dy, r in ((-60, 10, 34), (-20, -8, 44), (30, 0, 40), (70, 14, 28), (0, 18, 36)):
            rr = r * scale
            x0, y0 = cx + dx * scale, cy + dy * scale
            cd.ellipse(sc(x0 - rr * 1.5, y0 - rr, x0 + rr * 1.5, y0 + rr * 0.8),
                       fill=(255, 255, 255, 170))
    clouds = blur(clouds, 6 * S)
    img.alpha_composite(clouds)

    # Far mountains, blue-grey with snow caps.
    def mountain_layer(base, amplitude, colour, cap, seed, peaks):
        r = random.Random(seed)
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        pts = [(-20, base)]
        x = -20
        while x < w + 40:
            step = r.uniform(60, 130)
            peak = base - amplitude * r.uniform(0.45, 1.0)
            pts.append((x + step * 0.5, peak))
            pts.append((x + step, base - amplitude * r.uniform(0.05, 0.35)))
            x += step
        poly = [(px * S, py * S) for px, py in pts] + [((w + 40) * S, h * S), (-20 * S, h * S)]
        ld.polygon(poly, fill=colour)
        # snow caps: a lighter polygon hugging each peak
        for i in range(1, len(pts) - 1, 2):
            px_, py_ = pts[i]
            lx, ly = pts[i - 1]
            rx, ry = pts[i + 1]
            depth = 0.28
            a = (px_ + (lx - px_) * depth, py_ + (ly - py_) * depth)
            b = (px_ + (rx - px_) * depth, py_ + (ry - py_) * depth)
            mid1 = (px_ + (a[0] - px_) * 0.5 + 4, a[1] + 6)
            mid2 = (px_ + (b[0] - px_) * 0.4, b[1] + 9)
            ld.polygon([(px_ * S, py_ * S), (a[0] * S, a[1] * S), (mid1[0] * S, mid1[1] * S),
                        ((px_ - 2) * S, (a[1] - 2) * S), (mid2[0] * S, mid2[1] * S),
                        (b[0] * S, b[1] * S)], fill=cap)
        img.alpha_composite(layer)

    mountain_layer(330, 170, (0x9C, 0xC3, 0xDC, 255), (0xF4, 0xFA, 0xFF, 255), 7, 9)
    mountain_layer(380, 130, (0x7F, 0xAE, 0xCD, 255), (0xEE, 0xF7, 0xFD, 255), 11, 11)

    # Mist between the mountain layers and the hills.
    mist = vertical_gradient(w * S, 120 * S, [(0.0, (255, 255, 255, 0)), (1.0, (255, 255, 255, 150))])
    img.alpha_composite(mist, (0, 290 * S))

    # Rolling snowy hills, each a little lighter and nearer.
    def hill(base, amplitude, colour, shade, seed):
        r = random.Random(seed)
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        pts = ridge(r, w, base, amplitude, 0, 8)
        poly = [(x * S, y * S) for x, y in pts] + [(w * S, h * S), (0, h * S)]
        ld.polygon(poly, fill=colour)
        # a shaded band just below the crest gives the hill some volume
        band = [(x * S, (y + 10) * S) for x, y in pts] + \
               [(x * S, (y + 42) * S) for x, y in reversed(pts)]
        ld.polygon(band, fill=shade)
        layer = blur(layer, 1.2 * S)
        img.alpha_composite(layer)
        return pts

    hill(420, 26, (0xE3, 0xF0, 0xF8, 255), (0xD5, 0xE7, 0xF3, 255), 3)

    # A line of pines on the far hill.
    trees = Image.new("RGBA", img.size, (0, 0, 0, 0))
    td = ImageDraw.Draw(trees)
    tr = random.Random(42)
    x = 10
    while x < w:
        th = tr.uniform(46, 92)
        base = 428 + tr.uniform(-8, 10)
        shade = tr.choice([(0x2C, 0x6E, 0x6A, 255), (0x25, 0x61, 0x5E, 255), (0x33, 0x7A, 0x70, 255)])
        draw_pine(td, x * S, base * S, th * S, shade, (0xF7, 0xFB, 0xFF, 255))
        x += tr.uniform(20, 58)
    img.alpha_composite(trees)

    hill(470, 18, (0xEE, 0xF6, 0xFB, 255), (0xE2, 0xEE, 0xF7, 255), 5)

    # A small cabin with a warm window on the near hill, right side.
    cab = Image.new("RGBA", img.size, (0, 0, 0, 0))
    kd = ImageDraw.Draw(cab)
    cx0, cy0 = 700, 442
    kd.rectangle(sc(cx0, cy0, cx0 + 70, cy0 + 44), fill=(0x9A, 0x5B, 0x3C, 255))
    for i in range(5):
        kd.line(sc(cx0, cy0 + 6 + i * 9, cx0 + 70, cy0 + 6 + i * 9), fill=(0x80, 0x48, 0x2E, 255), width=S)
    kd.polygon(sc(cx0 - 10, cy0 + 2, cx0 + 35, cy0 - 30, cx0 + 80, cy0 + 2), fill=(0x7A, 0x3B, 0x2A, 255))
    kd.polygon(sc(cx0 - 12, cy0 + 2, cx0 + 35, cy0 - 33, cx0 + 82, cy0 + 2, cx0 + 70, cy0 - 2,
                  cx0 + 35, cy0 - 24, cx0, cy0 - 2), fill=(0xFA, 0xFD, 0xFF, 255))
    kd.rectangle(sc(cx0 + 12, cy0 + 14, cx0 + 30, cy0 + 30), fill=(0xFF, 0xD2, 0x6A, 255))
    kd.line(sc(cx0 + 21, cy0 + 14, cx0 + 21, cy0 + 30), fill=(0x80, 0x48, 0x2E, 255), width=2 * S)
    kd.line(sc(cx0 + 12, cy0 + 22, cx0 + 30, cy0 + 22), fill=(0x80, 0x48, 0x2E, 255), width=2 * S)
    kd.rectangle(sc(cx0 + 44, cy0 + 16, cx0 + 60, cy0 + 44), fill=(0x6A, 0x38, 0x22, 255))
    kd.rectangle(sc(cx0 + 52, cy0 - 34, cx0 + 60, cy0 - 14), fill=(0x8A, 0x8A, 0x92, 255))
    # smoke
    for i, (dx, dy, r) in enumerate(((56, -44, 6), (62, -58, 8), (54, -74, 10), (64, -92, 12))):
        kd.ellipse(sc(cx0 + dx - r, cy0 + dy - r, cx0 + dx + r, cy0 + dy + r),
                   fill=(255, 255, 255, 150 - i * 25))
    img.alpha_composite(cab)

    # Near snow field with soft drifts; light, so dark text reads on it.
    near = hill(520, 14, (0xF7, 0xFB, 0xFE, 255), (0xEC, 0xF4, 0xFA, 255), 9)
    drifts = Image.new("RGBA", img.size, (0, 0, 0, 0))
    dd = ImageDraw.Draw(drifts)
    for cx, cy, rx, ry in ((120, 700, 260, 40), (520, 740, 320, 36), (930, 690, 220, 34)):
        dd.ellipse(sc(cx - rx, cy - ry, cx + rx, cy + ry), fill=(0xE6, 0xF0, 0xF8, 255))
        dd.ellipse(sc(cx - rx + 16, cy - ry + 8, cx + rx - 10, cy + ry + 12), fill=(0xFA, 0xFD, 0xFF, 255))
    drifts = blur(drifts, 5 * S)
    img.alpha_composite(drifts)

    # Two snowy pines in front, at the edges.
    front = Image.new("RGBA", img.size, (0, 0, 0, 0))
    fd = ImageDraw.Draw(front)
    draw_pine(fd, 1000 * S, 560 * S, 190 * S, (0x1F, 0x5C, 0x57, 255), (0xFB, 0xFD, 0xFF, 255))
    draw_pine(fd, 960 * S, 545 * S, 120 * S, (0x2A, 0x6B, 0x64, 255), (0xFB, 0xFD, 0xFF, 255))
    img.alpha_composite(front)

    # Falling snow: larger, softer flakes in front, small ones behind.
    for size, count, alpha, softness, seed in ((1.4, 260, 200, 0.5, 21), (2.4, 90, 220, 0.9, 22), (3.6, 28, 190, 1.6, 23)):
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        r = random.Random(seed)
        for _ in range(count):
            x, y = r.uniform(0, w), r.uniform(0, h)
            s = size * r.uniform(0.7, 1.3)
            ld.ellipse(sc(x - s, y - s, x + s, y + s), fill=(255, 255, 255, alpha))
        layer = blur(layer, softness * S)
        img.alpha_composite(layer)

    save_png(finish(img, w, h).convert("RGB"), path)


# -------------------------------------------------------------------- logos

def book_and_moon(d, cx, cy, size, page, spine, accent):
    """An open storybook with a crescent moon and stars rising from it."""
    u = size / 100.0
    # pages
    left = [(cx - 46 * u, cy + 4 * u), (cx - 2 * u, cy + 14 * u), (cx - 2 * u, cy + 44 * u), (cx - 46 * u, cy + 34 * u)]
    right = [(cx + 46 * u, cy + 4 * u), (cx + 2 * u, cy + 14 * u), (cx + 2 * u, cy + 44 * u), (cx + 46 * u, cy + 34 * u)]
    d.polygon([(cx - 50 * u, cy + 8 * u), (cx, cy + 20 * u), (cx + 50 * u, cy + 8 * u),
               (cx + 50 * u, cy + 40 * u), (cx, cy + 52 * u), (cx - 50 * u, cy + 40 * u)], fill=spine)
    d.polygon(left, fill=page)
    d.polygon(right, fill=page)
    for i in range(3):
        y = cy + (20 + i * 7) * u
        d.line([(cx - 38 * u, y - 6 * u + i * 0.3 * u), (cx - 10 * u, y + 1 * u)], fill=spine, width=max(1, int(2 * u)))
        d.line([(cx + 38 * u, y - 6 * u + i * 0.3 * u), (cx + 10 * u, y + 1 * u)], fill=spine, width=max(1, int(2 * u)))
    # moon
    mr = 22 * u
    mx, my = cx + 4 * u, cy - 30 * u
    d.ellipse((mx - mr, my - mr, mx + mr, my + mr), fill=accent)
    d.ellipse((mx - mr + 12 * u, my - mr - 6 * u, mx + mr + 12 * u, my + mr - 6 * u), fill=(0, 0, 0, 0))
    # stars
    for sx, sy, sr in ((-30, -40, 7), (34, -52, 5), (28, -14, 4), (-22, -12, 4)):
        star(d, cx + sx * u, cy + sy * u, sr * u, accent)


def star(d, cx, cy, r, fill, points=5, inner=0.45, rotation=-math.pi / 2):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * inner
        a = rotation + i * math.pi / points
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d.polygon(pts, fill=fill)


def make_logo_fablemoor(path):
    w = h = 318
    img, d = canvas(w, h)
    c = w * S / 2
    # soft shadow
    shadow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(shadow)
    sd.ellipse((c - 150 * S, c - 146 * S, c + 150 * S, c + 154 * S), fill=(8, 50, 80, 70))
    shadow = blur(shadow, 5 * S)
    img.alpha_composite(shadow)
    d = ImageDraw.Draw(img)
    d.ellipse((c - 152 * S, c - 152 * S, c + 152 * S, c + 152 * S), fill=rgba(WHITE))
    d.ellipse((c - 140 * S, c - 140 * S, c + 140 * S, c + 140 * S), fill=rgba(BLUE))
    d.ellipse((c - 132 * S, c - 132 * S, c + 132 * S, c + 132 * S), fill=rgba(WHITE))
    # The moon is cut out of the canvas, so draw the book on its own layer
    # and lay it over the white disc.
    emblem = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ed = ImageDraw.Draw(emblem)
    book_and_moon(ed, c, c - 30 * S, 120 * S, rgba(WHITE), rgba(BLUE), (0xFF, 0xC2, 0x3A, 255))
    img.alpha_composite(emblem)
    d = ImageDraw.Draw(img)
    # As large as fits inside the ring at the height of the text.
    px = 46
    while True:
        f = font(SCRIPT_FONT, px)
        tw, th, box = text_size(d, "Fablemoor", f)
        if tw <= 206 * S:
            break
        px -= 1
    d.text((c - tw / 2 - box[0], c + 62 * S - box[1]), "Fablemoor", font=f, fill=rgba(NAVY))
    save_png(finish(img, w, h), path)


def make_logo_tarnwick(path):
    w, h = 136, 48
    img, d = canvas(w, h)
    # mark: three rising hills in a rounded square
    d.rounded_rectangle(sc(2, 8, 34, 40), radius=8 * S, fill=rgba(WHITE))
    d.polygon(sc(6, 34, 14, 20, 20, 28, 26, 16, 31, 34), fill=rgba(BLUE))
    d.ellipse(sc(22, 11, 28, 17), fill=(0xFF, 0xC2, 0x3A, 255))
    f = font(COND_FONT, 24)
    tw, th, box = text_size(d, "Tarnwick", f)
    d.text((40 * S - box[0], (24 * S - th / 2) - box[1]), "Tarnwick", font=f, fill=rgba(WHITE))
    save_png(finish(img, w, h), path)


# ------------------------------------------------------------------- symbols

def make_loading_gif(path, size=138, frames=12):
    """A ring of dots whose brightness runs around; white matte for the
    one-bit transparency of GIF."""
    images = []
    for k in range(frames):
        img, d = canvas(size, size, (255, 255, 255, 255))
        c = size * S / 2
        ring = size * S * 0.34
        dot = size * S * 0.075
        for i in range(frames):
            a = -math.pi / 2 + i * math.tau / frames
            age = (k - i) % frames  # 0 = brightest
            t = age / frames
            col = mix(BLUE, (0xD6, 0xEF, 0xF8), min(1.0, t * 1.25))
            r = dot * (1.0 - 0.35 * t)
            x, y = c + ring * math.cos(a), c + ring * math.sin(a)
            d.ellipse((x - r, y - r, x + r, y + r), fill=rgba(col))
        frame = finish(img, size, size).convert("RGB")
        images.append(frame)
    # The key colour: the matte white is transparent, every other colour kept.
    palette_frames = []
    for f in images:
        p = f.convert("P", palette=Image.ADAPTIVE, colors=64)
        pal = p.getpalette()[:64 * 3]
        white = None
        best = 1e9
        for i in range(64):
            r, g, b = pal[i * 3:i * 3 + 3]
            dist = (255 - r) + (255 - g) + (255 - b)
            if dist < best:
                best, white = dist, i
        p.info["transparency"] = white
        palette_frames.append(p)
    palette_frames[0].save(path, save_all=True, append_images=palette_frames[1:], duration=80,
                           loop=0, disposal=2, transparency=palette_frames[0].info["transparency"],
                           optimize=False)


def make_good(path):
    size = 138
    img, d = canvas(size, size)
    d.ellipse(sc(6, 6, 132, 132), fill=rgba(GREEN))
    d.ellipse(sc(14, 14, 124, 124), outline=(255, 255, 255, 110), width=3 * S)
    thick_line(d, [(40 * S, 72 * S), (61 * S, 93 * S), (99 * S, 49 * S)], 13 * S, rgba(WHITE))
    save_png(finish(img, size, size), path)


def make_bad(path):
    size = 138
    img, d = canvas(size, size)
    d.ellipse(sc(6, 6, 132, 132), fill=rgba(RED))
    d.ellipse(sc(14, 14, 124, 124), outline=(255, 255, 255, 110), width=3 * S)
    thick_line(d, [(47 * S, 47 * S), (91 * S, 91 * S)], 13 * S, rgba(WHITE))
    thick_line(d, [(91 * S, 47 * S), (47 * S, 91 * S)], 13 * S, rgba(WHITE))
    save_png(finish(img, size, size), path)


def make_close(path):
    size = 22
    img, d = canvas(size, size)
    thick_line(d, [(5 * S, 5 * S), (17 * S, 17 * S)], int(2.6 * S), rgba(NAVY))
    thick_line(d, [(17 * S, 5 * S), (5 * S, 17 * S)], int(2.6 * S), rgba(NAVY))
    save_png(finish(img, size, size), path)


def make_check(path):
    size = 11
    img, d = canvas(size, size)
    thick_line(d, [(1.8 * S, 5.8 * S), (4.4 * S, 8.4 * S), (9.2 * S, 2.8 * S)], int(1.9 * S), rgba(WHITE))
    save_png(finish(img, size, size), path)


def make_on_box(path, level):
    """The badge in a tile's top corner: how much of the character is on the
    box, as a small story box filled to that level (1 all, 0.5 some, 0 none).
    Quiet on purpose: the brand blue, the empty one lighter still."""
    size = 20
    img, d = canvas(size, size)
    ink = rgba(BLUE, 255 if level > 0 else 150)
    left, top, right, bottom = 3, 5, 17, 18
    # ears, then the body as an outline
    for ex in (6.5, 13.5):
        d.ellipse(sc(ex - 2.2, 2.2, ex + 2.2, 6.6), fill=ink)
    d.rounded_rectangle(sc(left, top, right, bottom), radius=3.5 * S, fill=rgba(WHITE),
                        outline=ink, width=int(1.6 * S))
    if level > 0:
        fill, fd = canvas(size, size)
        fd.rounded_rectangle(sc(left, top, right, bottom), radius=3.5 * S, fill=ink)
        cut = top + (bottom - top) * (1 - level)
        mask = Image.new("L", fill.size, 0)
        ImageDraw.Draw(mask).rectangle(sc(0, cut, size, size), fill=255)
        img.paste(fill, (0, 0), mask)
    save_png(finish(img, size, size), path)


def arc_arrow(d, c, r, start, end, width, fill):
    """An arc from start to end degrees with an arrow head at the end."""
    d.arc((c[0] - r, c[1] - r, c[0] + r, c[1] + r), start, end, fill=fill, width=width)
    a = math.radians(end)
    tip = (c[0] + r * math.cos(a), c[1] + r * math.sin(a))
    # tangent direction (clockwise drawing in screen coordinates)
    tx, ty = -math.sin(a), math.cos(a)
    nx, ny = math.cos(a), math.sin(a)
    head = width * 1.6
    d.polygon([(tip[0] + tx * head * 1.2, tip[1] + ty * head * 1.2),
               (tip[0] + nx * head, tip[1] + ny * head),
               (tip[0] - nx * head, tip[1] - ny * head)], fill=fill)


def make_synchronizes(path):
    size = 28
    img, d = canvas(size, size)
    c = (14 * S, 14 * S)
    arc_arrow(d, c, 10 * S, 200, 330, int(2.8 * S), rgba(WHITE))
    arc_arrow(d, c, 10 * S, 20, 150, int(2.8 * S), rgba(WHITE))
    save_png(finish(img, size, size), path)


# ------------------------------------------------------------ illustrations

def story_box(d, x, y, s, body, face, accent, speaker):
    """The story box: a rounded cube with a speaker grille, ears and a face.
    (x, y) is its top-left corner, s its width."""
    u = s / 100.0
    # ears
    d.ellipse((x + 8 * u, y - 14 * u, x + 36 * u, y + 14 * u), fill=body)
    d.ellipse((x + 64 * u, y - 14 * u, x + 92 * u, y + 14 * u), fill=body)
    d.ellipse((x + 15 * u, y - 7 * u, x + 29 * u, y + 7 * u), fill=accent)
    d.ellipse((x + 71 * u, y - 7 * u, x + 85 * u, y + 7 * u), fill=accent)
    d.rounded_rectangle((x, y, x + 100 * u, y + 92 * u), radius=22 * u, fill=body)
    d.rounded_rectangle((x + 12 * u, y + 12 * u, x + 88 * u, y + 52 * u), radius=14 * u, fill=face)
    # eyes and smile
    d.ellipse((x + 30 * u, y + 24 * u, x + 38 * u, y + 32 * u), fill=speaker)
    d.ellipse((x + 62 * u, y + 24 * u, x + 70 * u, y + 32 * u), fill=speaker)
    d.arc((x + 38 * u, y + 28 * u, x + 62 * u, y + 44 * u), 20, 160, fill=speaker, width=max(1, int(3 * u)))
    # speaker grille
    for i in range(5):
        for j in range(2):
            cx, cy = x + (26 + i * 12) * u, y + (64 + j * 11) * u
            d.ellipse((cx - 3 * u, cy - 3 * u, cx + 3 * u, cy + 3 * u), fill=speaker)


def laptop(d, x, y, w, frame, screen, base, accent):
    """A laptop whose screen's top-left corner is (x, y), w wide."""
    h = w * 0.62
    d.rounded_rectangle((x, y, x + w, y + h), radius=w * 0.04, fill=frame)
    m = w * 0.05
    d.rectangle((x + m, y + m, x + w - m, y + h - m * 0.8), fill=screen)
    # base
    d.polygon([(x - w * 0.1, y + h + w * 0.02), (x + w * 1.1, y + h + w * 0.02),
               (x + w * 1.04, y + h + w * 0.09), (x - w * 0.04, y + h + w * 0.09)], fill=base)
    d.rectangle((x - w * 0.1, y + h, x + w * 1.1, y + h + w * 0.025), fill=frame)
    d.rounded_rectangle((x + w * 0.42, y + h + w * 0.02, x + w * 0.58, y + h + w * 0.045),
                        radius=w * 0.01, fill=accent)
    return h


def screen_content(d, x, y, w, h, accent, tiles):
    """A tiny picture of the grid on the laptop's screen."""
    cols = 3
    gap = w * 0.06
    tw = (w - gap * (cols + 1)) / cols
    for i in range(cols):
        tx = x + gap + i * (tw + gap)
        d.rounded_rectangle((tx, y + gap, tx + tw, y + gap + tw), radius=tw * 0.18, fill=tiles[i % len(tiles)])
    d.rounded_rectangle((x + w * 0.55, y + h - gap - h * 0.18, x + w - gap, y + h - gap),
                        radius=h * 0.08, fill=accent)


def make_connect(path):
    w, h = 563, 149
    img, d = canvas(w, h)
    navy = rgba(NAVY)
    white = rgba(WHITE)
    # cable first, so both devices sit on it
    cable = [(150, 112), (200, 132), (262, 138), (322, 122), (356, 112)]
    pts = []
    for i in range(len(cable) - 1):
        (x0, y0), (x1, y1) = cable[i], cable[i + 1]
        for t in range(10):
            pts.append(((x0 + (x1 - x0) * t / 10) * S, (y0 + (y1 - y0) * t / 10) * S))
    pts.append((cable[-1][0] * S, cable[-1][1] * S))
    d.line(pts, fill=white, width=5 * S, joint="curve")
    # plug into the laptop's side
    d.rounded_rectangle(sc(352, 104, 372, 120), radius=3 * S, fill=white)
    d.rectangle(sc(372, 108, 380, 116), fill=(0xCF, 0xEC, 0xF8, 255))
    # laptop on the right
    lx, ly, lw = 378, 10, 170
    lh = laptop(d, lx * S, ly * S, lw * S, white, rgba(NAVY), (0xCF, 0xEC, 0xF8, 255), rgba(BLUE))
    screen_content(d, (lx + 8.5) * S, (ly + 8.5) * S, (lw - 17) * S, lh - 14 * S,
                   rgba(LIGHT_BLUE), [white, (0xFF, 0xC2, 0x3A, 255), (0x91, 0xCF, 0x00, 255)])
    # story box on the left
    story_box(d, 40 * S, 36 * S, 106 * S, white, (0xCF, 0xEC, 0xF8, 255), rgba(PEACH), navy)
    # little notes rising from the box
    for nx, ny, r in ((170, 30, 8), (200, 50, 6)):
        d.ellipse(sc(nx - r, ny - r * 0.75, nx + r, ny + r * 0.75), fill=white)
        d.line(sc(nx + r - 1, ny, nx + r - 1, ny - 3.2 * r), fill=white, width=int(2.5 * S))
        d.line(sc(nx + r - 1, ny - 3.2 * r, nx + r + 8, ny - 2.4 * r), fill=white, width=int(2.5 * S))
    # a plus-style link mark halfway, as in "plug in"
    d.ellipse(sc(248, 104, 276, 132), fill=(0xFF, 0xC2, 0x3A, 255))
    thick_line(d, [(262 * S, 111 * S), (262 * S, 125 * S)], 3 * S, navy)
    thick_line(d, [(255 * S, 118 * S), (269 * S, 118 * S)], 3 * S, navy)
    save_png(finish(img, w, h), path)


def make_device_and_computer(path):
    w, h = 151, 156
    img, d = canvas(w, h)
    white = rgba(WHITE)
    # monitor
    d.rounded_rectangle(sc(26, 10, 146, 90), radius=8 * S, fill=white)
    d.rectangle(sc(33, 17, 139, 80), fill=(0xF6, 0xC9, 0xB6, 255))
    screen_content(d, 33 * S, 17 * S, 106 * S, 63 * S, rgba(PINK), [white, (0xFF, 0xE0, 0x8A, 255), white])
    d.polygon(sc(76, 90, 96, 90, 100, 110, 72, 110), fill=white)
    d.rounded_rectangle(sc(58, 108, 114, 116), radius=3 * S, fill=white)
    # cable from box to monitor
    pts = [(44, 128), (60, 136), (84, 134), (112, 124), (128, 104), (132, 92)]
    d.line([(x * S, y * S) for x, y in pts], fill=white, width=4 * S, joint="curve")
    # story box in front, lower left
    story_box(d, 4 * S, 96 * S, 52 * S, white, (0xFB, 0xE3, 0xDA, 255), rgba(PINK), rgba(PINK))
    save_png(finish(img, w, h), path)


# ------------------------------------------------------------ title pictures

def make_title(path, text, w, h=44, colour=NAVY):
    """Text in the script font, left-aligned, as large as fits the box,
    with a white halo so it reads on sky and snow alike."""
    px = 40
    probe = ImageDraw.Draw(Image.new("RGBA", (1, 1)))
    while True:
        f = font(SCRIPT_FONT, px)
        tw, th, box = text_size(probe, text, f)
        if tw <= (w - 6) * S and th <= (h - 6) * S:
            break
        px -= 1
    img, d = canvas(w, h)
    ascent, descent = f.getmetrics()
    y = (h * S - (ascent + descent)) / 2
    x = 3 * S - box[0]
    halo = Image.new("RGBA", img.size, (0, 0, 0, 0))
    hd = ImageDraw.Draw(halo)
    hd.text((x, y), text, font=f, fill=(255, 255, 255, 255), stroke_width=3 * S, stroke_fill=(255, 255, 255, 255))
    halo = blur(halo, 1.5 * S)
    img.alpha_composite(halo)
    d = ImageDraw.Draw(img)
    d.text((x, y), text, font=f, fill=rgba(colour))
    save_png(finish(img, w, h), path)


def make_loading_png(path):
    """The custom character before the service names one: a quiet
    silhouette with a question mark."""
    size = 90
    img, d = canvas(size, size)
    grey = (0xD9, 0xE6, 0xEE, 255)
    d.ellipse(sc(27, 12, 63, 48), fill=grey)
    d.rounded_rectangle(sc(14, 52, 76, 92), radius=26 * S, fill=grey)
    f = font(COND_FONT, 26)
    tw, th, box = text_size(d, "?", f)
    d.text((45 * S - tw / 2 - box[0], 30 * S - th / 2 - box[1]), "?", font=f, fill=(255, 255, 255, 255))
    save_png(finish(img, size, size), path)


# ------------------------------------------------- sample characters (tests)

def animal(path, kind, seed):
    size = 90
    img, d = canvas(size, size)
    rnd = random.Random(seed)
    palettes = {
        "fox": ((0xF0, 0x8A, 0x3C), (0xFF, 0xF4, 0xE8)),
        "bear": ((0x9C, 0x6B, 0x4E), (0xE8, 0xCF, 0xB8)),
        "owl": ((0x8E, 0x7A, 0xB5), (0xF2, 0xEA, 0xFF)),
        "rabbit": ((0xC9, 0xC9, 0xD6), (0xFF, 0xE3, 0xEC)),
        "penguin": ((0x2E, 0x3E, 0x55), (0xFF, 0xFF, 0xFF)),
        "cat": ((0x5B, 0x9B, 0xD5), (0xEA, 0xF4, 0xFF)),
        "frog": ((0x6D, 0xC0, 0x4A), (0xE9, 0xFF, 0xD9)),
        "elf": ((0xD2, 0x1F, 0x3C), (0xFF, 0xE0, 0xC8)),
    }
    body, light = palettes[kind]
    body, light = rgba(body), rgba(light)
    dark = (0x22, 0x2B, 0x38, 255)
    if kind in ("fox", "cat"):
        d.polygon(sc(16, 36, 24, 6, 40, 26), fill=body)
        d.polygon(sc(74, 36, 66, 6, 50, 26), fill=body)
    if kind == "bear":
        d.ellipse(sc(12, 10, 34, 32), fill=body)
        d.ellipse(sc(56, 10, 78, 32), fill=body)
    if kind == "rabbit":
        d.ellipse(sc(26, 0, 40, 40), fill=body)
        d.ellipse(sc(50, 0, 64, 40), fill=body)
        d.ellipse(sc(30, 6, 36, 34), fill=light)
        d.ellipse(sc(54, 6, 60, 34), fill=light)
    if kind == "owl":
        d.polygon(sc(18, 30, 22, 8, 36, 22), fill=body)
        d.polygon(sc(72, 30, 68, 8, 54, 22), fill=body)
    if kind == "elf":
        d.polygon(sc(18, 34, 45, 0, 74, 34), fill=body)
        d.ellipse(sc(39, -4, 51, 8), fill=rgba(WHITE))
    d.ellipse(sc(12, 18, 78, 84), fill=body)
    if kind == "penguin":
        d.ellipse(sc(22, 34, 68, 84), fill=light)
    elif kind == "fox":
        d.polygon(sc(14, 52, 45, 84, 76, 52, 45, 62), fill=light)
    elif kind == "elf":
        d.ellipse(sc(18, 26, 72, 84), fill=light)
        d.rounded_rectangle(sc(14, 26, 76, 36), radius=5 * S, fill=rgba(WHITE))
    else:
        d.ellipse(sc(26, 50, 64, 82), fill=light)
    eye_y = 46 if kind != "elf" else 52
    if kind == "owl":
        for ex in (32, 58):
            d.ellipse(sc(ex - 12, 34, ex + 12, 58), fill=light)
            d.ellipse(sc(ex - 5, 41, ex + 5, 51), fill=dark)
        d.polygon(sc(41, 56, 49, 56, 45, 66), fill=(0xFF, 0xB7, 0x2B, 255))
    else:
        for ex in (34, 56):
            d.ellipse(sc(ex - 5, eye_y - 5, ex + 5, eye_y + 5), fill=dark)
            d.ellipse(sc(ex - 2, eye_y - 4, ex + 1, eye_y - 1), fill=rgba(WHITE))
        if kind == "penguin":
            d.polygon(sc(39, 56, 51, 56, 45, 64), fill=(0xFF, 0xB7, 0x2B, 255))
        else:
            d.ellipse(sc(41, 56, 49, 62), fill=dark)
            d.arc(sc(37, 58, 45, 68), 10, 170, fill=dark, width=int(1.6 * S))
            d.arc(sc(45, 58, 53, 68), 10, 170, fill=dark, width=int(1.6 * S))
    # cheeks
    for cx in (24, 66):
        d.ellipse(sc(cx - 5, 58, cx + 5, 64), fill=(0xFF, 0x9C, 0xB0, 140))
    _ = rnd  # the seed keeps room for variations without changing the API
    save_png(finish(img, size, size), path)


def make_samples(out):
    os.makedirs(out, exist_ok=True)
    for i, kind in enumerate(("fox", "bear", "owl", "rabbit", "penguin", "cat", "frog", "elf")):
        animal(os.path.join(out, f"{kind}.png"), kind, i)


# -------------------------------------------------------------- menu icons

ICON_NAME = "com.fablemoor.Fablemoor"
ICON_SIZES = (48, 64, 128, 256)


def make_icon(path, size):
    """The application menu's icon: the storybook and moon of the logo, in
    white and gold on a blue rounded square. The square keeps a margin of
    1/16 of the size, as icon themes expect, so that it sits beside other
    icons without looking larger."""
    img, d = canvas(size, size)
    m = size / 16
    side = size - 2 * m
    radius = side * 0.22
    shadow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(shadow)
    sd.rounded_rectangle(sc(m, m + size / 64, m + side, m + side + size / 64),
                         radius=radius * S, fill=(8, 50, 80, 90))
    img.alpha_composite(blur(shadow, size / 96 * S))
    tile = vertical_gradient(int(side * S), int(side * S),
                             [(0.0, LIGHT_BLUE), (0.55, BLUE), (1.0, DARK_BLUE)])
    mask = Image.new("L", tile.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, tile.size[0] - 1, tile.size[1] - 1),
                                           radius=radius * S, fill=255)
    img.paste(tile, (int(m * S), int(m * S)), mask)
    # The moon is cut out of its layer, so the emblem is drawn on its own.
    emblem = Image.new("RGBA", img.size, (0, 0, 0, 0))
    book_and_moon(ImageDraw.Draw(emblem), size * S / 2, size * S * 0.52, size * 0.70 * S,
                  rgba(WHITE), rgba(NAVY), (0xFF, 0xC2, 0x3A, 255))
    img.alpha_composite(emblem)
    save_png(finish(img, size, size), path)


def make_icons(out):
    os.makedirs(out, exist_ok=True)
    for size in ICON_SIZES:
        make_icon(os.path.join(out, "%s-%d.png" % (ICON_NAME, size)), size)


# -------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "images"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "tests", "ui", "data", "characters"))
    parser.add_argument("--icons", default=os.path.join(ROOT, "tools", "packaging", "icons"))
    args = parser.parse_args()
    out = args.out
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)  # noqa: E731

    make_background(p("background.png"))
    make_logo_fablemoor(p("logo-fablemoor.png"))
    make_logo_tarnwick(p("logo-tarnwick.png"))
    make_loading_gif(p("loading.gif"))
    make_good(p("good.png"))
    make_bad(p("bad.png"))
    make_close(p("close.png"))
    make_check(p("check.png"))
    make_on_box(p("on-box-all.png"), 1)
    make_on_box(p("on-box-some.png"), 0.5)
    make_on_box(p("on-box-none.png"), 0)
    make_synchronizes(p("synchronizes.png"))
    make_connect(p("connect.png"))
    make_device_and_computer(p("device-and-computer.png"))
    make_title(p("vad-areri.png"), "Vad. Areri", 151)
    make_title(p("vad-areri-el.png"), "Βαντ. Αρέρι", 151)
    make_title(p("my-stories.png"), "My Stories", 250)
    make_title(p("my-stories-el.png"), "Οι ιστορίες μου", 250)
    make_loading_png(p("loading.png"))
    make_samples(args.samples)
    make_icons(args.icons)


if __name__ == "__main__":
    main()
