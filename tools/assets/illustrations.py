"""The pictures of the connect and internet screens, and the title
pictures."""

from PIL import Image, ImageDraw

from .draw import (
    BLUE,
    COND_FONT,
    LIGHT_BLUE,
    NAVY,
    PEACH,
    PINK,
    S,
    SCRIPT_FONT,
    WHITE,
    blur,
    canvas,
    finish,
    font,
    rgba,
    save_png,
    sc,
    text_size,
    thick_line,
)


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
