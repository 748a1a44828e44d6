"""A scenario's user: the driver's home page (uidriver.homepage) with the
rest of what a user does (codes, keys, languages, overlay screens) and the
checks of what the screen then shows, in the language on screen."""

import driver as d
from driver import Failure
from screen import (BARE_CANVAS, BLUE, CLOSE_BUTTON, CODE_FIELD, CODE_TEXT_BOX, ENGLISH_LABEL,
                    GREEK_LABEL, HOME, MESSAGE_BOX, MY_STORIES, MY_STORIES_TITLE, NAVY,
                    SELECT_ALL_TEXT, TITLE_INK, TITLE_PAPER, TITLE_READ_BOX, WHITE, count_in,
                    is_home, overlay)
from uidriver.homepage import HomePage


class User(HomePage):
    """A scenario's session with the steps a user takes and the checks of
    what the screen then shows."""

    # -- set-up

    def start(self, service=True, box=True, faults=()):
        if service:
            self.s.standin.start(faults)
        if box:
            self.s.box.plug(fresh=True)
        self.s.start_program()

    # -- waiting for screens

    def wait_overlay(self, kind, timeout=d.PATIENCE):
        return self.wait("the %s screen" % kind, lambda f: overlay(f) == kind, timeout)

    def wait_home(self, timeout=d.PATIENCE):
        return self.wait("the home page with no overlay", is_home, timeout)

    def wait_language(self, language):
        active, inactive = ((ENGLISH_LABEL, GREEK_LABEL) if language == "en"
                            else (GREEK_LABEL, ENGLISH_LABEL))

        def shown(frame):
            return (count_in(frame, active, NAVY) > 15
                    and count_in(frame, inactive, NAVY) < 3
                    and count_in(frame, inactive, WHITE, 30) > 15)

        frame = self.wait("the %s button marked active" % language, shown)
        self.language = language
        return frame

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

    def read_line(self, box, ink=NAVY):
        """One line of text as the screen shows it now."""
        self.s.grab()
        return self.read(box, ink, line=True)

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

    def type_code(self, code):
        self.click(CODE_FIELD, "the code field")
        self.s.type_text(code)
        self.wait("the code %r in the field" % code,
                  lambda f: d.similar(self.read(CODE_TEXT_BOX, BLUE, line=True), code) > 0.8)

    def synchronise_tiles(self, tiles, timeout=90):
        """Selects these tiles and synchronises them, up to the success screen."""
        for i in tiles:
            self.click_tile(i)
        self.wait_selection(set(tiles))
        self.synchronise()
        self.wait_overlay("success", timeout=timeout)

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
