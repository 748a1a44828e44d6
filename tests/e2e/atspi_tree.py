#!/usr/bin/python3
"""Prints, as JSON, what assistive technology reads of one application over
AT-SPI: every node that shows, with its role, name, description and states.

    atspi_tree.py APPLICATION-NAME

Run with the system's Python, which has pyatspi (Debian's python3-pyatspi),
inside the D-Bus session of the application. Prints [] while the
application is not (yet) registered.
"""
import json
import sys

import pyatspi

STATES = {
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_CHECKABLE: "checkable",
}


def walk(acc, nodes, depth=0):
    if acc is None or depth > 40:
        return
    states = acc.getState().getStates()
    if pyatspi.STATE_SHOWING not in states and depth > 1:
        return
    nodes.append({"role": acc.getRoleName(), "name": acc.name or "",
                  "description": acc.description or "",
                  "states": sorted(STATES[s] for s in states if s in STATES)})
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), nodes, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == sys.argv[1]:
            walk(app, nodes)
    json.dump(nodes, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
