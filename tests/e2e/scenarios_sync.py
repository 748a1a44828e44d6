"""The synchronisation scenarios: a run from the home page to its success
screen, a run with nothing to do, a run interrupted from the screen or by
the window's close, the progress and outcome lines, and a flaky line."""

import os
import re
import time

import driver as d
from checks import (asked_alone, audio_requests, check_box_holds, expect_complete_or_absent,
                    expect_unchanged, partial_names, partial_sizes)
from cli import scenario
from driver import Failure, wait_for
from screen import (BLUE, DETAIL_BOX, ENGLISH_BUTTON, ERROR_RETRY_BOX, ERROR_RETRY_BUTTON,
                    ERROR_TITLE, FILE_BAR_ROW, NAVY, OUTCOME_BOX, PROGRESS, SUCCESS_TITLE,
                    SYNC_BAR_ROW, SYNC_MESSAGE_BOX, VISIBLE_TILES, badges, bar_width,
                    downloading, overlay)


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
    u.wait("a download under way", downloading)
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
    expected = u.expected_files(ids)
    u.s.box.plug(fresh=True)
    u.s.start_program()

    u.wait_catalogue()
    for i in tiles:
        u.click_tile(i)
    u.wait_selection(set(tiles))
    u.synchronise()
    u.wait("a download under way", downloading)
    # The file under way is written beside its target as it arrives (whole
    # files may wait beside theirs too, for the writer's next flush).
    temporary = wait_for("a temporary file on the box", lambda: partial_names(u, expected))
    d.log("writing", temporary)
    before = partial_sizes(u, expected)
    wait_for("a temporary file growing",
             lambda: any(size > before.get(name, 0)
                         for name, size in partial_sizes(u, expected).items()))
    u.s.shot("downloading")
    # A sanitizer's leak check at exit takes its own time on top.
    u.s.finish(within=6.0 if u.s.sanitized else 2.0)
    expect_complete_or_absent(u, expected)

    # The next run: the whole plan, nothing left over.
    u.s.standin.set_faults()
    u.s.program = d.Program(u.s.binary, u.s.display, u.s.workdir, u.s.name + "-next")
    u.s.program.start()
    u.wait_catalogue()
    u.synchronise_tiles(tiles)
    u.s.shot("next-run")
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.s.finish()


def expect_copied(user, characters, files):
    """The success line counts these characters and files."""
    def counted():
        text = user.read_line(OUTCOME_BOX)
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
           lambda f: badges(f) == ["none"] * VISIBLE_TILES)

    # About twenty seconds of downloads: the time left shows after 3 s and 5 %.
    first = u.expected_files(ids[:2])
    total = sum(r["fileSize"] for r in first.values())
    u.s.standin.control("POST", "rate", {"megabytesPerSecond": total / 1e6 / 20})
    u.click_tile(0)
    u.click_tile(1)
    u.wait_selection({0, 1})
    u.synchronise()

    def detail():
        text = u.read_line(DETAIL_BOX)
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
    u.expect_text("whose file was not copied", OUTCOME_BOX, NAVY,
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
    u.synchronise_tiles([0, 1], timeout=120)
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
