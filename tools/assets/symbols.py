"""The logos and the small symbols of the screens: loading, good, bad,
close, check, the badges, synchronising."""

import math

from PIL import Image, ImageDraw

from .draw import (
    BLUE,
    COND_FONT,
    GREEN,
    NAVY,
    RED,
    S,
    SCRIPT_FONT,
    WHITE,
    blur,
    canvas,
    finish,
    font,
    mix,
    rgba,
    save_png,
    sc,
    text_size,
    thick_line,
)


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
