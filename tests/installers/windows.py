#!/usr/bin/env python3
"""The Windows installer, installed: run under Wine in a fresh private prefix, it installs
silently (files, every registry value with its exact data, the Start-menu shortcut), the
scheme's registered command starts the installed quenlix.exe with exactly the link, a
running shell is asked to close (and the Installing page says it waits for that),
installing again keeps the user's data, an older version over a newer one asks first, a
silent uninstall leaves nothing of the installation behind but that data, and one with
"also remove my data" ticked removes that too. The runtime page's condition (no WebView2
runtime) is read from the installer's first page, which never offers Back, and the finish
page offers "Run Quenlix" only with the runtime.

Wine does not merge HKCU\\Software\\Classes into HKCR, so the registration is read where
the installer wrote it.

    windows.py INSTALLER PROBES WORK    (the probes of the windows build's tests)

Needs DISPLAY (an X server for the installer's pages); makes its own prefix and wineserver
under WORK. Prints one line per test and "N passed, N failed" last."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "platform", "win32"))
sys.path.insert(0, os.path.join(ROOT, "scripts", "lib"))
from run_wine_tests import WINE, read_log, unhex, wait_until, wine_path  # noqa: E402
from steps import run_steps  # noqa: E402

WINESERVER = "/usr/lib/wine/wineserver"
CLASSES = r"HKCU\Software\Classes\quenlix"
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlix"
RUNTIME_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_KEYS = {"per user": "HKCU\\Software\\" + RUNTIME_CLIENT,
                "per machine": "HKLM\\SOFTWARE\\WOW6432Node\\" + RUNTIME_CLIENT}


def app_version():
    return json.load(open(os.path.join(ROOT, "config", "app.json"), encoding="utf-8"))["version"]


def identifier():
    return json.load(open(os.path.join(ROOT, "config", "app.json"), encoding="utf-8"))["identifier"]


class Prefix:
    """A fresh Wine prefix with its own persistent wineserver."""

    def __init__(self, folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.env = dict(os.environ, WINEPREFIX=folder, WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        # No menu entries or file associations on the Linux desktop from here.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d")
        self.server = subprocess.Popen([WINESERVER, "-f", "-p"], env=self.env)
        self.run("cmd", "/c", "exit")
        self.local = self.unix(self.expand("%LOCALAPPDATA%"))
        self.roaming = self.unix(self.expand("%APPDATA%"))

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=self.env)
        self.server.wait(30)

    def start(self, *args, env=None, **kwargs):
        return subprocess.Popen([WINE, *args], env=dict(self.env, **(env or {})), **kwargs)

    def run(self, *args, timeout=120, env=None):
        # Output through files, not pipes: Wine's own service processes inherit the handles
        # and would keep a pipe open long after the program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([WINE, *args], env=dict(self.env, **(env or {})), stdout=out, stderr=err,
                                  timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(args, code, out.read(), err.read())

    def expand(self, variable):
        return self.run("cmd", "/c", "echo " + variable).stdout.decode().strip()

    def unix(self, path):
        return os.path.realpath(self.run("winepath", "-u", path).stdout.decode().strip())

    def reg_values(self, key):
        """{name: (type, data)} of one key, or None when the key does not exist."""
        out = self.run("reg", "query", key)
        if out.returncode != 0:
            return None
        values = {}
        for line in out.stdout.decode("utf-8", "replace").splitlines():
            match = re.match(r"^    (.*?)    (REG_[A-Z_]+)    ?(.*)$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3))
        return values

    def reg_export(self):
        target = "C:\\quenlix-hkcu.reg"
        self.run("reg", "export", "HKCU", target, "/y")
        path = self.unix(target)
        text = open(path, "rb").read().decode("utf-16", "replace")
        os.remove(path)
        return text


def app_name():
    return json.load(open(os.path.join(ROOT, "config", "app.json"), encoding="utf-8"))["productName"]


class Page:
    """What dialog_probe read of a wizard page: its texts and {text: (enabled, shown, checked)}
    of its buttons and check boxes."""

    def __init__(self, lines):
        self.texts = []
        self.buttons = {}
        for line in lines:
            if line.startswith("button="):
                enabled, shown, checked, text = line[7:].split(" ", 3)
                self.buttons[text] = (enabled == "enabled", shown == "shown", checked == "checked")
            elif line.startswith("text="):
                self.texts.append(line[5:])
            elif self.texts:  # a text of several lines
                self.texts[-1] += "\n" + line

    def usable(self, text):
        return self.buttons.get(text, (False, False, False))[:2] == (True, True)

    def __eq__(self, other):
        return (self.texts, self.buttons) == (other.texts, other.buttons)

    def __repr__(self):
        return repr((self.texts, self.buttons))


def files_under(folder, skip=()):
    found = set()
    for base, dirs, names in os.walk(folder):
        rel = os.path.relpath(base, folder)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel, d)) not in skip]
        found.update(os.path.normpath(os.path.join(rel, n)) for n in names)
        found.update(os.path.normpath(os.path.join(rel, d)) + "/" for d in dirs)
    return found


class Suite:
    def __init__(self, installer, probes, work):
        self.installer = installer
        self.probes = probes
        self.work = work
        self.prefix = Prefix(os.path.join(work, "wineprefix"))
        self.install_dir = os.path.join(self.prefix.local, "Programs", "Quenlix")
        self.windows_dir = self.prefix.expand("%LOCALAPPDATA%") + "\\Programs\\Quenlix"
        self.data_dir = os.path.join(self.prefix.local, identifier())
        self.shortcut = os.path.join(self.prefix.roaming, "Microsoft", "Windows", "Start Menu", "Programs",
                                     "Quenlix.lnk")
        self.drive_c = os.path.realpath(os.path.join(work, "wineprefix", "drive_c"))
        self.before = self.snapshot()

    def probe(self, name):
        return os.path.join(self.probes, name + ".exe")

    def snapshot(self):
        temp = os.path.relpath(self.prefix.unix(self.prefix.expand("%TEMP%")), self.drive_c)
        return files_under(self.drive_c, skip={temp})

    def install(self, env=None):
        return self.prefix.run(self.installer, "/S", env=env).returncode

    def read_page(self, seconds=60):
        """The installer's page shown now, once it has stopped filling in (two readings agree)."""
        def read(seconds):
            out = self.prefix.run(self.probe("dialog_probe"), "Quenlix *", str(seconds), "keep")
            assert out.returncode == 0, "no installer window"
            return Page(out.stdout.decode("utf-8").splitlines())

        page = read(seconds)
        while True:
            time.sleep(0.5)
            again = read(5)
            if again == page:
                return page
            page = again

    def wait_page(self, text, seconds=60):
        """Reads pages until one shows the text."""
        end = time.monotonic() + seconds
        while True:
            page = self.read_page(seconds)
            if any(text in shown for shown in page.texts):
                return page
            assert time.monotonic() < end, (text, page)
            time.sleep(0.5)

    def next_page(self):
        assert self.prefix.run(self.probe("dialog_probe"), "Quenlix *", "10").returncode == 0

    def first_page(self, env=None):
        """The installer's first page (the installer is then stopped)."""
        setup = self.prefix.start(self.installer, env=env)
        try:
            return self.read_page()
        finally:
            setup.kill()
            setup.wait()

    def remove_runtime(self):
        for key in RUNTIME_KEYS.values():
            self.prefix.run("reg", "delete", key, "/f")

    def add_runtime(self):
        self.prefix.run("reg", "add", RUNTIME_KEYS["per user"], "/v", "pv", "/d", "131.0.2903.70", "/f")

    # -- before anything is installed ----------------------------------------------------

    def test_1_runtime_page_shows_exactly_when_no_runtime_is_installed(self):
        # (where the runtime's "pv" is set, its value, the page expected first)
        cases = [
            (None, None, "WebView2 runtime"),
            ("per user", "0.0.0.0", "WebView2 runtime"),
            ("per user", "", "WebView2 runtime"),
            ("per user", "131.0.2903.70", "Welcome to Quenlix Setup"),
            ("per machine", "131.0.2903.70", "Welcome to Quenlix Setup"),
        ]
        for where, version, expected in cases:
            self.remove_runtime()
            if where:
                self.prefix.run("reg", "add", RUNTIME_KEYS[where], "/v", "pv", "/d", version, "/f")
            page = self.first_page()
            assert expected in page.texts, (where, version, page)
            if expected == "WebView2 runtime":
                assert "https://go.microsoft.com/fwlink/p/?LinkId=2124703" in page.texts, page
            # Whichever page comes first, it has no Back (Back from there quit the installer).
            assert page.usable("&Next >") or page.usable("&Install"), page
            assert not page.usable("< &Back"), page
        self.remove_runtime()
        # Turkish when the system speaks Turkish.
        page = self.first_page(env={"LC_ALL": "tr_TR.UTF-8"})
        assert "WebView2 çalışma zamanı" in page.texts, page

    # -- installed ------------------------------------------------------------------------

    def test_2_silent_install_writes_the_files_the_shortcut_and_the_registry(self):
        assert self.install() == 0
        assert sorted(os.listdir(self.install_dir)) == ["WebView2Loader.dll", "quenlix.exe", "uninstall.exe"]
        assert os.path.isfile(self.shortcut), self.shortcut
        exe = self.windows_dir + "\\quenlix.exe"
        uninstaller = self.windows_dir + "\\uninstall.exe"
        expected = {
            CLASSES: {"(Default)": ("REG_SZ", "URL:Quenlix"), "URL Protocol": ("REG_SZ", "")},
            CLASSES + "\\DefaultIcon": {"(Default)": ("REG_SZ", exe + ",0")},
            CLASSES + "\\shell\\open\\command": {"(Default)": ("REG_SZ", '"%s" "%%1"' % exe)},
        }
        for key, values in expected.items():
            assert self.prefix.reg_values(key) == values, (key, self.prefix.reg_values(key))
        entry = self.prefix.reg_values(UNINSTALL)
        size = entry.pop("EstimatedSize")
        assert entry == {
            "DisplayName": ("REG_SZ", "Quenlix"),
            "DisplayVersion": ("REG_SZ", app_version()),
            "Publisher": ("REG_SZ", app_name()),
            "DisplayIcon": ("REG_SZ", exe + ",0"),
            "InstallLocation": ("REG_SZ", self.windows_dir),
            "UninstallString": ("REG_SZ", '"%s"' % uninstaller),
            "QuietUninstallString": ("REG_SZ", '"%s" /S' % uninstaller),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }, entry
        kib = sum(os.path.getsize(os.path.join(self.install_dir, n)) for n in os.listdir(self.install_dir)) // 1024
        assert size[0] == "REG_DWORD" and abs(int(size[1], 16) - kib) <= 3, (size, kib)

    def test_3_the_finish_page_offers_run_only_with_the_runtime(self):
        # (runtime installed, "Run Quenlix" offered and ticked)
        for runtime in (True, False):
            self.add_runtime() if runtime else self.remove_runtime()
            setup = self.prefix.start(self.installer)
            try:
                if not runtime:
                    self.wait_page("WebView2 runtime")
                    self.next_page()
                self.wait_page("Welcome to Quenlix Setup")
                self.next_page()
                page = self.wait_page("Completing Quenlix Setup", 120)
                assert page.buttons.get("&Run Quenlix", (False,) * 3)[1:] == (runtime, runtime), (runtime, page)
                if not runtime:
                    assert any("WebView2 runtime is installed" in text for text in page.texts), page
            finally:
                setup.kill()
                setup.wait()
        self.remove_runtime()

    def test_4_a_link_opened_through_the_registered_command_reaches_the_installed_exe_alone(self):
        # The installed quenlix.exe, started for a link while an instance runs, hands its argv
        # to that instance: here the single-instance probe under the shell's identifier.
        log = os.path.join(self.work, "handover.log")
        if os.path.exists(log):
            os.remove(log)
        primary = self.prefix.start(self.probe("single_instance_probe"), identifier(), wine_path(log))
        code = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG"
        links = [
            "quenlix://auth?code=" + code,
            "quenlix://auth?code=" + code + "&note=two  blanks here",
            "quenlix://auth?state=%22quoted%22%20and%20escaped&code=" + code,
            "quenlix://auth?code=" + code + "&name=ğüşıöç✓日本",
        ]
        # A raw quote ends the quoted "%1": the rest becomes more arguments, which the shell's
        # acceptance rule (exactly one argument) turns away; it never becomes one argument.
        split = 'quenlix://auth?code=%s" --remote-debugging-port=9222 "x' % code
        try:
            wait_until(lambda: read_log(log)[0] == 1, 30, "the primary")
            for number, link in enumerate(links + [split], start=1):
                out = self.prefix.run(self.probe("open_command_probe"), "quenlix", link.encode().hex())
                assert out.returncode == 0, (link, out)
                command = unhex(out.stdout.decode().split("command=")[1].strip())
                assert command == '"%s\\quenlix.exe" "%s"' % (self.windows_dir, link), command
                wait_until(lambda: len(read_log(log)[1]) == number, 10, "the hand-over of " + link)
                argv, _ = read_log(log)[1][-1]
                assert argv[0].lower() == (self.windows_dir + "\\quenlix.exe").lower(), argv
                if link == split:
                    assert len(argv) > 2, argv
                else:
                    assert argv[1:] == [link], argv
        finally:
            self.prefix.run(self.probe("single_instance_probe"), identifier(), wine_path(log), "--stop")
            primary.wait(30)

    def running_shell(self, exe, answer):
        """The stand-in for a running shell, once it says it is in place. A start that ends
        before that (its image not yet openable just after the last one was stopped, or Wine
        not starting it) is tried again, twice at most; what each said is in the failure."""
        ended = []
        for _ in range(3):
            with tempfile.TemporaryFile() as err:
                shell = self.prefix.start(self.probe("running_shell_probe"), exe, answer, stdout=subprocess.PIPE,
                                          stderr=err)
                if shell.stdout.readline().strip() == b"ready":
                    return shell
                shell.kill()
                code = shell.wait()
                err.seek(0)
                ended.append((code, err.read()[-300:]))
            time.sleep(1)
        raise AssertionError(f"the running-shell probe never got ready: {ended}")

    def test_5_a_running_shell_is_asked_to_close_and_one_that_stays_stops_the_install(self):
        exe = self.windows_dir + "\\quenlix.exe"
        for answer, expected_code in (("close", 0), ("stay", 2)):
            shell = self.running_shell(exe, answer)
            try:
                assert self.install() == expected_code, answer
                time.sleep(0.5)
                assert (shell.poll() is None) == (answer == "stay"), answer
            finally:
                shell.kill()
                shell.wait()
        # While it waits for the shell to close, the Installing page says so.
        shell = self.running_shell(exe, "stay")
        setup = None
        try:
            self.add_runtime()
            setup = self.prefix.start(self.installer)
            self.wait_page("Welcome to Quenlix Setup")
            self.next_page()
            self.wait_page("Waiting for the running Quenlix to close...", 8)
        finally:
            if setup:
                setup.kill()
                setup.wait()
            shell.kill()
            shell.wait()
            self.remove_runtime()

    def test_6_installing_again_replaces_the_files_and_keeps_the_user_data(self):
        marker = os.path.join(self.data_dir, "EBWebView", "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        open(marker, "w").write("signed in")
        exe = os.path.join(self.install_dir, "quenlix.exe")
        original = open(exe, "rb").read()
        open(exe, "wb").write(b"an older version")
        assert self.install() == 0
        assert open(exe, "rb").read() == original
        assert open(marker).read() == "signed in"

    def test_7_an_older_version_over_a_newer_one_asks_first(self):
        exe = os.path.join(self.install_dir, "quenlix.exe")
        installed = open(exe, "rb").read()
        # (the version the installation says it is, the silent install's exit code)
        cases = [("99.0.0", 2), ("0.10.0", 2), ("0.1.9", 0), (app_version(), 0)]
        try:
            for version, expected_code in cases:
                self.prefix.run("reg", "add", UNINSTALL, "/v", "DisplayVersion", "/d", version, "/f")
                assert self.install() == expected_code, version
                left = self.prefix.reg_values(UNINSTALL)["DisplayVersion"][1]
                assert left == (version if expected_code else app_version()), (version, left)
                assert open(exe, "rb").read() == installed, version
            # Asked, and No leaves the newer one.
            self.prefix.run("reg", "add", UNINSTALL, "/v", "DisplayVersion", "/d", "99.0.0", "/f")
            setup = self.prefix.start(self.installer)
            try:
                page = self.read_page()
                assert any("99.0.0" in text and app_version() in text for text in page.texts), page
                assert self.prefix.run(self.probe("dialog_probe"), "Quenlix *", "10", "click=&No").returncode == 0
                assert setup.wait(30) == 1
            finally:
                setup.kill()
                setup.wait()
            assert self.prefix.reg_values(UNINSTALL)["DisplayVersion"][1] == "99.0.0"
        finally:
            self.prefix.run("reg", "add", UNINSTALL, "/v", "DisplayVersion", "/d", app_version(), "/f")

    def test_8_silent_uninstall_leaves_nothing_but_the_user_data(self):
        quiet = self.prefix.reg_values(UNINSTALL)["QuietUninstallString"][1]
        match = re.fullmatch(r'"(.*)" /S', quiet)
        assert match, quiet
        assert self.prefix.run(match.group(1), "/S").returncode == 0
        # The uninstaller runs on from a copy in the temporary folder.
        wait_until(lambda: not os.path.exists(self.install_dir), 30, "the installation folder to go")
        time.sleep(1)
        for key in (CLASSES, UNINSTALL):
            assert self.prefix.reg_values(key) is None, key
        assert "quenlix" not in self.prefix.reg_export().lower()
        data = os.path.relpath(self.data_dir, self.drive_c)
        # %LOCALAPPDATA%\Programs is the user's program folder, shared by every per-user
        # application: made when missing, never removed.
        programs = os.path.relpath(os.path.dirname(self.install_dir), self.drive_c) + "/"
        left = self.snapshot() - self.before
        assert left == {programs, data + "/", data + "/EBWebView/", data + "/EBWebView/marker"}, sorted(left)
        assert not self.before - self.snapshot(), sorted(self.before - self.snapshot())

    def test_9_uninstalling_with_also_remove_my_data_ticked_removes_the_data_too(self):
        assert self.install() == 0
        assert os.path.exists(os.path.join(self.data_dir, "EBWebView", "marker"))
        uninstaller = self.prefix.start(os.path.join(self.install_dir, "uninstall.exe"))
        try:
            # Tick the box, then Uninstall; the last page's Close ends it.
            out = self.prefix.run(self.probe("dialog_probe"), "Quenlix *", "60",
                                  "click=Also remove my data (sign-in and settings)")
            assert out.returncode == 0, out
            wait_until(lambda: not os.path.exists(self.install_dir), 30, "the installation folder to go")
            assert self.prefix.run(self.probe("dialog_probe"), "Quenlix *", "30").returncode == 0
        finally:
            uninstaller.wait(30)
        assert not os.path.exists(self.data_dir), "the user data folder is still there"
        assert self.prefix.reg_values(CLASSES) is None and self.prefix.reg_values(UNINSTALL) is None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("installer")
    parser.add_argument("probes", help="the folder of the windows build's platform test probes")
    parser.add_argument("work", help="a folder for the prefix and logs (emptied first)")
    parser.add_argument("-k", "--filter", default="")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    suite = Suite(os.path.abspath(args.installer), os.path.abspath(args.probes), os.path.abspath(args.work))
    try:
        return run_steps(suite, args.filter)
    finally:
        suite.prefix.close()


if __name__ == "__main__":
    sys.exit(main())
