"""The screen as the scenarios read it: where the overlay screens put their
titles, messages, buttons and bars, their colours, and which screen is on
top. The home page's grid and badges are the driver's (uidriver.homepage),
named here too. Canvas pixels of the fixed 1024 x 768 canvas; the window
shows the canvas at its own origin."""

from driver import hex_colour, near  # the driver puts tools/ on the path for uidriver
from uidriver.homepage import (BLUE, VISIBLE_TILES, WHITE, badge, is_home,  # noqa: F401
                               tile_colours, tile_origin)

PANEL_X, PANEL_Y = 73, 85               # the panel of every overlay screen


def in_panel(x, y):
    return PANEL_X + x, PANEL_Y + y


CODE_FIELD = (389 + 30 + 60, 600 + 29)  # inside the text input of the code field
CODE_TEXT_BOX = (389 + 30, 600 + 8, 195, 42)
SELECT_ALL_TEXT = (849 + 10, 411 + 7, 110, 27)
ENGLISH_BUTTON, ENGLISH_LABEL = (855 + 35, 6 + 20), (855, 6 + 10, 70, 22)
GREEK_BUTTON, GREEK_LABEL = (927 + 35, 6 + 20), (927, 6 + 10, 70, 22)
MY_STORIES_TITLE = (237, 184, 250, 44)
BARE_CANVAS = (600, 700)                # snow below the code field: nothing to hover
SIDE_FREE_SPACE = (20, 566, 172, 26)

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
# The progress screen's detail line, and the line under a closing message
# (its first line) with the error screen's "Try again".
DETAIL_BOX = in_panel(30, 430) + (819, 24)
OUTCOME_BOX = in_panel(30, 482) + (819, 24)
ERROR_RETRY_BUTTON = in_panel(356 + 83, 528 + 20)
ERROR_RETRY_BOX = in_panel(356 + 3, 528 + 4) + (160, 32)

CONNECT_TITLE_BOX = in_panel(40, 314) + (799, 50)
CONNECT_MESSAGE_BOX = in_panel(100, 386) + (679, 94)
CONNECT_BUTTON_BOX = in_panel((879 - 240) / 2 + 10, 493 + 10) + (220, 42)
CONNECT_PAPER = (30, 175, 225)          # the panel's gradient behind its texts

# The removal's confirmation.
REMOVE_CONFIRM = (73 + 459 + 110, 85 + 500 + 30)   # its "Remove" button
REMOVE_CONFIRM_EDGE = (73 + 459 + 1, 85 + 500 + 30)  # the button's dark red outline
REMOVE_MESSAGE_BOX = (73 + 100, 85 + 396, 679, 80)

VEIL = hex_colour("#0a3c5f")
SUCCESS_TITLE = hex_colour("#91cf00")
ERROR_TITLE = hex_colour("#ff0000")
BAR = hex_colour("#2173be")
DANGER = hex_colour("#b91c1c")
# Navy: the active language, the texts on chips of their own (free space,
# detail and outcome lines, eject), the keyboard's focus ring.
NAVY = hex_colour("#0f5281")
FOCUS_CORE = hex_colour("#0b2a44")      # the focus ring's navy line
TITLE_INK, TITLE_PAPER = (20, 60, 100), (200, 220, 240)   # the title pictures

MY_STORIES = {"en": "My Stories", "el": "Οι ιστορίες μου"}   # lettering of the pictures

# Translation contexts of the screens' texts.
HOME = "HomeForm.ui"
PROGRESS = "SynchronizeForm.ui"
INTERNET_ERROR = "InternetErrorForm.ui"
CONNECT = "ConnectDeviceForm.ui"


def is_splash(frame):
    return all(near(frame.pixel(x, y), BLUE, 6)
               for x, y in ((20, 20), (1000, 20), (20, 740), (1000, 740), (512, 100)))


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


def downloading(frame):
    """The progress screen with a file under way."""
    return overlay(frame) == "progress" and bar_width(frame, FILE_BAR_ROW) > 0


def badges(frame):
    """The on-the-box badges of the tiles in view."""
    return [badge(frame, i) for i in range(VISIBLE_TILES)]


def tile_ringed(frame, i):
    """The keyboard's focus ring lines the inside of the tile's edge."""
    x, y = tile_origin(i)
    return near(frame.pixel(x + 2, y + 65), FOCUS_CORE, 30)
