#!/usr/bin/python3
"""Prints, as JSON, what assistive technology reads of one application over
AT-SPI: every node that shows, with its role, name, description and states.

    atspi_tree.py APPLICATION-NAME
    atspi_tree.py APPLICATION-NAME --do ROLE NAME ACTION

The second form performs an action (such as "press" or "toggle") of the
one showing node of that role and name, and prints the tree after it.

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


def find(acc, role, name, depth=0):
    if acc is None or depth > 40:
        return []
    if pyatspi.STATE_SHOWING not in acc.getState().getStates() and depth > 1:
        return []
    found = [acc] if acc.getRoleName() == role and acc.name == name else []
    for i in range(acc.childCount):
        found += find(acc.getChildAtIndex(i), role, name, depth + 1)
    return found


def perform(app, role, name, action):
    nodes = find(app, role, name)
    if len(nodes) != 1:
        sys.exit("%d showing nodes are a %s named %r" % (len(nodes), role, name))
    actions = nodes[0].queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    for i, n in enumerate(names):
        if n.lower() == action.lower():
            actions.doAction(i)
            return
    sys.exit("the %s %r has no action %r, only %s" % (role, name, action, names))


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [a for a in apps if a is not None and a.name == sys.argv[1]]
    if len(sys.argv) == 6 and sys.argv[2] == "--do":
        if not apps:
            sys.exit("%s is not registered" % sys.argv[1])
        perform(apps[0], *sys.argv[3:6])
    nodes = []
    for app in apps:
        walk(app, nodes)
    json.dump(nodes, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
