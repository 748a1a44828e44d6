"""What every end-to-end entry shares: marking a module's scenarios, and the
command line that runs one of them with a fresh session,

    ENTRY NAME --program BINARY --build-dir DIR --tls-dir DIR [--port N]
"""

import argparse
import os

import driver as d
from user import User


def scenario(fn):
    """Marks a function as the scenario of its name."""
    fn.is_scenario = True
    return fn


def collect(*modules):
    """Name -> scenario function, of the scenarios these modules define, in
    the order of their names."""
    found = {}
    for module in modules:
        for name, fn in vars(module).items():
            if getattr(fn, "is_scenario", False) and fn.__module__ == module.__name__:
                found[name] = fn
    return dict(sorted(found.items()))


def main(doc, scenarios, argument="name", session="%s", passed="scenario %s passed"):
    """Runs the scenario the command line names, as User(session) -> None.
    argument: the positional argument's name; session and passed: patterns
    of the session's name and of the closing log line."""
    p = argparse.ArgumentParser(description=doc.splitlines()[0])
    p.add_argument(argument, choices=list(scenarios))
    p.add_argument("--program", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--tls-dir", required=True)
    p.add_argument("--port", type=int, default=d.PORT)
    args = p.parse_args()
    name = getattr(args, argument)
    d.configure(port=args.port, tls_dir=args.tls_dir)
    with d.Session(session % name, os.path.abspath(args.program),
                   os.path.abspath(args.build_dir)) as s:
        scenarios[name](User(s))
    d.log(passed % name)
