"""What a scenario checks besides the screen: the files on the box against
the stand-in's, and the requests the stand-in was asked."""

import os
import re
import urllib.parse

import driver as d
from driver import Failure, wait_for


def check_box_holds(user, character_ids):
    """The box holds exactly the files of these characters, each
    byte-identical to the stand-in's."""
    expected = user.expected_files(character_ids)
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


def partial_names(user, expected):
    """Names on the box that are not a file of the plan: temporary files."""
    return sorted(n for n in user.s.box.names() if n not in expected)


def partial_sizes(user, expected):
    """The temporary files on the box and their sizes, leaving out one
    renamed or removed while they were read."""
    sizes = {}
    for name in partial_names(user, expected):
        try:
            sizes[name] = os.path.getsize(user.s.box.path(name))
        except FileNotFoundError:
            pass
    return sizes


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


def expect_whole_files_of(user, ids):
    """Only files of these characters' plan on the box, each byte-identical
    to the stand-in's, and not all of them."""
    expected = user.expected_files(ids)
    files = user.s.box.files()
    for name, (size, md5, _) in files.items():
        if name not in expected:
            raise Failure("an interrupted run left %s on the box" % name)
        served = d.md5_of(user.s.standin.local_audio(expected[name]))
        if md5 != served:
            raise Failure("an interrupted run left a broken %s on the box" % name)
    if len(files) >= len(expected):
        raise Failure("the run was not interrupted: all %d files are on the box" % len(files))
    d.log("box holds %d of the plan's %d files, each whole" % (len(files), len(expected)))
    return files


def free_mb(box):
    st = os.statvfs(box.root)
    return st.f_bavail * st.f_frsize // 10**6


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
