"""The application menu's icons."""

import os

from PIL import Image, ImageDraw

from .draw import (
    BLUE,
    DARK_BLUE,
    LIGHT_BLUE,
    NAVY,
    S,
    WHITE,
    blur,
    canvas,
    finish,
    rgba,
    save_png,
    sc,
    vertical_gradient,
)
from .symbols import book_and_moon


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
