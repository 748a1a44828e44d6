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
import os
import sys

# The drawing lives in tools/assets/, one module a subject.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from assets.background import make_background  # noqa: E402
from assets.characters import make_samples  # noqa: E402
from assets.icons import make_icons  # noqa: E402
from assets.illustrations import (  # noqa: E402
    make_connect, make_device_and_computer, make_loading_png, make_title)
from assets.symbols import (  # noqa: E402
    make_bad, make_check, make_close, make_good, make_loading_gif, make_logo_fablemoor,
    make_logo_tarnwick, make_on_box, make_synchronizes)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
