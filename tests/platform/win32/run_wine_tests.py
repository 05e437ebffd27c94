#!/usr/bin/env python3
"""Windows platform tests that need several processes or the X server: second starts
handing over to a first, keys pressed by X keycode while a Wine window has the focus, the
executable's resources, and quenlix.exe failing to start without a WebView2 runtime.

Wine, the prefix, its persistent wineserver and Xvfb are set up by scripts/test-windows;
this script only uses them (WINEPREFIX, DISPLAY in the environment). Prints one line per
test and a final "N passed, N failed"."""
import argparse
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "lib"))
from steps import run_steps  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
WINE = os.environ.get("QUENLIX_WINE", "/usr/lib/wine/wine64")
FATAL_PREFIX = "Quenlix başlatılamadı: "
ENGLISH_DIALOG = "The Microsoft Edge WebView2 runtime is missing. Install it from Microsoft and start the program again."
TURKISH_DIALOG = "Microsoft Edge WebView2 çalışma zamanı eksik. Microsoft'tan kurup programı yeniden başlatın."


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(exe, *args, **kwargs):
    return subprocess.Popen([WINE, exe, *args], **kwargs)


class Lines:
    """Reads a process's output lines in the background."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.queue.put(line.rstrip("\n"))

    def wait_for(self, predicate, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.queue.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            if predicate(line):
                return line
        raise AssertionError("no matching output line within %s s" % timeout)


def unhex(text):
    return "" if text == "-" else bytes.fromhex(text).decode("utf-8")


def read_log(path):
    primaries, starts = 0, []
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            words = line.split()
            if words == ["primary"]:
                primaries += 1
            elif words and words[0] == "start":
                bar = words.index("|")
                starts.append(([unhex(w) for w in words[1:bar]], unhex(words[bar + 1])))
    return primaries, starts


def wait_until(predicate, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Suite:
    def __init__(self, build):
        self.build = build
        self.probes = os.path.join(build, "tests", "platform", "win32")
        self.work = tempfile.mkdtemp(prefix="wine-tests-", dir=build)
        self.xkeys = os.path.join(build, "xkeys")

    def probe(self, name):
        return os.path.join(self.probes, name + ".exe")

    def stop_primary(self, identifier, log, primary):
        wine(self.probe("single_instance_probe"), identifier, wine_path(log), "--stop").wait(30)
        primary.wait(30)

    # -- single instance ---------------------------------------------------------------

    def test_second_start_hands_over_argv_and_cwd(self):
        identifier = "com.quenlix.test.handover"
        log = os.path.join(self.work, "handover.log")
        primary = wine(self.probe("single_instance_probe"), identifier, wine_path(log))
        try:
            wait_until(lambda: read_log(log)[0] == 1, 30, "the primary")
            folder = os.path.join(self.work, "çalışma dizini ğ")
            os.makedirs(folder, exist_ok=True)
            args = ["with blanks  inside", "ünïcödé ✓ 日本", 'quote"d', "quenlix://auth?code=x&y=1", "--",
                    "--display=:0", "--gapplication-service"]
            second = wine(self.probe("single_instance_probe"), identifier, wine_path(log), *args, cwd=folder)
            assert second.wait(30) == 0, "second start exit code %s" % second.returncode
            wait_until(lambda: len(read_log(log)[1]) == 1, 10, "the second start")
            argv, cwd = read_log(log)[1][0]
            assert argv[0].lower().endswith("single_instance_probe.exe"), argv[0]
            assert argv[1:] == [identifier, wine_path(log), *args], argv
            assert cwd.rstrip("\\") == wine_path(folder), cwd
        finally:
            self.stop_primary(identifier, log, primary)
        assert primary.returncode == 0

    def test_a_start_written_to_a_stopped_primary_is_handed_over_and_taken_when_it_runs(self):
        identifier = "com.quenlix.test.stopped"
        log = os.path.join(self.work, "stopped.log")
        primary = wine(self.probe("single_instance_probe"), identifier, wine_path(log))
        try:
            wait_until(lambda: read_log(log)[0] == 1, 30, "the primary")
            os.kill(primary.pid, signal.SIGSTOP)
            try:
                t0 = time.monotonic()
                second = wine(self.probe("single_instance_probe"), identifier, wine_path(log), "while stopped",
                              stderr=subprocess.PIPE, text=True)
                _, err = second.communicate(timeout=30)
                waited = time.monotonic() - t0
            finally:
                os.kill(primary.pid, signal.SIGCONT)
            assert (second.returncode, err) == (0, ""), "exit code %s: %s" % (second.returncode, err)
            assert waited < 15, "waited %.1f s" % waited
            # The start lay whole in the pipe: the primary takes it once it runs again.
            wait_until(lambda: any(argv[3:] == ["while stopped"] for argv, _ in read_log(log)[1]), 10,
                       "the start written while the primary was stopped")
            # Back from the stop, the primary serves the next start as before.
            again = wine(self.probe("single_instance_probe"), identifier, wine_path(log), "after",
                         stderr=subprocess.PIPE, text=True)
            assert again.wait(30) == 0, again.stderr.read()
            wait_until(lambda: any(argv[3:] == ["after"] for argv, _ in read_log(log)[1]), 10, "the start after")
        finally:
            os.kill(primary.pid, signal.SIGCONT)
            self.stop_primary(identifier, log, primary)

    def test_each_session_of_the_same_user_has_its_own_instance(self):
        # The same user signed in twice (fast user switching, a remote session beside the
        # console): each session's first start is its primary, second starts go to their own.
        identifier = "com.quenlix.test.sessions"
        logs = {session: os.path.join(self.work, "session%s.log" % session) for session in ("1", "2")}

        def start(session, *args, **kwargs):
            env = dict(os.environ, QUENLIX_TEST_SESSION=session)
            return wine(self.probe("single_instance_probe"), identifier, wine_path(logs[session]), *args,
                        env=env, stderr=subprocess.PIPE, text=True, **kwargs)

        primaries = {}
        try:
            for session in ("1", "2"):
                primaries[session] = start(session)
                wait_until(lambda: read_log(logs[session])[0] == 1 or primaries[session].poll() is not None,
                           30, "session %s's primary" % session)
                assert primaries[session].poll() is None, primaries[session].communicate()
            for session in ("2", "1"):
                second = start(session, "in session " + session)
                _, err = second.communicate(timeout=30)
                assert second.returncode == 0, (session, second.returncode, err)
            for session in ("1", "2"):
                wait_until(lambda: len(read_log(logs[session])[1]) == 1, 10, "session %s's start" % session)
                assert read_log(logs[session])[1][0][0][3:] == ["in session " + session], read_log(logs[session])
                assert read_log(logs[session])[0] == 1
        finally:
            for session, primary in primaries.items():
                start(session, "--stop").wait(30)
                primary.wait(30)

    def test_simultaneous_starts_elect_one_primary(self):
        identifier = "com.quenlix.test.crowd"
        log = os.path.join(self.work, "crowd.log")
        starts = [wine(self.probe("single_instance_probe"), identifier, wine_path(log), "start%d" % i,
                       stderr=subprocess.PIPE, text=True) for i in range(20)]
        # Every start but the primary hands over and ends; the primary keeps running.
        wait_until(lambda: sum(p.poll() is not None for p in starts) >= 19, 60, "19 starts to end")
        time.sleep(0.5)
        running = [p for p in starts if p.poll() is None]
        ended = [p for p in starts if p.poll() is not None]
        try:
            assert len(running) == 1, "%d starts still running" % len(running)
            failures = [(p.returncode, p.stderr.read()) for p in ended if p.returncode != 0]
            assert not failures, failures
            wait_until(lambda: len(read_log(log)[1]) == 19, 10, "19 second starts")
            primaries, handed = read_log(log)
            assert primaries == 1, primaries
            assert sorted(argv[3] for argv, _ in handed) == sorted(
                "start%d" % i for i in range(20) if starts[i] not in running)
        finally:
            self.stop_primary(identifier, log, running[0] if running else starts[0])

    # -- key state ---------------------------------------------------------------------

    def test_key_state_reads_keys_and_buttons_pressed_on_the_x_server(self):
        probe = wine(self.probe("key_state_probe"), "60", stdout=subprocess.PIPE, text=True)
        lines = Lines(probe.stdout)
        try:
            lines.wait_for(lambda line: line == "ready", 30)
            wait_until(lambda: subprocess.run([self.xkeys, "focus", "quenlix key probe"]).returncode == 0,
                       20, "the probe's window")
            time.sleep(0.5)

            def press(kind, number, down):
                subprocess.run([self.xkeys, kind, str(number), "down" if down else "up"], check=True)

            def held(line):
                keys, buttons = line.split("|")
                return set(keys.split()[1:]), buttons.split()[1:]

            # X keycodes (evdev + 8) and the virtual-key codes they must give.
            cases = [
                ("key", 38, lambda keys, _: "41" in keys),                        # A
                ("key", 50, lambda keys, _: {"A0", "10"} <= keys),                # left Shift
                ("key", 105, lambda keys, _: {"A3", "11"} <= keys),               # right Control
                ("key", 13, lambda keys, _: "34" in keys),                        # digit 4
                ("button", 2, lambda _, buttons: buttons == ["1", "0", "0"]),     # middle
                ("button", 8, lambda _, buttons: buttons == ["0", "1", "0"]),     # back
                ("button", 9, lambda _, buttons: buttons == ["0", "0", "1"]),     # forward
            ]
            for kind, number, expect in cases:
                press(kind, number, True)
                lines.wait_for(lambda line: expect(*held(line)), 5)
                press(kind, number, False)
                lines.wait_for(lambda line: held(line) == (set(), ["0", "0", "0"]), 5)
        finally:
            probe.kill()
            probe.wait()

    # -- quenlix.exe -------------------------------------------------------------------

    def quenlix(self):
        exe = os.path.join(self.build, "src", "quenlix.exe")
        assert os.path.exists(exe), "quenlix.exe was not built"
        return exe

    def test_resources_of_the_executable(self):
        out = subprocess.run([WINE, self.probe("resource_probe"), wine_path(self.quenlix())],
                             capture_output=True, text=True, timeout=60)
        assert out.returncode == 0, out
        lines = out.stdout.splitlines()
        for expected in ["Translation=0000 04b0", "CompanyName=quenlix", "FileDescription=Quenlix",
                         "FileVersion=0.2.0", "ProductName=Quenlix", "ProductVersion=0.2.0"]:
            assert expected in lines, (expected, lines)
        icons = sorted(line for line in lines if line.startswith("icon "))
        assert icons == sorted("icon %d 32" % s for s in (16, 24, 32, 48, 64, 256)), icons
        manifest = out.stdout[out.stdout.index("manifest="):]
        assert 'name="Microsoft.Windows.Common-Controls"' in manifest and 'version="6.0.0.0"' in manifest
        assert "dpiAware" not in manifest and "requestedExecutionLevel" not in manifest

    def turkish_locale(self):
        """The environment of a Turkish user interface: Wine takes it from the Unix locale,
        made here with localedef (Debian's `locales`) in the suite's own folder."""
        folder = os.path.join(self.work, "locale")
        if not os.path.isdir(os.path.join(folder, "tr_TR.UTF-8")):
            os.makedirs(folder, exist_ok=True)
            made = subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(folder, "tr_TR.UTF-8")],
                                  capture_output=True, text=True)
            assert os.path.isdir(os.path.join(folder, "tr_TR.UTF-8")), "no Turkish locale: %s" % made.stderr
        return {"LOCPATH": folder, "LC_ALL": "tr_TR.UTF-8"}

    def failed_start(self, folder, mode="", dialog=ENGLISH_DIALOG, env=None):
        """Starts the quenlix.exe in `folder` (with the stand-in loader's `mode`): checks the
        missing-runtime dialog's text, or that none came, and gives the one fatal line."""
        err = os.path.join(folder, "quenlix.stderr")
        env = dict(os.environ, QUENLIX_FAKE_WEBVIEW2=mode, **(env or {}))
        with open(err, "wb") as stderr:
            shell = wine(os.path.join(folder, "quenlix.exe"), stderr=stderr, stdout=subprocess.DEVNULL, env=env)
        try:
            if dialog:
                shown = subprocess.run([WINE, self.probe("dialog_probe"), "Quenlix", "60"],
                                       capture_output=True, text=True, timeout=90)
                assert shown.returncode == 0, "no dialog titled Quenlix"
                # The probe lists the dialog's buttons too ("button=..."): its one text is the message.
                texts = [line for line in shown.stdout.splitlines() if line.startswith("text=")]
                assert texts == ["text=" + dialog], shown.stdout
            # Without a dialog nothing holds the start: it ends by itself.
            code = shell.wait(30)
        finally:
            if shell.poll() is None:
                shell.kill()
        assert code != 0, "the failed start ended normally"
        text = open(err, "rb").read().decode("utf-8")
        assert text.startswith(FATAL_PREFIX) and text.endswith("\n"), repr(text)
        assert text.count("\n") == 1 and "\r" not in text, repr(text)
        return text

    def test_a_start_without_a_usable_runtime_shows_the_dialog_then_the_fatal_line(self):
        loader = os.path.join(self.probes, "WebView2Loader.dll")  # the stand-in
        sdk_loader = os.path.join(self.build, "src", "WebView2Loader.dll")
        turkish = self.turkish_locale()
        cases = [
            # name, loader beside the exe (None: none; bytes: a file that is no DLL), its mode,
            # the dialog's text (None: no dialog), the user interface's locale, what the fatal
            # line says after the prefix, how it ends
            ("no runtime installed", sdk_loader, "", ENGLISH_DIALOG, None,
             "the Microsoft Edge WebView2 runtime is not installed", ""),
            ("no runtime installed, a Turkish user interface", sdk_loader, "", TURKISH_DIALOG, turkish,
             "the Microsoft Edge WebView2 runtime is not installed", ""),
            ("no WebView2Loader.dll", None, "", ENGLISH_DIALOG, None, "cannot load WebView2Loader.dll: ",
             "(os error 126)"),
            ("a WebView2Loader.dll that is no DLL", b"MZ not a library", "", ENGLISH_DIALOG, None,
             "cannot load WebView2Loader.dll: ", ")"),
            ("no runtime the loader can use", loader, "no-runtime", ENGLISH_DIALOG, None,
             "creating the web view environment: ", "(0x80070002)"),
            ("no runtime the loader can use, a Turkish user interface", loader, "no-runtime", TURKISH_DIALOG, turkish,
             "creating the web view environment: ", "(0x80070002)"),
            ("an environment that fails otherwise", loader, "fails", None, None,
             "creating the web view environment: ", "(0x80004004)"),
        ]
        for name, dll, mode, dialog, locale, says, ends in cases:
            folder = tempfile.mkdtemp(prefix="start-", dir=self.work)
            shutil.copy(self.quenlix(), folder)
            if isinstance(dll, bytes):
                open(os.path.join(folder, "WebView2Loader.dll"), "wb").write(dll)
            elif dll is not None:
                shutil.copy(dll, os.path.join(folder, "WebView2Loader.dll"))
            try:
                line = self.failed_start(folder, mode, dialog, locale)[len(FATAL_PREFIX):-1]
            except AssertionError as error:
                raise AssertionError("%s: %s" % (name, error)) from None
            assert line.startswith(says) and line.endswith(ends), (name, line)


    # -- the WebView2 stand-in ---------------------------------------------------------

    def test_the_standin_holds_a_host_to_the_runtimes_rules(self):
        # A host whose first message handler runs a message loop and keeps its arguments,
        # and whose key handler keeps its arguments too
        # (tests/webview2-standin/strictness_probe.cpp), on the stand-in over Chromium.
        folder = os.path.join(self.build, "tests", "webview2-standin")
        relay = subprocess.Popen(["node", os.path.join(ROOT, "tests", "webview2-standin", "relay.js"),
                                  "--chromium", shutil.which("chromium") or "/usr/bin/chromium"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            ports = dict(relay.stdout.readline().split() for _ in range(2))
            env = dict(os.environ, QUENLIX_WEBVIEW2_STANDIN="127.0.0.1:" + ports["host"])
            out = subprocess.run([WINE, os.path.join(folder, "standin_strictness_probe.exe")], env=env,
                                 capture_output=True, text=True, timeout=120)
        finally:
            try:
                relay.wait(10)  # it ends with its host
            except subprocess.TimeoutExpired:
                relay.kill()
                relay.wait()
        lines = out.stdout.splitlines()
        # The second message waits for the first handler, whatever that handler pumps.
        assert "order first-begins first-ends second" in lines, (out.stdout, out.stderr)
        # The sender's own address, and arguments refused once their handler returned.
        assert any(line.startswith("source data:text/html,<p>probe</p>") for line in lines), lines
        assert "kept 0x%08X" % (0x80070000 | 5023) in lines, lines  # ERROR_INVALID_STATE
        assert "kept-key 0x%08X" % (0x80070000 | 5023) in lines, lines
        for misuse in ["a handler ran a message loop",
                       "ICoreWebView2WebMessageReceivedEventArgs::get_Source was called after its handler returned",
                       "ICoreWebView2AcceleratorKeyPressedEventArgs::get_VirtualKey was called after its handler returned"]:
            assert "webview2-standin: misuse: " + misuse in out.stderr, (misuse, out.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the windows build folder")
    parser.add_argument("-k", "--filter", default="")
    args = parser.parse_args()
    suite = Suite(os.path.abspath(args.build))
    result = run_steps(suite, args.filter)
    if result == 0:
        shutil.rmtree(suite.work, ignore_errors=True)
    return result


if __name__ == "__main__":
    sys.exit(main())
