"""The sky, hills and pines behind every page."""

import math
import random

from PIL import Image, ImageDraw

from .draw import S, blur, finish, save_png, sc, vertical_gradient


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
