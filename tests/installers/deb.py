#!/usr/bin/env python3
"""The Debian package, installed: dpkg installs it into a throwaway root (against a copy of
this machine's package database, so its dependencies are checked against what is really
installed, and with the triggers that refresh the desktop and icon caches run for that
root), then the entry, icons and metainfo are checked, the scheme's default is looked up
and a quenlix:// link is opened the ways browsers open one — `gio open` and `xdg-open` in
its generic mode — in a private XDG environment on Xvfb with a private session bus. Each
opening must start the installed binary with exactly the link as its only argument and map
its window with the product's icon. Last, the package is purged from the root.

Only the root is read for what the package installs: the environment's data folders are the
root's and a view of this machine's that leaves out desktop entries, hicolor icons and
metainfo, so a copy of the product installed on this machine (or any other handler of
quenlix:// links) is never seen.

    deb.py PACKAGE

Prints one line per test and "N passed, N failed" last."""
import argparse
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
from harness import PROCESSES, Machine, check, equal, wait_for  # noqa: E402
from steps import run_steps  # noqa: E402

APP = json.loads((ROOT / "config" / "app.json").read_text())
IDENTIFIER = APP["identifier"]
ENTRY = IDENTIFIER + ".desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The packages whose dpkg triggers refresh the caches of the folders the package fills, and
# what each runs when triggered (their postinst, for the root dpkg works on).
TRIGGERS = {
    "desktop-file-utils": ("/usr/share/applications",
                           'update-desktop-database -q "$DPKG_ROOT/usr/share/applications"'),
    "hicolor-icon-theme": ("/usr/share/icons/hicolor",
                           'gtk-update-icon-cache --force --quiet "$DPKG_ROOT/usr/share/icons/hicolor"'),
}
# The machine's data folders, seen without what a desktop package adds there.
SYSTEM_DATA_LEFT_OUT = ("applications", "icons/hicolor", "metainfo")
CODE = "Zz_-9876543210zyxwvutsrqponmlkjihgfedcbaZYX"
# Links as browsers hand them over: query items, percent-escapes (a browser escapes blanks
# and quotes), and characters a shell would act on if the opener ever let one see them.
LINKS = [
    "quenlix://auth?code=" + CODE,
    "quenlix://auth?state=a%20b%22c%C3%BC&code=" + CODE,
    "quenlix://auth?code=" + CODE + "&x='$HOME;`id`|*'",
]


# -- the X server, read through Xlib ----------------------------------------------------

class X:
    """Just enough Xlib to find a process's window and read a property of it."""

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        # Windows come and go while the tree is walked: an error on one is not fatal.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore_errors = handler(lambda display, event: 0)
        lib.XSetErrorHandler.argtypes = [handler]
        lib.XSetErrorHandler(self.ignore_errors)
        self.display = lib.XOpenDisplay(display.encode())
        check(self.display, "cannot open the X display " + display)

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def cardinals(self, window, name):
        """A format-32 property as a list of integers, or None."""
        atom = self.lib.XInternAtom(self.display, name.encode(), 1)
        if not atom:
            return None
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.lib.XGetWindowProperty(self.display, window, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind),
                                       ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if fmt.value != 32:
                return None
            # Xlib hands format-32 data over as C longs.
            return list((ctypes.c_ulong * count.value).from_address(data.value))
        finally:
            self.lib.XFree(data)

    def windows(self):
        root = self.lib.XDefaultRootWindow(self.display)
        found, pending = [], [root]
        while pending:
            window = pending.pop()
            r, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if self.lib.XQueryTree(self.display, window, ctypes.byref(r), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(n)):
                pending.extend(children[i] for i in range(n.value))
                if children:
                    self.lib.XFree(children)
            found.append(window)
        return found

    def mapped(self, window):
        # XWindowAttributes: map_state is the 22nd field (after 2 pointers-size Visual etc.);
        # read through a generous buffer and the documented layout on LP64.
        buffer = ctypes.create_string_buffer(256)
        if not self.lib.XGetWindowAttributes(self.display, window, buffer):
            return False
        # x, y, width, height, border_width, depth (6 ints), visual (pointer), root (long),
        # class, bit_gravity, win_gravity, backing_store (4 ints), backing_planes,
        # backing_pixel (2 longs), save_under (int), colormap (long), map_installed, map_state
        offset = 6 * 4 + 8 + 8 + 4 * 4 + 2 * 8 + 8 + 8 + 4
        (map_state,) = struct.unpack_from("i", buffer.raw, offset)
        return map_state == 2  # IsViewable

    def window_of(self, pid):
        for window in self.windows():
            if self.cardinals(window, "_NET_WM_PID") == [pid] and self.mapped(window):
                return window
        return None


def icon_images(cardinals):
    """_NET_WM_ICON: {size: ARGB pixels} of its square images."""
    images, at = {}, 0
    while at + 2 <= len(cardinals):
        width, height = cardinals[at], cardinals[at + 1]
        images[(width, height)] = [p & 0xFFFFFFFF for p in cardinals[at + 2:at + 2 + width * height]]
        at += 2 + width * height
    return images


def png_argb(path):
    rgba = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [(a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in struct.iter_unpack("4B", rgba)]


def png_size(path):
    header = Path(path).read_bytes()[:24]
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


# -- the throwaway root --------------------------------------------------------------------

class Root:
    """A root folder with its own dpkg database, started from this machine's."""

    def __init__(self, folder):
        self.path = folder
        self.admin = folder / "var" / "lib" / "dpkg"
        for sub in ("info", "updates", "triggers"):
            (self.admin / sub).mkdir(parents=True)
        shutil.copy("/var/lib/dpkg/status", self.admin / "status")
        (self.admin / "available").touch()
        # The installed packages own no files here (and dpkg need not warn about each).
        names = subprocess.run(["dpkg-query", "-W", "-f=${binary:Package}\\n"], capture_output=True, text=True,
                               check=True).stdout.split()
        for name in names:
            (self.admin / "info" / (name + ".list")).touch()
        # The triggers of the caches: their interest in the folders, and their handlers for
        # this root (the machine's own handlers would refresh the machine's caches).
        interests = []
        for name, (folder, command) in TRIGGERS.items():
            check(name in names, f"{name} is not installed: its trigger refreshes the caches")
            interests.append(f"{folder} {name}/noawait\n")
            script = self.admin / "info" / (name + ".postinst")
            script.write_text(f"#!/bin/sh\nset -e\n{command}\n")
            script.chmod(0o755)
        (self.admin / "triggers" / "File").write_text("".join(interests))
        # The theme's index, as the installed hicolor-icon-theme has it: its cache needs one.
        theme = self.path / "usr" / "share" / "icons" / "hicolor"
        theme.mkdir(parents=True)
        shutil.copy("/usr/share/icons/hicolor/index.theme", theme)

    def dpkg(self, *args):
        # Without a chroot, the maintainer scripts run here with DPKG_ROOT naming the root.
        command = ["dpkg", "--instdir=" + str(self.path), "--admindir=" + str(self.admin),
                   "--force-script-chrootless", *args]
        if os.geteuid() != 0:
            command.insert(1, "--force-not-root")
        return subprocess.run(command, capture_output=True, text=True)


def data_view(folder, view):
    """A data folder as a folder of links to its content, without SYSTEM_DATA_LEFT_OUT."""
    view.mkdir(parents=True)
    for base, dirs, names in os.walk(folder):
        rel = Path(base).relative_to(folder)
        keep = []
        for name in dirs + names:
            inside = (rel / name).as_posix()
            if inside in SYSTEM_DATA_LEFT_OUT:
                continue
            if any(left.startswith(inside + "/") for left in SYSTEM_DATA_LEFT_OUT):
                (view / inside).mkdir()
                keep.append(name)
            else:
                (view / inside).symlink_to(Path(base) / name)
        dirs[:] = keep


class Suite:
    def __init__(self, package, work, verbose=False):
        self.package = package
        self.work = work
        self.root = Root(work / "root")
        self.machine = Machine(work, verbose)
        self.machine.start_display()
        self.machine.start_bus()
        self.machine.prepare_folders()
        (work / "config-dirs").mkdir()
        machine = [Path(f) for f in (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")]
        self.system_data = [work / "system-data" / str(n) for n, _ in enumerate(machine)]
        for folder, view in zip(machine, self.system_data):
            data_view(folder, view) if folder.is_dir() else view.mkdir(parents=True)
        self.x = X(self.machine.display)
        self.binary = self.root.path / "usr" / "bin" / "quenlix"
        self.applications = self.root.path / "usr" / "share" / "applications"

    def env(self, **extra):
        """The private desktop environment, whose data folders are the root's. No desktop
        is named in it, so xdg-open takes its generic road."""
        for name in ("DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"):
            extra.setdefault(name, None)
        return self.machine.env(
            PATH=f"{self.root.path / 'usr' / 'bin'}:{os.environ['PATH']}",
            XDG_DATA_DIRS=":".join(map(str, [self.root.path / "usr" / "share", *self.system_data])),
            XDG_CONFIG_DIRS=str(self.work / "config-dirs"),
            **extra)

    def running_binaries(self):
        found = []
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    if os.readlink(entry / "exe") == str(self.binary):
                        found.append(int(entry.name))
                except OSError:
                    pass
        return found

    def instance_on_bus(self):
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", IDENTIFIER],
                             env=self.env(), capture_output=True, text=True, timeout=10)
        return "true" in out.stdout

    def stop_binaries(self):
        for pid in self.running_binaries():
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not self.running_binaries(), "the installed binary to end", timeout=10)
        # The bus may see the instance go a moment after the process has gone; a start in
        # that moment would take it for a running instance.
        wait_for(lambda: not self.instance_on_bus(), "the instance's name to leave the bus", timeout=10)

    # -- the cases -------------------------------------------------------------------------

    def test_1_the_package_installs_with_its_dependencies_met(self):
        out = self.root.dpkg("-i", str(self.package))
        check(out.returncode == 0, f"dpkg -i failed: {out.stdout}{out.stderr}")
        for name in TRIGGERS:
            check(f"Processing triggers for {name} " in out.stdout, f"{name}'s trigger did not run: {out.stdout}")
        status = self.root.dpkg("-s", "quenlix").stdout
        check("Status: install ok installed" in status, status)
        depends = re.search(r"^Depends: (.*)$", status, re.M)
        check(depends and "libwebkit2gtk-4.1-0" in depends.group(1), f"dependencies not computed: {status}")
        # ICU is loaded by name, out of dpkg-shlibdeps' sight: the package names it itself.
        check(re.search(r"(^|, )libicu[0-9]+(,|$)", depends.group(1)) is not None, f"no ICU dependency: {status}")
        # Clean down to lintian's info tags (hardening, unneeded sections, desktop entry).
        lintian = subprocess.run(["lintian", "-I", str(self.package)], capture_output=True, text=True)
        tags = [line for line in (lintian.stdout + lintian.stderr).splitlines()
                if line and "running with root privileges" not in line]
        equal(tags, [], "lintian -I")

    def test_2_the_binary_entry_icons_metainfo_and_man_page(self):
        sections = subprocess.run(["readelf", "-S", str(self.binary)], capture_output=True, text=True).stdout
        check(".symtab" not in sections, "/usr/bin/quenlix is not stripped")
        entry = self.applications / ENTRY
        validate = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        equal((validate.returncode, validate.stdout + validate.stderr), (0, ""), "desktop-file-validate")
        text = entry.read_text()
        check(re.search(r"^MimeType=.*x-scheme-handler/quenlix;", text, re.M), text)
        check(re.search(r"^Exec=quenlix %u$", text, re.M), text)
        check(re.search(rf"^Icon={re.escape(IDENTIFIER)}$", text, re.M), text)
        hicolor = self.root.path / "usr" / "share" / "icons" / "hicolor"
        for size in ICON_SIZES:
            equal(png_size(hicolor / f"{size}x{size}" / "apps" / f"{IDENTIFIER}.png"), (size, size), f"{size} px icon")
        check((hicolor / "scalable" / "apps" / f"{IDENTIFIER}.svg").exists(), "no scalable icon")
        check((hicolor / "icon-theme.cache").exists(), "the icon cache was not refreshed")
        metainfo = self.root.path / "usr" / "share" / "metainfo" / f"{IDENTIFIER}.metainfo.xml"
        validate = subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], capture_output=True,
                                  text=True)
        check(validate.returncode == 0, f"appstreamcli validate: {validate.stdout}{validate.stderr}")
        text = metainfo.read_text()
        check(f"<id>{IDENTIFIER}</id>" in text, "the metainfo's id is not the identifier")
        check(f'<launchable type="desktop-id">{ENTRY}</launchable>' in text, "the metainfo names another entry")
        # The release: app.json's version, on the day of the commit it was built from.
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", str(ROOT), "log", "-1", "--format=%ct"], capture_output=True, text=True).stdout
        day = time.strftime("%Y-%m-%d", time.gmtime(int(epoch)))
        check(f'<release version="{APP["version"]}" date="{day}"/>' in text, f"no release {APP['version']} of {day}")
        man = subprocess.run(["man", "--warnings", "-l", str(self.root.path / "usr/share/man/man1/quenlix.1.gz")],
                             capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        check(man.returncode == 0 and "quenlix://auth" in man.stdout and not man.stderr.strip(),
              f"man: {man.stderr}")
        footer = man.stdout.strip().splitlines()[-1].split()
        equal(footer[:3], ["Quenlix", APP["version"], day], "the man page's version and date")

    def test_3_the_entry_is_the_default_for_quenlix_links(self):
        cache = (self.applications / "mimeinfo.cache").read_text()
        check(f"x-scheme-handler/quenlix={ENTRY};" in cache, f"the desktop cache was not refreshed: {cache}")
        out = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/quenlix"], env=self.env(),
                             capture_output=True, text=True)
        equal(out.stdout.strip(), ENTRY, "xdg-mime's default for x-scheme-handler/quenlix")

    def opened(self, opener, link):
        """Opens the link with the opener; the installed binary's pid, argv and window.
        xdg-open in its generic mode runs the handler in the foreground until it ends, so the
        opener is not waited for here (stop_binaries ends it)."""
        # Output to a file: the started binary inherits it and would keep a pipe open.
        log = self.work / "opened.log"
        with open(log, "wb") as output:
            opening = PROCESSES.start([*opener, link], env=self.env(), stdout=output, stderr=output)
        what = f"{' '.join(opener)} {link}"
        wait_for(lambda: self.running_binaries() or opening.poll() not in (None, 0), "the installed binary to start",
                 timeout=20)
        check(self.running_binaries(), f"{what}: {log.read_text(errors='replace')}")
        (pid,) = self.running_binaries()
        argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]

        def window():
            check(os.path.exists(f"/proc/{pid}"), f"the installed binary ended ({what}): {log.read_text(errors='replace')}")
            return self.x.window_of(pid)
        mapped = wait_for(window, "the installed binary's window", timeout=30)
        check(self.instance_on_bus(), f"the installed binary does not hold {IDENTIFIER} on the session bus")
        return pid, [arg.decode() for arg in argv], mapped

    def test_4_a_link_opened_as_browsers_do_starts_the_installed_binary_with_exactly_it(self):
        openers = [
            ("gio open", ["gio", "open"]),
            ("xdg-open (generic)", ["xdg-open"]),
        ]
        for name, opener in openers:
            for link in LINKS:
                try:
                    pid, argv, window = self.opened(opener, link)
                    equal(argv[1:], [link], f"the arguments {name} gave the installed binary")
                    check(Path(argv[0]).name == "quenlix", f"{name} started {argv[0]}")
                finally:
                    self.stop_binaries()

    def test_5_the_installed_binary_maps_its_window_with_the_products_icon(self):
        # The icon comes from the installed hicolor theme (the window asks it for the
        # identifier's icon); every image of the window's icon is one of the installed ones.
        try:
            pid, _, window = self.opened(["gio", "open"], LINKS[0])
            icon = wait_for(lambda: self.x.cardinals(window, "_NET_WM_ICON"), "_NET_WM_ICON", timeout=10)
            images = icon_images(icon)
            hicolor = self.root.path / "usr" / "share" / "icons" / "hicolor"
            installed = {size: hicolor / f"{size}x{size}" / "apps" / f"{IDENTIFIER}.png" for size in ICON_SIZES}
            matching = [width for (width, height), pixels in images.items()
                        if width == height and width in installed and pixels == png_argb(installed[width])]
            check(matching, f"no image of the window's icon ({sorted(images)}) is an installed icon")
        finally:
            self.stop_binaries()

    def test_6_the_package_purges_cleanly(self):
        files = [line for line in self.root.dpkg("-L", "quenlix").stdout.splitlines()
                 if os.path.isfile(self.root.path / line.lstrip("/"))]
        check(files, "dpkg lists no files of the package")
        out = self.root.dpkg("--purge", "quenlix")
        check(out.returncode == 0, f"dpkg --purge failed: {out.stdout}{out.stderr}")
        left = [f for f in files if os.path.lexists(self.root.path / f.lstrip("/"))]
        equal(left, [], "files left after the purge")
        cache = (self.applications / "mimeinfo.cache").read_text() if (self.applications / "mimeinfo.cache").exists() else ""
        check("quenlix" not in cache, f"the desktop cache still names the entry: {cache}")
        out = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/quenlix"], env=self.env(),
                             capture_output=True, text=True)
        equal(out.stdout.strip(), "", "xdg-mime's default after the purge")

    def close(self):
        self.x.close()
        self.machine.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package", type=Path)
    parser.add_argument("-k", "--filter", default="")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="quenlix-deb-"))
    suite = Suite(args.package.resolve(), work, args.verbose)
    try:
        return run_steps(suite, args.filter)
    finally:
        suite.stop_binaries()
        suite.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
