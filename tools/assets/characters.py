"""Sample character faces for the tests' stand-in catalogue."""

import os
import random

from .draw import S, WHITE, canvas, finish, rgba, save_png, sc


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
