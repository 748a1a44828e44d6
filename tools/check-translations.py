#!/usr/bin/env python3
"""Checks that the Greek catalogue is complete for the current sources.

Runs lupdate over the sources into a scratch copy of the committed .ts, then
fails when any message has no finished translation: texts added since the
catalogue was last updated show up as unfinished entries of the copy.

    tools/check-translations.py [--ts translations/orva_el.ts] [--lupdate lupdate]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ["qml", "app", "checks", "catalogue", "sync"]


def unfinished_messages(ts_path):
    tree = ET.parse(ts_path)
    problems = []
    for context in tree.getroot().iter("context"):
        name = context.findtext("name", default="")
        for message in context.iter("message"):
            source = message.findtext("source", default="")
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            if kind in ("obsolete", "vanished"):
                continue
            text = "".join(translation.itertext()) if translation is not None else ""
            if kind == "unfinished" or kind == "missing" or not text.strip():
                problems.append(f"{name}: {source!r}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ts", default=os.path.join(ROOT, "translations", "orva_el.ts"))
    parser.add_argument("--lupdate", default=shutil.which("lupdate") or "lupdate")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        # The copy sits where the original does relative to the sources, so
        # that lupdate's file references stay the same.
        copy_dir = os.path.join(scratch, "translations")
        os.makedirs(copy_dir)
        copy = os.path.join(copy_dir, os.path.basename(args.ts))
        shutil.copy(args.ts, copy)
        for d in SOURCE_DIRS:
            os.symlink(os.path.join(ROOT, d), os.path.join(scratch, d))
        sources = [os.path.join(scratch, d) for d in SOURCE_DIRS]
        result = subprocess.run(
            [args.lupdate, "-silent", "-locations", "none", "-no-obsolete",
             "-extensions", "qml,cpp,h", *sources, "-ts", copy],
            capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout + result.stderr, file=sys.stderr)
            return 2
        problems = unfinished_messages(copy)

    if problems:
        print(f"{len(problems)} text(s) without a finished Greek translation:")
        for p in problems:
            print("  " + p)
        print("Update with: lupdate " + " ".join(SOURCE_DIRS) + " -ts translations/orva_el.ts")
        return 1
    print("Greek catalogue complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
