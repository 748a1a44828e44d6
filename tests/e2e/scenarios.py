#!/usr/bin/env python3
"""End-to-end scenarios of the fablemoor program, one per CTest test.

    scenarios.py NAME --program BINARY --build-dir DIR --tls-dir DIR

Each scenario starts a fresh program against the stand-in and a real story
box, clicks and types as a user does, and checks what the screen shows and
what the box holds. Screenshots of every checkpoint go to
DIR/e2e-screens/NAME-NN-STEP.png.
"""

import argparse
import json
import os
import re
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver as d  # noqa: E402
from driver import Failure, hex_colour, near, wait_for  # noqa: E402

# ------------------------------------------------------------------ geometry
# Canvas pixels of the fixed 1024 x 768 canvas; the window shows the canvas
# at its own origin.

PANEL_X, PANEL_Y = 73, 85               # the panel of every overlay screen


def in_panel(x, y):
    return PANEL_X + x, PANEL_Y + y


TILE_X, TILE_Y, CELL_W, TILE = 237, 263, 153, 130   # the character grid
VISIBLE_TILES = 5
JOKER_TILE = (237, 528)
CODE_FIELD = (389 + 30 + 60, 600 + 29)  # inside the text input of the code field
CODE_TEXT_BOX = (389 + 30, 600 + 8, 195, 42)
SYNC_BUTTON = (815 + 82, 528 + 65)
SELECT_ALL_TEXT = (849 + 10, 411 + 7, 110, 27)
ENGLISH_BUTTON, ENGLISH_LABEL = (855 + 35, 6 + 20), (855, 6 + 10, 70, 22)
GREEK_BUTTON, GREEK_LABEL = (927 + 35, 6 + 20), (927, 6 + 10, 70, 22)
MY_STORIES_TITLE = (237, 184, 250, 44)
BARE_CANVAS = (600, 700)                # snow below the code field: nothing to hover

CLOSE_BUTTON = in_panel(826 + 11, 36 + 11)            # progress, success, error
CLOSE_BOX = in_panel(826, 36) + (22, 22)
RETRY_BUTTON = in_panel(356 + 83, 493 + 31)           # "Try again"
RETRY_BOX = in_panel(356 + 3, 493 + 14) + (160, 34)    # its label, inside the border
CHECK_DEVICE_BUTTON = in_panel((879 - 240) / 2 + 120, 493 + 31)
TITLE_BOX = in_panel(100, 324) + (679, 50)
# Read a little beyond the texts' boxes: a title is never wrapped and may
# overflow its box on both sides, and a third line of a message runs below.
TITLE_READ_BOX = in_panel(40, 324) + (799, 50)
MESSAGE_BOX = in_panel(100, 396) + (679, 94)
# The synchronisation screen's one-line message, above its detail line.
SYNC_MESSAGE_BOX = in_panel(100, 396) + (679, 32)
TRACK_LEFT = PANEL_X + (879 - 296) / 2
SYNC_BAR_ROW = PANEL_Y + 460 + 5
FILE_BAR_ROW = PANEL_Y + 500 + 5

BLUE = hex_colour("#009ccf")
WHITE = (255, 255, 255)
VEIL = hex_colour("#0a3c5f")
SUCCESS_TITLE = hex_colour("#91cf00")
ERROR_TITLE = hex_colour("#ff0000")
BAR = hex_colour("#2173be")
ACTIVE_LANGUAGE = hex_colour("#0f5281")
TITLE_INK, TITLE_PAPER = (20, 60, 100), (200, 220, 240)   # the title pictures

MY_STORIES = {"en": "My Stories", "el": "Οι ιστορίες μου"}   # lettering of the pictures

# Translation contexts of the screens' texts.
HOME = "HomeForm.ui"
PROGRESS = "SynchronizeForm.ui"
INTERNET_ERROR = "InternetErrorForm.ui"
CONNECT = "ConnectDeviceForm.ui"
CONNECT_TITLE_BOX = in_panel(40, 314) + (799, 50)
CONNECT_MESSAGE_BOX = in_panel(100, 386) + (679, 94)
CONNECT_BUTTON_BOX = in_panel((879 - 240) / 2 + 10, 493 + 10) + (220, 42)
CONNECT_PAPER = (30, 175, 225)          # the panel's gradient behind its texts

# ------------------------------------------------------------------ reading the screen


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


def is_splash(frame):
    return all(near(frame.pixel(x, y), BLUE, 6)
               for x, y in ((20, 20), (1000, 20), (20, 740), (1000, 740), (512, 100)))


def is_home(frame):
    """The home page, with no veil or overlay over it."""
    side = frame.pixel(100, 250)          # the side panel's gradient
    select_all = frame.pixel(849 + 5, 411 + 20)
    sync = frame.pixel(815 + 82, 528 + 4)
    return (near(side, (216, 36, 96), 20) and near(select_all, WHITE, 16)
            and near(sync, BLUE, 20))


def is_veiled(frame):
    """The dark veil of an overlay (opacity 0.8) lies over the canvas."""
    for x, y in ((30, 740), (1000, 740), (30, 30)):
        p = frame.pixel(x, y)
        low = [0.8 * v - 6 for v in VEIL]
        high = [0.8 * v + 0.2 * 255 + 6 for v in VEIL]
        if not all(lo <= c <= hi for c, lo, hi in zip(p, low, high)):
            return False
    return True


def count_in(frame, box, colour, tolerance=40):
    return frame.crop(*box).count(colour, tolerance)


def overlay(frame):
    """Which overlay screen is on top: "progress", "success", "error",
    "internet", "connect", or None."""
    if not is_veiled(frame):
        return None
    if near(frame.pixel(*in_panel(20, 20)), BLUE, 24):
        return "connect"
    if not near(frame.pixel(*in_panel(20, 300)), WHITE, 8):
        return None
    has_close = count_in(frame, CLOSE_BOX, WHITE, 30) < 22 * 22 - 20
    if count_in(frame, TITLE_BOX, SUCCESS_TITLE) > 150 and has_close:
        return "success"
    if count_in(frame, TITLE_BOX, ERROR_TITLE) > 150:
        if has_close:
            return "error"
        if count_in(frame, RETRY_BOX, BLUE) > 40:
            return "internet"
    if count_in(frame, TITLE_BOX, BLUE) > 150 and has_close:
        return "progress"
    return None


def bar_width(frame, row):
    crop = frame.crop(TRACK_LEFT, row, 296, 1)
    return crop.count(BAR, 30)


# ------------------------------------------------------------------ a user's steps


class User:
    """A scenario's session with the steps a user takes and the checks of
    what the screen then shows."""

    def __init__(self, session):
        self.s = session
        self.language = "el"

    # -- set-up

    def start(self, service=True, box=True, faults=()):
        if service:
            self.s.standin.start(faults)
        if box:
            self.s.box.plug(fresh=True)
        self.s.start_program()

    def catalogue(self, language=None):
        return self.s.standin.manifest()["characters"][language or self.language]

    def picture_colours(self, character):
        """(background, disc) of a character's picture as the stand-in serves it."""
        relative = urllib.parse.urlsplit(character["characterImage"]).path.lstrip("/")
        path = os.path.join(self.s.standin.data_dir, relative)
        with open(path, "rb") as f:
            image = d.decode_png(f.read())
        return image.pixel(20, 20), image.pixel(image.width // 2, image.height // 2)

    # -- waiting for screens

    def wait(self, what, test, timeout=d.PATIENCE):
        return self.s.wait_screen(what, test, timeout)

    def wait_overlay(self, kind, timeout=d.PATIENCE):
        return self.wait("the %s screen" % kind, lambda f: overlay(f) == kind, timeout)

    def wait_home(self, timeout=d.PATIENCE):
        return self.wait("the home page with no overlay", is_home, timeout)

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

    def wait_language(self, language):
        active, inactive = ((ENGLISH_LABEL, GREEK_LABEL) if language == "en"
                            else (GREEK_LABEL, ENGLISH_LABEL))

        def shown(frame):
            return (count_in(frame, active, ACTIVE_LANGUAGE) > 15
                    and count_in(frame, inactive, ACTIVE_LANGUAGE) < 3
                    and count_in(frame, inactive, WHITE, 30) > 15)

        frame = self.wait("the %s button marked active" % language, shown)
        self.language = language
        return frame

    def wait_selection(self, selected, timeout=d.PATIENCE):
        """selected: the tile indexes that must show the selected marker; the
        other visible tiles must show the unselected one."""
        def shown(frame):
            return all(tile_selected(frame, i) == (i in selected) for i in range(VISIBLE_TILES))
        return self.wait("tiles %s selected, the others not" % sorted(selected), shown, timeout)

    # -- reading texts

    def text(self, context, source):
        contexts = context if isinstance(context, (list, tuple)) else [context]
        for c in contexts:
            t = self.s.texts.get(self.language, c, source)
            if t != source:
                return t
        return source

    def read(self, box, ink, paper=WHITE, line=False):
        return self.s.ocr(*box, ink=ink, paper=paper, language=self.language, line=line)

    def expect_text(self, what, box, ink, expected, paper=WHITE, line=False, at_least=0.8):
        seen = self.read(box, ink, paper, line)
        score = d.similar(seen, expected)
        d.log("%s: read %r, expected %r (%.2f)" % (what, seen, expected, score))
        if score < at_least:
            self.s.shot("unexpected-text")
            raise Failure("%s reads %r; expected %r" % (what, seen, expected))

    def expect_title(self, source, ink, context="main", box=TITLE_READ_BOX, paper=WHITE):
        """The title of the overlay on top, in the current language (a
        script font, which OCR reads less surely)."""
        self.expect_text("overlay title", box, ink, self.text(context, source), paper=paper,
                         line=True, at_least=0.7)

    def expect_message(self, source, context="main", ink=BLUE, box=MESSAGE_BOX, paper=WHITE):
        """The message of the overlay on top, in the current language."""
        self.expect_text("overlay message", box, ink, self.text(context, source), paper=paper)

    def expect_title_picture(self):
        self.expect_text("title picture", MY_STORIES_TITLE, TITLE_INK,
                         MY_STORIES[self.language], paper=TITLE_PAPER, line=True, at_least=0.75)

    def expect_home_texts(self):
        self.expect_text("Select all", SELECT_ALL_TEXT, BLUE,
                         self.text(HOME, "Select all"), line=True)
        self.expect_text("the code field's placeholder", CODE_TEXT_BOX, BLUE,
                         self.text(HOME, "Insert code"), line=True)

    # -- actions

    def click(self, point, what):
        d.log("click", what, "at canvas", point)
        self.s.click(*point)

    def click_tile(self, i):
        x, y = tile_origin(i)
        self.click((x + 65, y + 65), "tile %d" % i)

    def type_code(self, code):
        self.click(CODE_FIELD, "the code field")
        self.s.type_text(code)
        self.wait("the code %r in the field" % code,
                  lambda f: d.similar(self.read(CODE_TEXT_BOX, BLUE, line=True), code) > 0.8)

    def synchronise(self):
        self.click(SYNC_BUTTON, "the synchronise button")

    def close_overlay(self):
        self.click(CLOSE_BUTTON, "the close button")

    def keyboard_only(self):
        """From here on only keys: the pointer rests on a bare part of the
        window (so its keys reach the window) and never clicks."""
        x, y = self.s.canvas_to_screen(*BARE_CANVAS)
        self.s.display.run("xdotool", "mousemove", str(x), str(y))

    def press(self, *keys):
        d.log("keys", *keys)
        self.s.key(*keys)


# ------------------------------------------------------------------ box checks


def expected_files(user, character_ids):
    return {r["characterDir"] + ".SMP": r for r in user.s.standin.audio_records(character_ids)}


def check_box_holds(user, character_ids):
    """The box holds exactly the files of these characters, each
    byte-identical to the stand-in's."""
    expected = expected_files(user, character_ids)
    files = user.s.box.files()
    if set(files) != set(expected):
        raise Failure("the box holds %s; expected %s"
                      % (sorted(files), sorted(expected)))
    for name, record in expected.items():
        size, md5, _ = files[name]
        served = d.md5_of(user.s.standin.local_audio(record))
        if md5 != served or size != record["fileSize"]:
            raise Failure("%s on the box: %d bytes, md5 %s; the stand-in serves %d bytes, md5 %s"
                          % (name, size, md5, record["fileSize"], served))
    d.log("box holds the %d expected files, byte-identical" % len(expected))
    return files


def expect_unchanged(user, before, what):
    """Every file on the box as before: names, sizes, contents and
    modification times."""
    after = user.s.box.files()
    if after != before:
        changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
        raise Failure("%s changed the box: %s" % (what, changed))
    d.log("box unchanged: %d files" % len(after))


def expect_catalogue_requests(user, language):
    """The stand-in was asked for the catalogue and the custom character in
    this language, and for nothing else from the catalogue."""
    wanted = ["language_code=%s" % language, "language_code=%s&joker=1" % language]

    def queries():
        return sorted(r["query"] for r in user.s.standin.requests()
                      if r["path"] == "/api/v1/characters")
    seen = wait_for("the catalogue requests in %s" % language,
                    lambda: set(wanted) <= set(queries()) and queries())
    if seen != wanted:
        raise Failure("catalogue requests %s; expected %s" % (seen, wanted))


def audio_requests(user):
    return [r["path"] for r in user.s.standin.requests() if r["path"].startswith("/audio/")]


# ------------------------------------------------------------------ scenarios

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


@scenario
def startup(u):
    """Splash page, then the home page in Greek with the stand-in's catalogue
    and the custom character's picture."""
    u.start()
    u.wait("the splash page", is_splash)
    u.s.shot("splash")
    u.wait_catalogue()
    u.wait_language("el")
    u.s.shot("home-greek")
    u.expect_title_picture()
    u.expect_home_texts()
    expect_catalogue_requests(u, "el")
    u.s.finish()


def synchronise_two_tiles_and_code(u):
    """Tiles 0 and 1 and the custom code; one file is served slowly so that
    the progress screen can be seen. Returns the synchronised character ids."""
    catalogue = u.catalogue()
    ids = [catalogue[0]["characterId"], catalogue[1]["characterId"]]
    manifest = u.s.standin.manifest()
    slow = u.s.standin.audio_records(ids[:1])[1]
    u.s.standin.set_slow(16384, 100)
    u.s.standin.set_faults("slow-audio@/audio/%s.SMP*1" % slow["characterDir"])

    u.wait_catalogue()
    u.click_tile(0)
    u.click_tile(1)
    u.wait_selection({0, 1})
    u.type_code(manifest["jokerCode"])
    u.s.shot("selected")
    u.synchronise()

    def moving(frame):
        return (overlay(frame) == "progress" and 0 < bar_width(frame, SYNC_BAR_ROW) < 296
                and bar_width(frame, FILE_BAR_ROW) > 0)
    u.wait("the progress screen with both bars moving", moving)
    u.s.shot("progress")
    u.expect_title("Synchronize in progress", BLUE, context=PROGRESS)
    u.expect_message("Downloading files...", box=SYNC_MESSAGE_BOX)

    u.wait_overlay("success", timeout=90)
    u.s.shot("success")
    u.expect_title("Synchronization complete", SUCCESS_TITLE)
    u.expect_message("All files has been downloaded to the device. Disconnect the box "
                     "from the computer and Enjoy your listening!")
    return ids + [manifest["jokerCharacterId"]]


@scenario
def synchronise(u):
    """Two tiles and the custom code: progress, success with the disconnect
    message, exactly the expected files on the box."""
    u.start()
    ids = synchronise_two_tiles_and_code(u)
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.wait_selection({0, 1})
    u.s.shot("closed")
    u.s.finish()


@scenario
def synchronise_again(u):
    """The same selection a second time: "No more operations required", and
    nothing on the box is written again."""
    u.start()
    ids = synchronise_two_tiles_and_code(u)
    before = check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.s.standin.forget_requests()

    u.synchronise()
    u.wait_overlay("success", timeout=90)
    u.s.shot("nothing-to-do")
    u.expect_title("Synchronization complete", SUCCESS_TITLE)
    u.expect_message("No more operations required")
    expect_unchanged(u, before, "the second synchronisation")
    fetched = audio_requests(u)
    if fetched:
        raise Failure("the second synchronisation downloaded %s" % fetched)
    u.close_overlay()
    u.wait_home()
    u.s.finish()


@scenario
def interrupt(u):
    """Closing the progress screen during a slow download: "Synchronization
    interrupted", no partial or temporary file, older files intact."""
    u.s.standin.start(faults=["slow-audio"])
    u.s.standin.set_slow(4096, 100)
    catalogue = u.catalogue()
    cid = catalogue[1]["characterId"]
    records = u.s.standin.audio_records([cid])
    u.s.box.plug(fresh=True)
    # An older version of the first file of the plan, and files of another
    # character, all from an earlier day.
    old_time = (int(time.time()) - 86400 * 30) * 10**9
    stale = records[0]["characterDir"] + ".SMP"
    u.s.box.put(stale, b"an older recording\n" * 5000, old_time)
    u.s.box.put("STORIES/C09/S001.SMP", os.urandom(70000), old_time)
    u.s.box.put("NOTES.TXT", b"the box's own file\n", old_time)
    before = u.s.box.files()
    u.s.start_program()

    u.wait_catalogue()
    u.click_tile(1)
    u.wait_selection({1})
    u.synchronise()
    u.wait("a download under way",
           lambda f: overlay(f) == "progress" and bar_width(f, FILE_BAR_ROW) > 0)
    u.s.shot("downloading")
    u.close_overlay()
    u.wait_overlay("error")
    u.s.shot("interrupted")
    u.expect_title("Error", ERROR_TITLE)
    u.expect_message("Synchronization interrupted")

    expect_unchanged(u, before, "the interrupted synchronisation")
    u.close_overlay()
    u.wait_home()
    u.s.shot("closed")
    u.s.finish()
    # Nothing left behind either once the program has ended.
    expect_unchanged(u, before, "the interrupted synchronisation")


def partial_names(user, expected):
    """Names on the box that are not a file of the plan: temporary files."""
    return sorted(n for n in user.s.box.names() if n not in expected)


def expect_complete_or_absent(user, expected):
    """Every file of the plan on the box is whole and byte-identical to the
    stand-in's, and nothing else of the run is there."""
    files = user.s.box.files()
    for name, (size, md5, _) in sorted(files.items()):
        record = expected.get(name)
        if record is None:
            raise Failure("left on the box: %s" % name)
        served = d.md5_of(user.s.standin.local_audio(record))
        if md5 != served or size != record["fileSize"]:
            raise Failure("%s on the box is not whole: %d bytes of %d" %
                          (name, size, record["fileSize"]))
    d.log("box holds %d whole files of %d, nothing else" % (len(files), len(expected)))


@scenario
def close_while_downloading(u):
    """The window closed by the window manager while a file downloads slowly
    onto the FAT box: the program ends within 2 s with status 0, the box
    holds whole files or none and no temporary file, and the next run
    completes the box with nothing left over."""
    u.s.standin.start(faults=["slow-audio"])
    u.s.standin.set_slow(4096, 100)
    catalogue = u.catalogue()
    tiles = [0, 1, 2, 3]
    ids = [catalogue[i]["characterId"] for i in tiles]
    expected = expected_files(u, ids)
    u.s.box.plug(fresh=True)
    u.s.start_program()

    u.wait_catalogue()
    for i in tiles:
        u.click_tile(i)
    u.wait_selection(set(tiles))
    u.synchronise()
    u.wait("a download under way",
           lambda f: overlay(f) == "progress" and bar_width(f, FILE_BAR_ROW) > 0)
    # The file under way is written beside its target as it arrives.
    temporary = wait_for("a temporary file on the box", lambda: partial_names(u, expected))
    d.log("writing", temporary)
    grown = os.path.getsize(u.s.box.path(temporary[0]))
    wait_for("the temporary file growing",
             lambda: os.path.getsize(u.s.box.path(temporary[0])) > grown)
    u.s.shot("downloading")
    # A sanitizer's leak check at exit takes its own time on top.
    u.s.finish(within=6.0 if u.s.sanitized else 2.0)
    expect_complete_or_absent(u, expected)

    # The next run: the whole plan, nothing left over.
    u.s.standin.set_faults()
    u.s.program = d.Program(u.s.binary, u.s.display, u.s.workdir, u.s.name + "-next")
    u.s.program.start()
    u.wait_catalogue()
    for i in tiles:
        u.click_tile(i)
    u.wait_selection(set(tiles))
    u.synchronise()
    u.wait_overlay("success", timeout=90)
    u.s.shot("next-run")
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.s.finish()


@scenario
def connect_box(u):
    """Started without the box: the connect screen; "Check device" with the
    box still missing shows it again; plugging the box in brings back a
    working home page (the screen closes by itself)."""
    # Each search for the box is a line of the program's log: a press that
    # searched shows the same screen as one that did nothing.
    u.s.display.env["QT_LOGGING_RULES"] = "fablemoor.checks.debug=true"
    u.start(box=False)
    u.wait_overlay("connect")
    u.s.shot("connect")
    u.expect_title("Connect your Fablemoor box", WHITE, context=CONNECT, box=CONNECT_TITLE_BOX,
                   paper=CONNECT_PAPER)
    u.expect_message("The application requires internet connection to download stories. "
                     "Please check your internet connection and connect.", context=CONNECT,
                     ink=WHITE, box=CONNECT_MESSAGE_BOX, paper=CONNECT_PAPER)
    u.expect_text("the button", CONNECT_BUTTON_BOX, BLUE, u.text(CONNECT, "Check device"),
                  line=True)
    searches = u.s.program.output().count("no volume labelled")
    u.click(CHECK_DEVICE_BUTTON, "Check device")
    wait_for("a search for the box after the press",
             lambda: u.s.program.output().count("no volume labelled") > searches)
    u.wait_overlay("connect")
    u.s.box.plug(fresh=True)
    u.wait_catalogue()
    u.s.shot("home")
    cid = u.catalogue()[2]["characterId"]
    u.click_tile(2)
    u.wait_selection({2})
    u.synchronise()
    u.wait_overlay("success", timeout=90)
    u.s.shot("success")
    check_box_holds(u, [cid])
    u.close_overlay()
    u.wait_home()
    u.s.finish()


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
    outline = 20 * 20 - count_in(frame, (x, y, 20, 20), WHITE, 30)
    return "none" if outline > 40 else None


def spoilt(data):
    """The bytes with one byte changed where the digest that checks them looks."""
    at = 300000 if len(data) >= 0x60000 else len(data) // 2
    return data[:at] + bytes([data[at] ^ 0x5A]) + data[at + 1:]


SIDE_FREE_SPACE = (20, 566, 172, 26)
SIDE_INK = hex_colour("#0f5281")        # the room texts sit on chips of their own


@scenario
def plug_box(u):
    """Started without the box: the connect screen; plugging the box in
    closes it with no click, the tiles show what the box already holds (all,
    some, none, and none for files of the right name with wrong bytes) and
    the side panel its free space; pulling it out brings the screen back."""
    u.s.standin.start()
    ids = [c["characterId"] for c in u.catalogue()[:4]]
    box = u.s.box
    box.plug(fresh=True)
    for cid, plan in zip(ids, ("all", "first", "none", "spoilt")):
        for n, record in enumerate(u.s.standin.audio_records([cid])):
            if plan == "none" or (plan == "first" and n > 0):
                continue
            with open(u.s.standin.local_audio(record), "rb") as f:
                data = f.read()
            box.put(record["characterDir"] + ".SMP", spoilt(data) if plan == "spoilt" else data)
    st = os.statvfs(box.root)
    free_mb = st.f_bavail * st.f_frsize // 10**6
    box.unplug()

    u.s.start_program()
    u.s.move_away()
    u.wait_overlay("connect")
    # Past the splash page, so the home page is what lies beneath.
    time.sleep(6)
    u.s.shot("connect")
    box.plug()
    u.wait("the connect screen closed with no click", lambda f: overlay(f) != "connect",
           timeout=5)
    u.wait_catalogue()
    # The fifth character has files too, none of them on the box.
    expected = ["all", "some", "none", "none", "none"]
    u.wait("the badges %s" % expected,
           lambda f: [badge(f, i) for i in range(VISIBLE_TILES)] == expected)
    u.s.shot("badges")
    u.expect_text("the free space", SIDE_FREE_SPACE, SIDE_INK,
                  u.text("Home", "%1 free").replace("%1", "%d MB" % free_mb),
                  paper=WHITE, line=True)

    box.unplug()
    u.wait_overlay("connect", timeout=5)
    u.s.shot("pulled")
    box.plug()
    u.wait("the connect screen closed with no click", lambda f: overlay(f) != "connect",
           timeout=5)
    u.wait_home()
    u.s.finish()


@scenario
def badges_without_character(u):
    """Against records without "characterId", as the service sends them: the
    tiles show no badge of a file on an empty box until they are asked for
    one by one, and after a synchronisation the synchronised tiles show
    "all", the others "none"."""
    u.s.standin.start()
    u.s.standin.control("POST", "records", {"characterId": False})
    u.s.box.plug(fresh=True)
    u.s.start_program()
    u.wait_catalogue()
    u.wait("every tile in view with the badge none",
           lambda f: [badge(f, i) for i in range(VISIBLE_TILES)] == ["none"] * VISIBLE_TILES)
    synchronise_two_tiles_and_code(u)
    u.close_overlay()
    u.wait_home()
    expected = ["all", "all"] + ["none"] * (VISIBLE_TILES - 2)
    u.wait("the badges %s" % expected,
           lambda f: [badge(f, i) for i in range(VISIBLE_TILES)] == expected)
    u.s.shot("badges")
    # Asked one character at a time, never the whole grid in one list again.
    lists = [r["body"] for r in u.s.standin.requests() if r["path"].endswith("/da/audio")]
    if not any(b.count("ids[]") == 1 for b in lists):
        raise Failure("no list of a single character was asked for: %s" % lists)
    u.s.finish()


REMOVE_CONFIRM = (73 + 459 + 110, 85 + 500 + 30)   # the confirmation's "Remove" button
REMOVE_MESSAGE_BOX = (73 + 100, 85 + 396, 679, 80)
NAVY = hex_colour("#0f5281")


def free_mb(box):
    st = os.statvfs(box.root)
    return st.f_bavail * st.f_frsize // 10**6


def expect_free_space(u, mb):
    u.expect_text("the free space", SIDE_FREE_SPACE, SIDE_INK,
                  u.text("Home", "%1 free").replace("%1", "%d MB" % mb), paper=WHITE, line=True)


@scenario
def remove_from_box(u):
    """Against records as the service sends them: synchronise two tiles,
    then remove the first one's stories through its context menu and the
    confirmation; its badge turns to none, the other keeps all, the free
    space grows and the box holds only the second one's files."""
    u.s.standin.start()
    u.s.standin.control("POST", "records", {"characterId": False})
    u.s.box.plug(fresh=True)
    u.s.start_program()
    ids = synchronise_two_tiles_and_code(u)
    u.close_overlay()
    u.wait_home()
    expected = ["all", "all"] + ["none"] * (VISIBLE_TILES - 2)
    u.wait("the badges %s" % expected,
           lambda f: [badge(f, i) for i in range(VISIBLE_TILES)] == expected)
    before = free_mb(u.s.box)

    # The tooltip of the badge, then the context menu and the confirmation.
    x, y = tile_origin(0)
    u.s.hover(x + 65, y + 65)
    time.sleep(1.5)
    u.s.shot("tooltip")
    u.s.click(x + 65, y + 65, button=3)
    time.sleep(1)
    u.s.shot("menu")
    u.s.click(x + 65 + 40, y + 65 + 18)
    records = u.s.standin.audio_records(ids[:1])
    u.wait("the confirmation with its Remove button",
           lambda f: near(f.pixel(*REMOVE_CONFIRM), BLUE, 30)
           and near(f.pixel(73 + 20, 85 + 300), WHITE, 10))
    u.s.shot("confirm")
    text = u.read(REMOVE_MESSAGE_BOX, NAVY)
    d.log("confirmation reads", repr(text))
    if str(len(records)) not in text:
        raise Failure("the confirmation does not give %d files: %r" % (len(records), text))
    u.click(REMOVE_CONFIRM, "Remove")

    expected = ["none", "all"] + ["none"] * (VISIBLE_TILES - 2)
    u.wait("the badges %s" % expected,
           lambda f: is_home(f) and [badge(f, i) for i in range(VISIBLE_TILES)] == expected)
    u.s.shot("removed")
    after = free_mb(u.s.box)
    if after <= before:
        raise Failure("the free space did not grow: %d MB, then %d MB" % (before, after))
    expect_free_space(u, after)
    for record in records:
        if record["characterDir"] + ".SMP" in u.s.box.names():
            raise Failure("%s is still on the box" % record["characterDir"])
    check_box_holds(u, ids[1:])
    u.s.finish()


def open_removal(u, tile):
    """The tile's context menu, then its confirmation, up to the Remove button."""
    x, y = tile_origin(tile)
    u.s.click(x + 65, y + 65, button=3)
    time.sleep(1)
    u.s.click(x + 65 + 40, y + 65 + 18)
    u.wait("the confirmation with its Remove button",
           lambda f: near(f.pixel(*REMOVE_CONFIRM), BLUE, 30)
           and near(f.pixel(73 + 20, 85 + 300), WHITE, 10))


@scenario
def remove_keeps_shared(u):
    """Against records without "characterId": three tiles synchronised, the
    third one's list naming one of the first one's files too. The third
    one's list asked for alone fails, so the box check never knows it.
    Removing the first one's stories keeps every file the third one needs:
    nothing goes and the window says that the other characters' needs could
    not be checked; or, should the list asked for again be answered, the
    shared file stays while the first one's others go."""
    u.s.standin.start(faults=("shares-story", "solo-500@203"))
    u.s.standin.control("POST", "records", {"characterId": False})
    u.s.box.plug(fresh=True)
    u.s.start_program()
    u.wait_catalogue()
    ids = [c["characterId"] for c in u.catalogue()[:3]]
    if ids[2] != 203:
        raise Failure("the third tile is character %d, not the one that shares" % ids[2])
    for i in range(3):
        u.click_tile(i)
    u.wait_selection({0, 1, 2})
    u.synchronise()
    u.wait_overlay("success", timeout=180)
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    expected = ["all", "all"]
    u.wait("the badges %s" % expected,
           lambda f: [badge(f, i) for i in range(2)] == expected, timeout=90)
    # The third one's list, asked for alone, failed: the check does not know it.
    if 203 not in asked_alone(u, u.language):
        raise Failure("the third character's list was never asked for alone")
    before = u.s.box.files()

    open_removal(u, 0)
    u.s.shot("confirm")
    u.click(REMOVE_CONFIRM, "Remove")
    def ended():
        frame = u.s.grab()
        if overlay(frame) == "error":
            return "error"
        return "removed" if is_home(frame) and badge(frame, 0) in ("some", "none") else None
    outcome = wait_for("the error screen, or the first tile without its stories", ended,
                       timeout=120, interval=0.5, on_fail=lambda: u.s.shot("no-outcome"))
    shared = u.s.standin.audio_records([203])[-1]["characterDir"] + ".SMP"
    third = {r["characterDir"] + ".SMP" for r in u.s.standin.audio_records([203])}
    if outcome == "error":
        u.s.shot("not-checked")
        u.expect_title("An error has occurred", ERROR_TITLE)
        u.expect_message("The program could not check which stories the other characters "
                         "need, so nothing was removed. Please try again.")
        expect_unchanged(u, before, "a removal that could not check the other lists")
        u.close_overlay()
        u.wait_home()
    else:
        u.s.shot("removed")
        names = u.s.box.names()
        missing = sorted(third - names)
        if missing:
            raise Failure("the third character's files %s were removed" % missing)
        gone = {r["characterDir"] + ".SMP" for r in u.s.standin.audio_records(ids[:1])}
        if (names & gone) != {shared}:
            raise Failure("of the first character's files the box keeps %s; expected only %s"
                          % (sorted(names & gone), shared))
    if shared not in u.s.box.names():
        raise Failure("the shared file %s is gone" % shared)
    u.s.finish()


@scenario
def service_down(u):
    """Started with the service down: the internet error screen; with the
    service up again, "Try again" loads the catalogue."""
    u.start(service=False)
    u.wait_overlay("internet")
    u.s.shot("internet-error")
    u.expect_title("Internet connection error", ERROR_TITLE, context=INTERNET_ERROR)
    u.expect_message("The application requires internet connection to download stories. "
                     "Please check your internet connection and retry.", context=INTERNET_ERROR)
    u.expect_text("the button", RETRY_BOX, BLUE, u.text(INTERNET_ERROR, "Try again"), line=True)
    u.s.standin.start()
    u.click(RETRY_BUTTON, "Try again")
    u.wait_catalogue()
    u.s.shot("home")
    u.s.finish()


@scenario
def language(u):
    """English: texts, title picture and catalogue in English and the
    selection cleared; Greek: back again."""
    u.start()
    u.wait_catalogue()
    u.wait_language("el")
    for lang, other in (("en", "el"), ("el", "en")):
        u.click_tile(0)
        u.click_tile(2)
        u.wait_selection({0, 2})
        u.s.shot("selected-%s" % other)
        u.s.standin.forget_requests()
        u.click(ENGLISH_BUTTON if lang == "en" else GREEK_BUTTON, "the %s button" % lang)
        u.wait_language(lang)
        u.wait_catalogue()
        u.wait_selection(set())
        u.s.shot("switched-%s" % lang)
        u.expect_title_picture()
        u.expect_home_texts()
        expect_catalogue_requests(u, lang)
        # A synchronisation of nothing: its closing message is in the new language.
        u.synchronise()
        u.wait_overlay("success")
        u.s.shot("message-%s" % lang)
        u.expect_title("Synchronization complete", SUCCESS_TITLE)
        u.expect_message("No more operations required")
        u.close_overlay()
        u.wait_home()
    u.s.finish()


@scenario
def wrong_code(u):
    """A wrong custom code: the error screen with "Please verify custom
    code"; nothing is written to the box."""
    u.start()
    u.wait_catalogue()
    u.click_tile(3)
    u.wait_selection({3})
    u.type_code("WRONG42")
    u.synchronise()
    u.wait_overlay("error")
    u.s.shot("error")
    u.expect_title("An error has occurred", ERROR_TITLE)
    u.expect_message("Please verify custom code")
    if u.s.box.names():
        raise Failure("a refused code left files on the box: %s" % sorted(u.s.box.names()))
    u.close_overlay()
    u.wait_home()
    u.s.shot("closed")
    u.s.finish()


def tile_ringed(frame, i):
    """The keyboard's focus ring lines the inside of the tile's edge."""
    x, y = tile_origin(i)
    return near(frame.pixel(x + 1, y + 65), BLUE, 30)


def select_two_tiles_by_keys(u):
    """Space on the first tile, which has the focus, then Right and Space on
    the second. Returns the two characters' ids."""
    catalogue = u.catalogue()
    u.wait_catalogue()
    u.keyboard_only()
    u.press("space")
    u.wait_selection({0})
    u.press("Right")
    u.wait("the focus ring on the second tile",
           lambda f: tile_ringed(f, 1) and not tile_ringed(f, 0))
    u.press("space")
    u.wait_selection({0, 1})
    u.s.shot("selected-by-keys")
    return [catalogue[0]["characterId"], catalogue[1]["characterId"]]


@scenario
def keyboard(u):
    """Keys only: Space, Right, Space, Return synchronises the first two
    tiles; the success screen; Escape closes it."""
    u.start()
    ids = select_two_tiles_by_keys(u)
    u.press("Return")
    u.wait_overlay("success", timeout=90)
    u.s.shot("success")
    u.expect_title("Synchronization complete", SUCCESS_TITLE)
    check_box_holds(u, ids)
    u.press("Escape")
    u.wait_home()
    u.wait_selection({0, 1})
    u.s.shot("closed")
    u.s.finish()


@scenario
def keyboard_interrupt(u):
    """Keys only, with slow downloads: Escape on the progress screen stops the
    run ("Synchronization interrupted"), leaving on the box only whole,
    correct files of the plan, fewer than all; Escape closes the error
    screen."""
    u.s.standin.start(faults=["slow-audio"])
    u.s.standin.set_slow(4096, 100)
    u.s.box.plug(fresh=True)
    u.s.start_program()
    ids = select_two_tiles_by_keys(u)
    u.press("Return")
    u.wait("a download under way",
           lambda f: overlay(f) == "progress" and bar_width(f, FILE_BAR_ROW) > 0)
    u.s.shot("downloading")
    u.press("Escape")
    u.wait_overlay("error")
    u.s.shot("interrupted")
    u.expect_title("Error", ERROR_TITLE)
    u.expect_message("Synchronization interrupted")
    before = expect_whole_files_of(u, ids)
    u.press("Escape")
    u.wait_home()
    u.s.shot("closed")
    u.s.finish()
    expect_unchanged(u, before, "the program's end after the interruption")


def expect_whole_files_of(u, ids):
    """Only files of these characters' plan on the box, each byte-identical
    to the stand-in's, and not all of them."""
    expected = expected_files(u, ids)
    files = u.s.box.files()
    for name, (size, md5, _) in files.items():
        if name not in expected:
            raise Failure("an interrupted run left %s on the box" % name)
        served = d.md5_of(u.s.standin.local_audio(expected[name]))
        if md5 != served:
            raise Failure("an interrupted run left a broken %s on the box" % name)
    if len(files) >= len(expected):
        raise Failure("the run was not interrupted: all %d files are on the box" % len(files))
    d.log("box holds %d of the plan's %d files, each whole" % (len(files), len(expected)))
    return files


def showing(nodes, role, name=None):
    return [n for n in nodes if n["role"] == role and (name is None or n["name"] == name)]


@scenario
def keyboard_atspi(u):
    """The keyboard scenario read from outside, as a screen reader reads it
    over AT-SPI: tiles are check boxes named after the characters, checked
    once Space selects them; every button and check box has a name and no
    picture shows in the tree; Return brings the success dialog, named by its
    title, and Escape takes it away; the screen reader's toggle action
    deselects a tile."""
    u.s.standin.start()
    u.s.box.plug(fresh=True)
    atspi = u.s.enable_atspi()
    u.s.start_program()
    atspi.launch()
    titles = [c["title"] for c in u.catalogue()[:2]]
    u.wait_catalogue()

    def read(what, test):
        seen = {}

        def look():
            seen["nodes"] = atspi.tree("Fablemoor")
            return seen["nodes"] if test(seen["nodes"]) else None
        try:
            return wait_for(what + " (AT-SPI)", look)
        except Failure:
            d.log("AT-SPI tree:", json.dumps(seen.get("nodes"), ensure_ascii=False, indent=1))
            raise

    def tile(nodes, title):
        found = showing(nodes, "check box", title)
        return found[0] if len(found) == 1 else None

    nodes = read("the tiles as check boxes, none checked",
                 lambda n: all(tile(n, t) and "checked" not in tile(n, t)["states"]
                               for t in titles))
    for n in nodes:
        if n["role"] in ("push button", "check box", "text") and not n["name"]:
            raise Failure("a %s without a name: %s" % (n["role"], n))
        if n["role"] in ("image", "animation"):
            raise Failure("a picture in the accessible tree: %s" % n)
    d.log("AT-SPI: %d nodes, tiles %s, buttons %s"
          % (len(nodes), [t["name"] for t in showing(nodes, "check box")],
             [b["name"] for b in showing(nodes, "push button")]))
    expected_buttons = {u.text(HOME, "Select all"), u.text(HOME, "Synchronize all"),
                        u.text(HOME, "English"), u.text(HOME, "Greek")}
    missing = expected_buttons - {b["name"] for b in showing(nodes, "push button")}
    if missing:
        raise Failure("buttons missing from the accessible tree: %s" % sorted(missing))

    u.keyboard_only()
    u.press("space")
    read("the first tile checked", lambda n: tile(n, titles[0])
         and "checked" in tile(n, titles[0])["states"])
    u.press("Right", "space")
    read("both tiles checked", lambda n: all(tile(n, t) and "checked" in tile(n, t)["states"]
                                             for t in titles))
    u.press("Return")
    complete = u.text("main", "Synchronization complete")
    read("the success dialog", lambda n: showing(n, "dialog", complete))
    u.wait_overlay("success", timeout=90)
    u.press("Escape")
    read("no dialog", lambda n: not showing(n, "dialog") and tile(n, titles[1]))
    u.wait_home()

    # A screen reader's own action: toggling the first tile deselects it on
    # the screen too.
    atspi.tree("Fablemoor", ("check box", titles[0], "toggle"))
    u.wait_selection({1})
    read("the first tile unchecked", lambda n: tile(n, titles[0])
         and "checked" not in tile(n, titles[0])["states"])
    u.s.finish()


# The progress screen's detail line, and the line under a closing message
# (its first line) with the error screen's "Try again".
DETAIL_BOX = in_panel(30, 430) + (819, 24)
OUTCOME_BOX = in_panel(30, 492) + (819, 24)
ERROR_RETRY_BUTTON = in_panel(356 + 83, 542 + 22)
ERROR_RETRY_BOX = in_panel(356 + 3, 542 + 6) + (160, 32)
LINE_INK = hex_colour("#0f5281")


def asked_alone(user, language):
    """The characters whose files the box check asked for one at a time in
    this language."""
    ids = set()
    for r in user.s.standin.requests():
        body = urllib.parse.unquote(r["body"])
        if (r["path"].endswith("/da/audio") and "language_code=%s" % language in r["query"]
                and body.count("ids[]") == 1):
            ids.add(int(re.search(r"ids\[\]=(\d+)", body).group(1)))
    return ids


def read_line(user, box):
    user.s.grab()
    return user.read(box, LINE_INK, line=True)


def expect_copied(user, characters, files):
    """The success line counts these characters and files."""
    def counted():
        text = read_line(user, OUTCOME_BOX)
        c = re.search(r"(\d+)\s*characters?", text)
        f = re.search(r"(\d+)\s*files?", text)
        d.log("success line: %r" % text)
        return (c and f and int(c.group(1)) == characters and int(f.group(1)) == files
                and "copied" in text)
    wait_for("the success line with %d character(s) and %d file(s)" % (characters, files),
             counted, timeout=10, interval=0.5, on_fail=lambda: user.s.shot("success-line"))


@scenario
def sync_lines(u):
    """Against records without "characterId" (as the service sends them) and
    a line of a few hundred kB/s: while files download the detail line reads
    which file of how many and the time left; the success line counts the
    characters and files copied; on a run where one file fails once, the
    error names its character and "Try again" fetches that file alone."""
    u.s.standin.start()
    u.s.standin.control("POST", "records", {"characterId": False})
    u.s.box.plug(fresh=True)
    u.s.start_program()
    u.wait_catalogue()
    u.wait_language("el")
    # In English, which OCR reads more surely.
    u.click(ENGLISH_BUTTON, "the English button")
    u.wait_language("en")
    u.wait_catalogue()
    catalogue = u.catalogue()
    ids = [c["characterId"] for c in catalogue[:3]]
    # The box check learns whose each file is by asking for each character on
    # its own; the badges show once it has.
    wait_for("every character's files asked for on their own in English",
             lambda: {c["characterId"] for c in catalogue} <= asked_alone(u, "en"), timeout=90)
    u.wait("every tile in view with the badge none",
           lambda f: [badge(f, i) for i in range(VISIBLE_TILES)] == ["none"] * VISIBLE_TILES)

    # About twenty seconds of downloads: the time left shows after 3 s and 5 %.
    first = expected_files(u, ids[:2])
    total = sum(r["fileSize"] for r in first.values())
    u.s.standin.control("POST", "rate", {"megabytesPerSecond": total / 1e6 / 20})
    u.click_tile(0)
    u.click_tile(1)
    u.wait_selection({0, 1})
    u.synchronise()

    def detail():
        text = read_line(u, DETAIL_BOX)
        m = re.search(r"file\s*(\d+)\s*of\s*(\d+)", text)
        if m and int(m.group(2)) == len(first) and "left" in text and "min" in text:
            return text
        return None
    seen = wait_for("a detail line with the file count and a time left", detail, timeout=60,
                    interval=0.5, on_fail=lambda: u.s.shot("detail"))
    d.log("detail line: %r" % seen)
    u.s.shot("detail")
    u.wait_overlay("success", timeout=120)
    u.s.shot("copied")
    expect_copied(u, 2, len(first))
    check_box_holds(u, ids[:2])
    u.close_overlay()
    u.wait_home()

    # One file of the third character fails once.
    u.s.standin.control("POST", "rate", {"megabytesPerSecond": 0})
    victim = u.s.standin.audio_records(ids[2:])[1]
    u.s.standin.set_faults("audio-404@/audio/%s.SMP*1" % victim["characterDir"])
    u.click_tile(2)
    u.wait_selection({0, 1, 2})
    u.synchronise()
    u.wait_overlay("error", timeout=120)
    u.s.shot("not-copied")
    u.expect_text("whose file was not copied", OUTCOME_BOX, LINE_INK,
                  "%s (1)" % catalogue[2]["title"], line=True)
    u.expect_text("the Try again button", ERROR_RETRY_BOX, BLUE, "Try again", line=True)
    u.s.standin.forget_requests()
    u.click(ERROR_RETRY_BUTTON, "Try again")
    u.wait_overlay("success", timeout=120)
    u.s.shot("tried-again")
    fetched = audio_requests(u)
    if fetched != ["/audio/%s.SMP" % victim["characterDir"]]:
        raise Failure("Try again fetched %s; expected only %s" % (fetched, victim["characterDir"]))
    expect_copied(u, 1, 1)
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.s.finish()


class PlainListener:
    """A plain-http port on 127.0.0.1 that counts the connections made to it
    and closes each at once."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.origin = "http://127.0.0.1:%d" % self.sock.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connections += 1
            conn.close()


@scenario
def pictures_https_only(u):
    """Every picture of the catalogue redirects to a plain-http server: the
    program asks for each one over https, follows none of them down to http,
    and the tiles show their placeholder instead."""
    plain = PlainListener()
    u.s.standin.start(["redirect302@/images/*"])
    u.s.standin.control("POST", "redirect", {"to": plain.origin})
    u.s.box.plug(fresh=True)
    u.s.start_program()
    u.wait_home()
    pictures = {urllib.parse.urlsplit(c["characterImage"]).path
                for c in u.catalogue()[:VISIBLE_TILES]}

    def asked():
        return pictures <= {r["path"] for r in u.s.standin.requests()}

    wait_for("the tiles' pictures asked for over https", asked, d.PATIENCE)
    expected = [u.picture_colours(c) for c in u.catalogue()[:VISIBLE_TILES]]

    def placeholders(frame):
        return all(not near(tile_colours(frame, tile_origin(i))[1], disc, 12)
                   for i, (_, disc) in enumerate(expected))

    u.wait("the placeholders in the tiles", placeholders)
    u.s.shot("placeholders")
    # A redirect that was followed would have connected at once.
    time.sleep(2)
    if plain.connections:
        raise Failure("%d connections to the plain-http server" % plain.connections)


@scenario
def sync_drops(u):
    """A flaky line: the connection drops once in each of two files of a run
    on a FAT box. Each is fetched again from where it broke (Range), the run
    ends on the success screen (no "Try again"), and every file on the box is
    exact."""
    u.s.standin.start()
    catalogue = u.catalogue()
    ids = [catalogue[0]["characterId"], catalogue[1]["characterId"]]
    victims = [max(u.s.standin.audio_records([i]), key=lambda r: r["fileSize"]) for i in ids]
    u.s.standin.set_faults(*["drop-after:%d@/audio/%s.SMP*1" % (r["fileSize"] // 3,
                                                                  r["characterDir"])
                             for r in victims])
    u.s.box.plug(fresh=True)
    u.s.start_program()
    u.wait_catalogue()
    u.click_tile(0)
    u.click_tile(1)
    u.wait_selection({0, 1})
    u.synchronise()
    u.wait_overlay("success", timeout=120)
    u.s.shot("success")
    u.expect_title("Synchronization complete", SUCCESS_TITLE)
    check_box_holds(u, ids)
    # Each broken file asked for twice, the second time for the rest only;
    # every other file once, whole.
    for r in victims:
        path = "/audio/%s.SMP" % r["characterDir"]
        asked = [(q.get("status"), q["headers"].get("range"))
                 for q in u.s.standin.requests() if q["path"] == path]
        want = [(200, None), (206, "bytes=%d-" % (r["fileSize"] // 3))]
        if asked != want:
            raise Failure("%s was asked for as %s; expected %s" % (path, asked, want))
    others = [q["path"] for q in u.s.standin.requests()
              if q["path"].startswith("/audio/") and q["path"] not in
              ["/audio/%s.SMP" % r["characterDir"] for r in victims]]
    if len(others) != len(set(others)):
        raise Failure("a file that did not break was fetched twice: %s" % others)
    d.log("two dropped connections mended by resuming: %s"
          % [r["characterDir"] for r in victims])
    u.close_overlay()
    u.wait_home()
    u.s.finish()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("name", choices=sorted(SCENARIOS))
    p.add_argument("--program", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--tls-dir", required=True)
    p.add_argument("--port", type=int, default=d.PORT)
    args = p.parse_args()
    d.configure(port=args.port, tls_dir=args.tls_dir)
    with d.Session(args.name, os.path.abspath(args.program), os.path.abspath(args.build_dir)) as s:
        SCENARIOS[args.name](User(s))
    d.log("scenario %s passed" % args.name)


if __name__ == "__main__":
    main()
