"""The scenarios of the program's start and its screens: the splash and home
pages, the screens for a missing box, a service that is down and a wrong
code, the switch of language, and pictures that would lead off https."""

import socket
import threading
import time
import urllib.parse

from checks import check_box_holds, expect_catalogue_requests
from cli import scenario
from driver import PATIENCE, Failure, near, wait_for
from screen import (BLUE, CHECK_DEVICE_BUTTON, CONNECT, CONNECT_BUTTON_BOX, CONNECT_MESSAGE_BOX,
                    CONNECT_PAPER, CONNECT_TITLE_BOX, ENGLISH_BUTTON, ERROR_TITLE, GREEK_BUTTON,
                    INTERNET_ERROR, RETRY_BOX, RETRY_BUTTON, SUCCESS_TITLE, VISIBLE_TILES, WHITE,
                    is_splash, tile_colours, tile_origin)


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
    u.synchronise_tiles([2])
    u.s.shot("success")
    check_box_holds(u, [cid])
    u.close_overlay()
    u.wait_home()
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

    wait_for("the tiles' pictures asked for over https", asked, PATIENCE)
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
