#!/usr/bin/env python3
"""Checks that a program links the Qt of the major version it was built for
and no other: every libQt<N>... library that ldd resolves, directly or
through another library, has that N, and there is at least one."""
import argparse
import re
import subprocess
import sys


def qt_libraries(program):
    out = subprocess.run(['ldd', program], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(libQt(\d+)\S*)\s+=>\s+(\S+)', line)
        if m:
            found.append((m.group(1), int(m.group(2)), m.group(3)))
        elif 'not found' in line and 'libQt' in line:
            sys.exit(f'{program}: {line.strip()}')
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--major', type=int, required=True)
    parser.add_argument('programs', nargs='+')
    args = parser.parse_args()
    status = 0
    for program in args.programs:
        found = qt_libraries(program)
        if not found:
            print(f'{program}: links no Qt library')
            status = 1
        for name, major, path in found:
            ok = major == args.major
            print(f'{"ok   " if ok else "WRONG"} {program}: {name} => {path}')
            if not ok:
                status = 1
    return status


if __name__ == '__main__':
    sys.exit(main())
