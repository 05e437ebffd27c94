"""The end-to-end harness: processes, the test display, the session bus, the reference
service, private folders and the shell under test (its automation socket). The test cases
live in the cases_*.py files beside it; `run` loads them all and runs them."""
import argparse
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import ssl
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
import dev_shell  # noqa: E402
from private_display import PrivateDisplay, stop_process  # noqa: E402

TITLE = "Quenlix"
# The names the shell's pages and engines know it by (config/app.json, "page").
PAGE_NAMES = json.loads((ROOT / "config" / "app.json").read_text())["page"]
F13, ESCAPE, LSHIFT, RSHIFT, KP5, KP7 = 191, 9, 50, 62, 84, 79
TOKEN = "Ab-_0123456789abcdefghijklmnopqrstuvwxyzABC"  # 43 characters in login token form
CODE = "Zz_-9876543210zyxwvutsrqponmlkjihgfedcbaZYX"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(probe, what, timeout=20.0, interval=0.05):
    """Polls `probe` until it gives a true value; returns it. The bounds are generous: a
    loaded build machine can take many seconds to start a web process."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last:
            return last
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what} (last: {last!r})")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


class Processes:
    """Every process the run starts, so each can be stopped by its PID."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    @staticmethod
    def stop(process, grace=3.0):
        # A process that waits on its standard input (the session bus's child) ends by
        # itself when it is closed, so what it started is cleaned up too.
        if process.stdin is not None and process.poll() is None:
            process.stdin.close()
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        stop_process(process, grace)

    def stop_all(self):
        for process in reversed(self.started):
            self.stop(process)
        self.started.clear()


PROCESSES = Processes()


# ---------------------------------------------------------------------------------------
# The machine: build, display, bus, service, private folders


class Machine:
    platform = "linux"
    # The shell's own embedded page (the local origin of the Linux platform).
    local_page = PAGE_NAMES["localScheme"] + "://localhost/index.html"
    # A key for push-to-talk and capture: its name and X keycode. The X server reports
    # keycodes whatever its keysym map says (Xvfb's has no F13).
    ptt_key = ("F13", F13)

    def __init__(self, build_dir, verbose, displays=range(90, 200)):
        self.build_dir = build_dir
        self.displays = displays
        self.verbose = verbose
        self.work = Path(tempfile.mkdtemp(prefix="quenlix-e2e-"))
        self.state = build_dir / "service-state"
        self.private_display = None

    def log(self, text):
        if self.verbose:
            print(text, flush=True)

    def misuse(self):
        """What the engine stand-in reported as a use its engine does not allow, since the
        last call (none on Linux, where the engine is the real one)."""
        return []

    def choose_origin(self):
        """The reference service's certificate and origin (the port of an earlier build
        when it is free, so the build is not redone); gives the certificate's path."""
        self.state.mkdir(parents=True, exist_ok=True)
        certificate = dev_shell.ensure_certificate(self.state)
        self.port = self.configured_port()
        if self.port is None or not port_is_free(self.port):
            self.port = free_port()
        self.origin = f"https://localhost:{self.port}/"
        return certificate

    def build_helper(self):
        self.helper = self.build_dir / "xinput_helper"
        subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", str(self.helper), str(HERE / "xinput_helper.c"),
                        "-lX11", "-lXtst"], check=True)

    def build(self):
        self.choose_origin()
        # A test build: the automation socket and mock capture devices are in it.
        dev_shell.configure(self.build_dir, self.port, self.state,
                            options=["-DFW_PLATFORM=gtk", "-DQUENLIX_E2E=ON"], quiet=not self.verbose)
        subprocess.run(["cmake", "--build", str(self.build_dir), "--target", "quenlix"], check=True,
                       stdout=None if self.verbose else subprocess.DEVNULL)
        self.binary = self.build_dir / "src" / "quenlix"
        check(self.binary.exists(), f"{self.binary} was not built")
        self.build_helper()

    def configured_port(self):
        cache = self.build_dir / "CMakeCache.txt"
        if not cache.exists():
            return None
        for line in cache.read_text().splitlines():
            if line.startswith("QUENLIX_SERVICE_ORIGIN:"):
                value = line.split("=", 1)[1]
                if value.startswith("https://localhost:"):
                    return int(value.rstrip("/").rsplit(":", 1)[1])
        return None

    def start_display(self):
        try:
            self.private_display = PrivateDisplay("1920x1080x24", self.displays).start()
        except RuntimeError as error:
            raise Failure(str(error)) from None
        self.display = self.private_display.name

    def start_window_manager(self):
        # A private configuration folder, so the machine's own settings do not change focus
        # or placement; openbox's defaults apply.
        env = self.env_for_display()
        env["XDG_CONFIG_HOME"] = str(self.work / "wm-config")
        self.window_manager = PROCESSES.start(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)

        def ready():
            check(self.window_manager.poll() is None, "the window manager ended at start")
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                  text=True).stdout
            return "window id" in root
        wait_for(ready, "the window manager", timeout=10)

    def env_for_display(self):
        env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "DBUS_"))}
        env["DISPLAY"] = self.display
        return env

    def start_bus(self):
        # A private session bus for the whole run; it ends when its child (which waits on
        # its stdin) is stopped.
        self.bus = PROCESSES.start(
            ["dbus-run-session", "--", sys.executable, "-c",
             "import os,sys; print(os.environ['DBUS_SESSION_BUS_ADDRESS'], flush=True); sys.stdin.read()"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        check(self.bus_address, "the session bus did not start")

    def start_service(self):
        self.service = PROCESSES.start(
            [sys.executable, str(ROOT / "dev" / "service.py"), "--test", "--port", str(self.port), "--http-port", "0",
             "--state-dir", str(self.state), "--e2e-dir", str(HERE / "pages")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.tls = ssl.create_default_context(cafile=str(self.state / "cert.pem"))
        first = self.service.stdout.readline().strip()
        equal(first, self.origin, "the service's origin")
        self.http_origin = self.service.stdout.readline().strip()
        check(self.http_origin.startswith("http://localhost:"), f"no plain-http origin: {self.http_origin!r}")

    def prepare_folders(self):
        home = self.work / "home"
        self.xdg = {
            "HOME": home,
            "XDG_DATA_HOME": home / ".local" / "share",
            "XDG_CONFIG_HOME": home / ".config",
            "XDG_CACHE_HOME": home / ".cache",
            "XDG_RUNTIME_DIR": self.work / "runtime",
        }
        for folder in self.xdg.values():
            folder.mkdir(parents=True, exist_ok=True)
        os.chmod(self.xdg["XDG_RUNTIME_DIR"], 0o700)
        applications = self.xdg["XDG_DATA_HOME"] / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "e2e-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=E2E browser\n"
            f"Exec={HERE / 'fake_browser'} %u\n"
            "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n")
        (self.xdg["XDG_CONFIG_HOME"] / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n"
            "x-scheme-handler/http=e2e-browser.desktop\n")
        self.browser_log = self.work / "browser.log"
        self.browser_log.touch()

    def env(self, **extra):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QUENLIX_", "FW_", "XDG_", "DBUS_", "DESKTOP_STARTUP"))}
        env.update({key: str(value) for key, value in self.xdg.items()})
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "NO_AT_BRIDGE": "1",
            "FW_E2E_MOCK_CAPTURE": "1",
            "QUENLIX_E2E_BROWSER_LOG": str(self.browser_log),
        })
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def helper_run(self, *args):
        result = subprocess.run([str(self.helper), *map(str, args)], env=self.env(), capture_output=True,
                                text=True, timeout=10)
        check(result.returncode == 0, f"xinput_helper {args}: {result.stderr.strip()}")
        return result.stdout

    def window(self):
        return json.loads(self.helper_run("window", TITLE))

    def wm_state(self, title=TITLE):
        """What the window manager says of a managed window (see the helper's `state`)."""
        return json.loads(self.helper_run("state", title))

    def key(self, keycode, down):
        self.helper_run("key-down" if down else "key-up", keycode)

    def button(self, number, down):
        self.helper_run("button-down" if down else "button-up", number)

    def tap(self, keycode, hold=0.12):
        # Held for several 20 ms poll periods, so a poll always sees it.
        self.key(keycode, True)
        time.sleep(hold)
        self.key(keycode, False)

    def other_client(self):
        """Another X client that takes the focus; stopped by the caller."""
        client = PROCESSES.start([str(self.helper), "other-client"], env=self.env(), stdout=subprocess.PIPE, text=True)
        equal(client.stdout.readline().strip(), "ready", "the other X client")
        return client

    def focus_shell(self):
        self.helper_run("focus", TITLE)
        wait_for(lambda: self.window().get("focused"), "the shell's window to have the focus")

    def start_shell(self, args=(), name="shell", **env):
        return Shell(self, args=args, name=name, **env)

    def start_second(self, args, **env):
        """A second start of the shell, ended by itself once it has handed over."""
        return PROCESSES.start([str(self.binary), *args], env=self.env(**env), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def show_unchecked(self, shell, url):
        """Shows `url` in the shell's web view as the shell itself would (the navigation
        rule admits the local origin on this platform)."""
        shell.navigate(url)

    @contextlib.contextmanager
    def scaled(self, factor):
        """The environment of a shell started at `factor` times the display's scale."""
        yield {"GDK_SCALE": str(factor)}

    def ptt_focus(self):
        """Where the focus is while push-to-talk keys are pressed: another X client (the
        X server reports keys whatever has the focus). Gives (what to stop, whether the
        shell's window has the focus)."""
        return self.other_client(), False

    def kill_renderer(self, shell):
        """Kills the web processes of the shell (its descendants; the kernel cuts their
        name to 15 characters)."""
        parents = {}
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit():
                    stat = (entry / "stat").read_text()
                    parents[int(entry.name)] = (int(stat.rsplit(")", 1)[1].split()[1]),
                                                stat[stat.index("(") + 1:stat.rindex(")")])
            except (OSError, ValueError, IndexError):
                pass

        def descends(pid):
            for _ in range(10):
                pid = parents.get(pid, (0, ""))[0]
                if pid == shell.process.pid:
                    return True
            return False
        found = [pid for pid, (_, name) in parents.items() if name.startswith("WebKitWebProces") and descends(pid)]
        check(found, "no web process of the shell")
        for pid in found:
            os.kill(pid, signal.SIGKILL)

    def cleanup(self):
        PROCESSES.stop_all()
        if self.private_display is not None:  # after every X client of the run
            self.private_display.stop()
        shutil.rmtree(self.work, ignore_errors=True)


# ---------------------------------------------------------------------------------------
# One running shell


class Shell:
    def __init__(self, machine, args=(), name="shell", **env):
        self.machine = machine
        self.control = machine.work / f"{name}.sock"
        self.stderr_path = machine.work / f"{name}.stderr"
        environment = machine.env(FW_E2E_CONTROL=str(self.control), **env)
        with open(self.stderr_path, "wb") as stderr:
            self.process = PROCESSES.start([str(machine.binary), *args], env=environment,
                                           stdout=subprocess.DEVNULL, stderr=stderr)

    def connect(self):
        s = socket.socket(socket.AF_UNIX)
        s.connect(str(self.control))
        return s

    def request(self, request, timeout=15.0):
        """One request to the shell's automation channel; its JSON answer."""
        with self.connect() as s:
            s.settimeout(timeout)
            s.sendall((json.dumps(request) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data or b"null")

    def js(self, body, timeout=15.0):
        """Runs `body` as an async function in the page; returns its value or raises Failure."""
        answer = self.request({"op": "eval", "js": body}, timeout)
        if not answer or not answer.get("ok"):
            raise Failure(f"page script failed: {answer and answer.get('error')}\n  script: {body}")
        return answer.get("value")

    def try_js(self, body):
        try:
            return self.js(body, timeout=5)
        except (OSError, Failure, ValueError):
            return None

    def wait_page(self, url, what="the page"):
        """Waits until the top document is `url` (without its fragment) and fully loaded.
        After `navigate`, that is a new document: the one that started the navigation may
        already stand at `url` while the new one is still on its way."""
        new_document = " && window.__e2eDocument !== 'before'" if self.navigated else ""
        try:
            found = wait_for(lambda: self.try_js(
                "return document.readyState === 'complete' && location.href.split('#')[0] === "
                + json.dumps(url) + " && !!window.quenlix" + new_document + ";"), f"{what} at {url}", timeout=45)
        except Failure as failure:
            shown = self.try_js("return [location.href, document.readyState, !!window.quenlix,"
                                " window.__e2eDocument !== 'before'];")
            raise Failure(f"{failure}; the page shows (address, state, bridge, new document): {shown!r}") from None
        self.navigated = False
        return found

    navigated = False  # whether `navigate` marked a document that wait_page is to see replaced

    def navigate(self, url):
        """Starts a navigation from the page and marks the current document, so a refused
        navigation is told apart from one that came back to the same address."""
        self.js("window.__e2eDocument = 'before'; setTimeout(() => { location.href = "
                + json.dumps(url) + "; }, 0); return true;")
        self.navigated = True

    def same_document(self):
        same = self.try_js("return window.__e2eDocument === 'before';")
        if same:
            self.navigated = False  # the navigation was refused: no new document is coming
        return same

    def invoke(self, command, args=None):
        """The page's invoke: ["ok", value] or ["error", text]."""
        return self.js("return window.quenlix.invoke(" + json.dumps(command) + ", " + json.dumps(args or {})
                       + ").then((v) => ['ok', v], (e) => ['error', String(e)]);")

    def listen(self, event):
        self.js("window.__e2eEvents = window.__e2eEvents || {}; const name = " + json.dumps(event) + ";"
                " window.__e2eEvents[name] = [];"
                " await window.quenlix.listen(name, (e) => window.__e2eEvents[name].push("
                "e && typeof e === 'object' && 'payload' in e ? e.payload : e)); return true;")

    def events(self, event):
        return self.js("return (window.__e2eEvents || {})[" + json.dumps(event) + "] || null;")

    def stderr(self):
        return self.stderr_path.read_text(encoding="utf-8", errors="replace")

    def wait_exit(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the shell did not end")

    def stop(self):
        Processes.stop(self.process)

    # `with Shell(...) as shell:` stops the shell however the block ends.
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


# ---------------------------------------------------------------------------------------
# The tests. Each takes the machine and the shared shell (started once, on the service page).

TESTS = []
BOTH = ("linux", "windows")


def test(name, shared=True, platforms=("linux",)):
    """Registers a case. `platforms` names where it runs: the Linux client, and the
    Windows client under Wine on the WebView2 stand-in (tests/e2e/windows.py)."""
    def register(function):
        TESTS.append((name, shared, function, platforms))
        return function
    return register

