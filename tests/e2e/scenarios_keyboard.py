"""The keyboard scenarios: a run chosen, started and closed with keys
alone, one interrupted with Escape, and the same keys read from outside
over AT-SPI, as a screen reader reads the window."""

import json

import driver as d
from checks import check_box_holds, expect_unchanged, expect_whole_files_of
from cli import scenario
from driver import Failure, wait_for
from screen import ERROR_TITLE, HOME, SUCCESS_TITLE, downloading, tile_ringed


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
    u.wait("a download under way", downloading)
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
