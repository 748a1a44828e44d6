#!/usr/bin/env python3
"""Checks of the Debian package, one CTest test per check.

    package_checks.py CHECK --package-dir DIR --build-dir DIR [--tls-dir DIR --port N]

CHECK is one of:
  files     the files, their modes and owners, and the control fields
  entries   desktop entry, store listing and manual page: validators, and
            that they name what the package installs
  depends   every QML module the documents import and every shared library
            the program needs is provided by a package in Depends
  lintian   lintian: no errors, no warnings that the package does not
            override (and so explain)
  start     the program, extracted from the package and started by its menu
            entry's command under Xvfb, shows the Greek home page against
            the stand-in

DIR holds the one fablemoor_*.deb the packaging fixture made. Scratch files
go to DIR/<check> (or --scratch-dir/<check>), which is emptied first.
"""

import argparse
import gzip
import json
import os
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "com.fablemoor.Fablemoor"
ICON_SIZES = (48, 64, 128, 256)


class Failure(AssertionError):
    pass


def run(*args, check=True, env=None):
    res = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if check and res.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(args), res.returncode,
                                                 res.stdout.decode(errors="replace"),
                                                 res.stderr.decode(errors="replace")))
    return res


def qt_path(name):
    return run("qmake", "-query", name).stdout.decode().strip()


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(fablemoor VERSION ([0-9.]+)", f.read()).group(1)


class Package:
    """The package file, its control fields, and its contents extracted into
    a scratch folder."""

    def __init__(self, package_dir, check, scratch_dir=None):
        debs = [n for n in os.listdir(package_dir)
                if n.startswith("fablemoor_") and n.endswith(".deb")]
        if len(debs) != 1:
            raise Failure("expected one fablemoor_*.deb in %s, found %s" % (package_dir, debs))
        self.path = os.path.join(package_dir, debs[0])
        self.scratch = os.path.join(scratch_dir or package_dir, check)
        shutil.rmtree(self.scratch, ignore_errors=True)
        self.root = os.path.join(self.scratch, "root")
        os.makedirs(self.root)
        run("dpkg-deb", "-x", self.path, self.root)
        self.fields = {}
        key = None
        for line in run("dpkg-deb", "-f", self.path).stdout.decode().splitlines():
            if line[:1] in (" ", "\t") and key:
                self.fields[key] += "\n" + line
            else:
                key, _, value = line.partition(":")
                self.fields[key] = value.strip()

    def file(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def depends(self):
        """Package names in Depends, alternatives included, versions dropped."""
        names = set()
        for group in self.fields.get("Depends", "").split(","):
            for alternative in group.split("|"):
                name = alternative.strip().split(" ")[0].split(":")[0]
                if name:
                    names.add(name)
        return names


def expect(condition, message):
    if not condition:
        raise Failure(message)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


# ---------------------------------------------------------------- files

def expected_files():
    """Path -> mode of every file the package must hold, and nothing else."""
    files = {
        "/usr/bin/fablemoor": 0o755,
        "/usr/share/applications/%s.desktop" % APP_ID: 0o644,
        "/usr/share/metainfo/%s.metainfo.xml" % APP_ID: 0o644,
        "/usr/share/man/man1/fablemoor.1.gz": 0o644,
        "/usr/share/doc/fablemoor/copyright": 0o644,
        "/usr/share/doc/fablemoor/changelog.gz": 0o644,
        # Where Qt looks for catalogues (QLibraryInfo::TranslationsPath).
        os.path.join(qt_path("QT_INSTALL_TRANSLATIONS"), "orva_el.qm"): 0o644,
    }
    for size in ICON_SIZES:
        files["/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID)] = 0o644
    return files


def check_files(pkg, args):
    listing = run("dpkg-deb", "--contents", pkg.path).stdout.decode().splitlines()
    seen = {}
    for line in listing:
        # drwxr-xr-x root/root         0 2026-12-12 12:00 ./usr/
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        expect(owner == "root/root", "%s is owned by %s" % (path, owner))
        path = "/" + path.lstrip("./").rstrip("/")
        if mode.startswith("d"):
            expect(mode == "drwxr-xr-x", "folder %s has mode %s" % (path, mode))
        else:
            expect(mode[0] == "-", "%s is not a regular file (%s)" % (path, mode))
            seen[path] = mode
    wanted = expected_files()
    expect(set(seen) == set(wanted),
           "unexpected files: %s; missing files: %s"
           % (sorted(set(seen) - set(wanted)), sorted(set(wanted) - set(seen))))
    for path, mode in wanted.items():
        actual = stat.S_IMODE(os.lstat(pkg.file(path)).st_mode)
        expect(actual == mode, "%s has mode %o, expected %o" % (path, actual, mode))

    # The catalogue is the one the build made, the icons have the sizes
    # their folders name. (Stripping, compression and the remaining control
    # fields are lintian's to check.)
    qm = os.path.join(qt_path("QT_INSTALL_TRANSLATIONS"), "orva_el.qm")
    with open(pkg.file(qm), "rb") as a, \
            open(os.path.join(args.build_dir, "translations", "orva_el.qm"), "rb") as b:
        expect(a.read() == b.read(), "%s differs from the built catalogue" % qm)
    for size in ICON_SIZES:
        path = pkg.file("/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        expect(png_size(path) == (size, size),
               "the %d pixel icon is %s" % (size, png_size(path)))

    # What apt and the package's file name go by.
    fields = {"Package": "fablemoor", "Version": project_version(), "Architecture": "amd64"}
    for key, value in fields.items():
        expect(pkg.fields.get(key) == value,
               "control field %s is %r, expected %r" % (key, pkg.fields.get(key), value))
    expect(os.path.basename(pkg.path) == "fablemoor_%s_amd64.deb" % project_version(),
           "the package file is named %s" % os.path.basename(pkg.path))
    print("files: %d files as expected; control fields %s" % (len(wanted), sorted(fields)))


# ---------------------------------------------------------------- entries

def desktop_entry(path):
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entry[key.strip()] = value.strip()
    return entry


def exec_command(entry):
    """The command of the Exec key, field codes (%f, %U, ...) removed."""
    return [w for w in shlex.split(entry["Exec"]) if not re.fullmatch(r"%[a-zA-Z]", w)]


def check_entries(pkg, args):
    desktop = pkg.file("/usr/share/applications/%s.desktop" % APP_ID)
    metainfo = pkg.file("/usr/share/metainfo/%s.metainfo.xml" % APP_ID)
    out = run("desktop-file-validate", desktop).stdout.decode().strip()
    expect(not out, "desktop-file-validate: %s" % out)
    run("appstreamcli", "validate", "--no-net", "--explain", metainfo)

    entry = desktop_entry(desktop)
    for key in ("Name", "Comment"):
        for lang in ("", "[el]"):
            expect(entry.get(key + lang), "the desktop entry has no %s%s" % (key, lang))
    expect(re.search(r"[\u0370-\u03ff]", entry["Comment[el]"]), "Comment[el] is not Greek")
    expect(entry.get("Icon") == APP_ID, "Icon is %r" % entry.get("Icon"))
    command = exec_command(entry)
    expect(command == ["fablemoor"], "Exec runs %r; the package installs /usr/bin/fablemoor"
           % command)
    expect(entry.get("Terminal") == "false", "the menu entry opens a terminal")

    import xml.etree.ElementTree as ET
    component = ET.parse(metainfo).getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    expect(component.findtext("id") == APP_ID, "metainfo id %r" % component.findtext("id"))
    expect(component.findtext("launchable") == os.path.basename(desktop),
           "the store listing launches %r" % component.findtext("launchable"))
    for tag in ("summary", "description/p"):
        langs = {e.get(lang) for e in component.findall(tag)}
        expect({None, "el"} <= langs, "%s in languages %s; expected English and Greek"
               % (tag, langs))
    releases = [r.get("version") for r in component.findall("releases/release")]
    expect(releases and releases[0] == pkg.fields["Version"],
           "the newest release listed is %s; the package is %s"
           % (releases[:1], pkg.fields["Version"]))
    expect(component.find("content_rating") is not None, "no content rating")
    expect(component.findtext("project_license"), "no licence")

    # The manual page renders without complaints from man.
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    res = run("man", "--warnings", "-E", "UTF-8", "-l",
              pkg.file("/usr/share/man/man1/fablemoor.1.gz"), env=env)
    expect(not res.stderr.strip(), "man reports: %s" % res.stderr.decode(errors="replace"))
    expect(b"fablemoor" in res.stdout, "the manual page is empty")
    print("entries: desktop entry, store listing and manual page valid and consistent")


# ---------------------------------------------------------------- depends

def owner(path):
    """The installed package holding path."""
    res = run("dpkg-query", "--search", path, check=False)
    if res.returncode != 0:
        return None
    return res.stdout.decode().split(":")[0].strip()


def qml_modules():
    """(name, folder) of every module qmlimportscanner finds in the
    program's documents, following the modules' own imports."""
    res = run(os.path.join(qt_path("QT_INSTALL_BINS"), "qmlimportscanner"),
              "-rootPath", os.path.join(SOURCE_DIR, "qml"),
              "-importPath", qt_path("QT_INSTALL_QML"))
    modules = {}
    for item in json.loads(res.stdout.decode()):
        if item.get("type") == "module" and item.get("path"):
            modules[item["name"].replace("/", ".")] = item["path"]
    return modules


def shared_libraries(binary):
    """Path of every shared library the program names as needed, as the
    loader finds them (the libraries those need come with their packages)."""
    needed = re.findall(r"\(NEEDED\).*\[(.+)\]",
                        run("readelf", "--dynamic", binary).stdout.decode())
    found = {}
    for line in run("ldd", binary).stdout.decode().splitlines():
        # "libQt5Core.so.5 => /usr/lib/.../libQt5Core.so.5 (0x...)", or for
        # the loader itself "/lib64/ld-linux-x86-64.so.2 (0x...)"
        m = re.match(r"\s*(\S+) => (/\S+)", line) or re.match(r"\s*((/\S+))", line)
        if m:
            found[os.path.basename(m.group(1))] = m.group(2)
    missing = [n for n in needed if n not in found]
    expect(not missing, "the loader finds no %s" % missing)
    return [found[n] for n in needed]


def check_depends(pkg, args):
    depends = pkg.depends()
    missing = []
    modules = qml_modules()
    expect(modules, "qmlimportscanner found no modules")
    for name, folder in sorted(modules.items()):
        provider = owner(os.path.join(folder, "qmldir"))
        if provider is None:
            missing.append("QML module %s (%s belongs to no package)" % (name, folder))
        elif provider not in depends:
            missing.append("QML module %s (package %s)" % (name, provider))
    libraries = shared_libraries(pkg.file("/usr/bin/fablemoor"))
    for library in libraries:
        provider = owner(library) or owner(os.path.realpath(library))
        if provider is None:
            missing.append("library %s (belongs to no package)" % library)
        elif provider not in depends:
            missing.append("library %s (package %s)" % (library, provider))
    expect(not missing, "Depends (%s) lacks:\n  %s"
           % (pkg.fields.get("Depends"), "\n  ".join(missing)))
    print("depends: %d QML modules and %d libraries provided by Depends"
          % (len(modules), len(libraries)))


# ---------------------------------------------------------------- lintian

def check_lintian(pkg, args):
    # Its unpacking folder inside the scratch folder, not in /tmp.
    env = dict(os.environ, TMPDIR=pkg.scratch)
    res = run("lintian", "--display-info", "--show-overrides", "--allow-root",
              "--tag-display-limit", "0", pkg.path, check=False, env=env)
    out = res.stdout.decode(errors="replace")
    print(out.strip())
    if res.returncode not in (0, 2):   # 2: tags of error severity were found
        raise Failure("lintian failed (%d): %s" % (res.returncode, res.stderr.decode()))
    errors = [line for line in out.splitlines() if line.startswith("E: ")]
    warnings = [line for line in out.splitlines() if line.startswith("W: ")]
    expect(not errors and not warnings,
           "lintian reports errors or warnings the package does not override:\n  %s"
           % "\n  ".join(errors + warnings))
    overridden = [line for line in out.splitlines() if line.startswith("O: ")]
    print("lintian: no errors, no warnings; %d overridden" % len(overridden))


# ---------------------------------------------------------------- start

def check_start(pkg, args):
    """Starts the menu entry's command, found in the package's /usr/bin as
    the desktop finds it on PATH."""
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
    import driver as d
    from user import User

    entry = desktop_entry(pkg.file("/usr/share/applications/%s.desktop" % APP_ID))
    command = exec_command(entry)
    expect(len(command) == 1, "the Exec line %r has arguments" % entry["Exec"])
    program = shutil.which(command[0], path=pkg.file("/usr/bin"))
    expect(program == pkg.file("/usr/bin/fablemoor"),
           "the Exec line's %r is not the package's program" % command[0])

    d.configure(port=args.port, tls_dir=args.tls_dir)
    with d.Session("package_start", program, os.path.abspath(args.build_dir)) as s:
        u = User(s)
        u.start()
        # The desktop links the window to its menu entry (icon, name) by
        # the window's class.
        wm_class = s.display.run("xprop", "-id", s.program.window, "WM_CLASS").decode()
        classes = re.findall(r'"([^"]*)"', wm_class)
        expect(classes[-1:] == [entry.get("StartupWMClass")],
               "the window's class is %s; the menu entry expects StartupWMClass=%s"
               % (classes, entry.get("StartupWMClass")))
        u.wait_catalogue()
        u.wait_language("el")
        s.shot("home-greek")
        u.expect_title_picture()
        u.expect_home_texts()
        s.finish()
    print("start: the packaged program shows the Greek home page")


CHECKS = {"files": check_files, "entries": check_entries, "depends": check_depends,
          "lintian": check_lintian, "start": check_start}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("check", choices=sorted(CHECKS))
    p.add_argument("--package-dir", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--scratch-dir", help="scratch files go to SCRATCH_DIR/<check> "
                   "(default: the package folder)")
    p.add_argument("--tls-dir")
    p.add_argument("--port", type=int)
    args = p.parse_args()
    pkg = Package(os.path.abspath(args.package_dir), args.check,
                  args.scratch_dir and os.path.abspath(args.scratch_dir))
    try:
        CHECKS[args.check](pkg, args)
    except Failure as e:
        print("FAIL:", e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
