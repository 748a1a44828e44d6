"""The scenarios of the box itself: plugging it in and pulling it out, the
tiles' badges of what it holds, removing a character's stories from it, and
ejecting it."""

import json
import os
import subprocess
import time

import driver as d
from checks import asked_alone, check_box_holds, expect_unchanged, free_mb
from cli import scenario
from driver import Failure, near, wait_for
from screen import (DANGER, ERROR_TITLE, NAVY, REMOVE_CONFIRM, REMOVE_CONFIRM_EDGE,
                    REMOVE_MESSAGE_BOX, SIDE_FREE_SPACE, VISIBLE_TILES, WHITE, badge, badges,
                    in_panel, is_home, overlay, tile_origin)
from scenarios_sync import synchronise_two_tiles_and_code


def spoilt(data):
    """The bytes with one byte changed where the digest that checks them looks."""
    at = 300000 if len(data) >= 0x60000 else len(data) // 2
    return data[:at] + bytes([data[at] ^ 0x5A]) + data[at + 1:]


def expect_free_space(u, mb):
    u.expect_text("the free space", SIDE_FREE_SPACE, NAVY,
                  u.text("Home", "%1 free").replace("%1", "%d MB" % mb), paper=WHITE, line=True)


def wait_connect_closed(u):
    u.wait("the connect screen closed with no click", lambda f: overlay(f) != "connect",
           timeout=5)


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
    free = free_mb(box)
    box.unplug()

    u.s.start_program()
    u.s.move_away()
    u.wait_overlay("connect")
    # Past the splash page, so the home page is what lies beneath.
    time.sleep(6)
    u.s.shot("connect")
    box.plug()
    wait_connect_closed(u)
    u.wait_catalogue()
    # The fifth character has files too, none of them on the box.
    expected = ["all", "some", "none", "none", "none"]
    u.wait("the badges %s" % expected, lambda f: badges(f) == expected)
    u.s.shot("badges")
    expect_free_space(u, free)

    box.unplug()
    u.wait_overlay("connect", timeout=5)
    u.s.shot("pulled")
    box.plug()
    wait_connect_closed(u)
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
           lambda f: badges(f) == ["none"] * VISIBLE_TILES)
    synchronise_two_tiles_and_code(u)
    u.close_overlay()
    u.wait_home()
    expected = ["all", "all"] + ["none"] * (VISIBLE_TILES - 2)
    u.wait("the badges %s" % expected, lambda f: badges(f) == expected)
    u.s.shot("badges")
    # Asked one character at a time, never the whole grid in one list again.
    lists = [r["body"] for r in u.s.standin.requests() if r["path"].endswith("/da/audio")]
    if not any(b.count("ids[]") == 1 for b in lists):
        raise Failure("no list of a single character was asked for: %s" % lists)
    u.s.finish()


def open_removal(u, tile, shots=False):
    """The tile's context menu, then its confirmation, up to the Remove
    button; shots: with screenshots of the badge's tooltip and the menu."""
    x, y = tile_origin(tile)
    if shots:
        u.s.hover(x + 65, y + 65)
        time.sleep(1.5)
        u.s.shot("tooltip")
    u.s.click(x + 65, y + 65, button=3)
    time.sleep(1)
    if shots:
        u.s.shot("menu")
    u.s.click(x + 65 + 40, y + 65 + 18)
    u.wait("the confirmation with its Remove button",
           lambda f: near(f.pixel(*REMOVE_CONFIRM_EDGE), DANGER, 40)
           and near(f.pixel(73 + 20, 85 + 300), WHITE, 10))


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
    u.wait("the badges %s" % expected, lambda f: badges(f) == expected)
    before = free_mb(u.s.box)

    # The tooltip of the badge, then the context menu and the confirmation.
    open_removal(u, 0, shots=True)
    records = u.s.standin.audio_records(ids[:1])
    u.s.shot("confirm")
    text = u.read(REMOVE_MESSAGE_BOX, NAVY)
    d.log("confirmation reads", repr(text))
    if str(len(records)) not in text:
        raise Failure("the confirmation does not give %d files: %r" % (len(records), text))
    u.click(REMOVE_CONFIRM, "Remove")

    expected = ["none", "all"] + ["none"] * (VISIBLE_TILES - 2)
    u.wait("the badges %s" % expected, lambda f: is_home(f) and badges(f) == expected)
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
    u.synchronise_tiles([0, 1, 2], timeout=180)
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    expected = ["all", "all"]
    u.wait("the badges %s" % expected, lambda f: badges(f)[:2] == expected, timeout=90)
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


EJECT_BUTTON = in_panel(319 + 120, 528 + 20)            # on the success screen
EJECT_TEXT_BOX = in_panel(319 + 10, 528 + 4) + (220, 32)
EJECT_STATUS_BOX = in_panel(209, 452) + (461, 34)       # on the connect screen
UDISKS_TEMPLATE = os.path.join(d.SOURCE_DIR, "tools", "standin", "udisks2_template.py")


class UDisks:
    """A stand-in udisks2 (python3-dbusmock) for the box, on a private bus
    that the program takes for its system bus."""

    def __init__(self, session, mode="ok"):
        self.s = session
        device = subprocess.run(["findmnt", "-n", "-o", "SOURCE", session.box.root],
                                stdout=subprocess.PIPE, check=True).stdout.decode().strip()
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE)
        address = self.daemon.stdout.readline().decode().strip()
        if not address:
            raise Failure("the private system bus did not start")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        parameters = {"device": device, "mount": session.box.root, "mode": mode,
                      "log": os.path.join(session.workdir, "udisks.log")}
        self.mock = subprocess.Popen([d.SYSTEM_PYTHON, "-m", "dbusmock", "--system",
                                      "--template", UDISKS_TEMPLATE,
                                      "--parameters", json.dumps(parameters)], env=env)
        wait_for("the stand-in udisks2 on the bus", lambda: subprocess.run(
            ["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.UDisks2"], stdout=subprocess.PIPE,
            env=env).stdout.find(b"boolean true") >= 0)
        session.display.env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        self.log = parameters["log"]
        d.log("stand-in udisks2 for", device, "on", address)

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().split()

    def stop(self):
        for proc in (self.mock, self.daemon):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)


@scenario
def eject(u):
    """Synchronise, then "Eject the box" on the success screen: the stand-in
    udisks2 unmounts the box and powers its drive off, and the connect
    screen follows, saying the box can be unplugged."""
    u.s.standin.start(())
    u.s.box.plug(fresh=True)
    udisks = UDisks(u.s)
    try:
        u.s.start_program()
        u.wait_catalogue()
        cid = u.catalogue()[2]["characterId"]
        u.synchronise_tiles([2])
        check_box_holds(u, [cid])
        u.expect_text("the eject button", EJECT_TEXT_BOX, NAVY,
                      u.text("PositiveFeedbackForm.ui", "Eject the box"), line=True)
        u.s.shot("success-eject")
        u.click(EJECT_BUTTON, "Eject the box")
        wait_for("the box unmounted", lambda: not os.path.ismount(u.s.box.root), timeout=60)
        u.s.box.plugged = False   # the drive was powered off: its loop device is gone
        u.wait_overlay("connect", timeout=30)
        # The screen may come as the file system goes, before the drive is
        # off and the outcome told.
        expected = u.text("EjectStatus", "You can unplug the box now")

        def told():
            seen = u.read_line(EJECT_STATUS_BOX)
            d.log("eject's outcome: %r" % seen)
            return d.similar(seen, expected) >= 0.8
        wait_for("the eject's outcome on the connect screen", told, timeout=20, interval=0.5,
                 on_fail=lambda: u.s.shot("eject-outcome"))
        u.s.shot("ejected")
        if udisks.calls() != ["Unmount", "PowerOff"]:
            raise Failure("udisks2 was asked %r" % udisks.calls())
        u.s.finish()
    finally:
        udisks.stop()
