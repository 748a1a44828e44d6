"""The home page as a person sees it, for the end-to-end scenarios (their
User builds on HomePage) and the benchmarks alike: where the tiles and
buttons are, how a tile shows its selection and its on-the-box badge, and
the steps of choosing characters and starting a synchronisation. Canvas
pixels of the fixed 1024 x 768 canvas."""

import os
import urllib.parse

from . import driver as d
from .frames import hex_colour, near

TILE_X, TILE_Y, CELL_W = 237, 263, 153   # the character grid
VISIBLE_TILES = 5
JOKER_TILE = (237, 528)
SYNC_BUTTON = (815 + 82, 528 + 65)
SELECT_ALL = (849 + 65, 411 + 20)
BLUE = hex_colour("#009ccf")
WHITE = (255, 255, 255)


def tile_origin(i):
    return TILE_X + CELL_W * i, TILE_Y


def tile_colours(frame, origin):
    """(background, disc) of the picture in a tile: the picture fills 90 x 90
    pixels from (20, 20) of the tile."""
    x, y = origin
    return frame.pixel(x + 25, y + 25), frame.pixel(x + 65, y + 65)


def tile_selected(frame, i):
    """True, False, or None when the marker shows neither state."""
    x, y = tile_origin(i)
    p = frame.pixel(x + 12, y + 111)   # inside the marker circle, beside the tick
    if near(p, BLUE, 16):
        return True
    if near(p, WHITE, 16):
        return False
    return None


def is_home(frame):
    """The home page, with no veil or overlay over it."""
    side = frame.pixel(100, 250)          # the side panel's gradient
    select_all = frame.pixel(849 + 5, 411 + 20)
    sync = frame.pixel(815 + 82, 528 + 4)
    return (near(side, (216, 36, 96), 20) and near(select_all, WHITE, 16)
            and near(sync, BLUE, 20))


def badge(frame, i):
    """The on-the-box badge of tile i: "all", "some", "none", or None when
    the tile shows none. The badge is a small story box in the tile's top
    corner, filled whole, half, or drawn as a light outline."""
    x, y = tile_origin(i)
    x, y = x + 102, y + 8
    upper, lower = frame.pixel(x + 10, y + 9), frame.pixel(x + 10, y + 15)
    if near(upper, BLUE, 30) and near(lower, BLUE, 30):
        return "all"
    if near(lower, BLUE, 30) and near(upper, WHITE, 30):
        return "some"
    outline = 20 * 20 - frame.crop(x, y, 20, 20).count(WHITE, 30)
    return "none" if outline > 40 else None


class HomePage:
    """A session's home page and the steps a person takes on it."""

    def __init__(self, session, language="el"):
        self.s = session
        self.language = language

    def catalogue(self, language=None):
        return self.s.standin.manifest()["characters"][language or self.language]

    def expected_files(self, character_ids):
        """Box path -> audio record of every file of these characters."""
        return {r["characterDir"] + ".SMP": r
                for r in self.s.standin.audio_records(character_ids)}

    def picture_colours(self, character):
        """(background, disc) of a character's picture as the stand-in serves it."""
        relative = urllib.parse.urlsplit(character["characterImage"]).path.lstrip("/")
        with open(os.path.join(self.s.standin.data_dir, relative), "rb") as f:
            image = d.decode_png(f.read())
        return image.pixel(20, 20), image.pixel(image.width // 2, image.height // 2)

    def wait(self, what, test, timeout=d.PATIENCE):
        return self.s.wait_screen(what, test, timeout)

    def wait_catalogue(self, timeout=d.PATIENCE):
        """The grid shows the stand-in's first five characters in its order,
        and the custom-character tile its picture."""
        expected = [self.picture_colours(c) for c in self.catalogue()[:VISIBLE_TILES]]
        joker = self.picture_colours(self.s.standin.manifest()["joker"][self.language][0])

        def shown(frame):
            if not is_home(frame):
                return False
            for i, (back, disc) in enumerate(expected):
                seen = tile_colours(frame, tile_origin(i))
                if not (near(seen[0], back, 12) and near(seen[1], disc, 12)):
                    return False
            seen = tile_colours(frame, JOKER_TILE)
            return near(seen[0], joker[0], 12) and near(seen[1], joker[1], 12)

        return self.wait("the stand-in's catalogue in the grid", shown, timeout)

    def wait_selection(self, selected, timeout=d.PATIENCE):
        """selected: the tile indexes that must show the selected marker; the
        other visible tiles must show the unselected one."""
        def shown(frame):
            return all(tile_selected(frame, i) == (i in selected) for i in range(VISIBLE_TILES))
        return self.wait("tiles %s selected, the others not" % sorted(selected), shown, timeout)

    def click(self, point, what):
        d.log("click", what, "at canvas", point)
        self.s.click(*point)

    def click_tile(self, i):
        x, y = tile_origin(i)
        self.click((x + 65, y + 65), "tile %d" % i)

    def select_all(self):
        self.click(SELECT_ALL, "Select all")

    def synchronise(self):
        self.click(SYNC_BUTTON, "the synchronise button")
