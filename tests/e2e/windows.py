"""The Windows side of the end-to-end tests: the real quenlix.exe, cross-built with mingw
for the reference service's origin, under Wine, on the WebView2 stand-in
(tests/webview2-standin: a WebView2Loader.dll whose web view is a page in Chromium).

The page is driven through the stand-in's relay: its control port takes the same requests
as the Linux client's automation socket ({"op": "eval", "js": BODY} runs BODY as an async
function in the top document's main world), so the cases are the same."""
import base64
import contextlib
import hashlib
import os
import shutil
import socket
import ssl
import subprocess

from harness import (HERE, PAGE_NAMES, PROCESSES, ROOT, TITLE, Machine, Processes, Shell, check, wait_for)
import dev_shell  # noqa: E402  scripts/lib, which harness puts on the path

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
RELAY = ROOT / "tests" / "webview2-standin" / "relay.js"
MISUSE = "webview2-standin: misuse: "


def spki_hash(certificate):
    """The base64 SHA-256 of the certificate's public key: what Chromium is told to trust."""
    pem = open(certificate, encoding="ascii").read()
    der = ssl.PEM_cert_to_DER_cert(pem)
    public_key = subprocess.run(["openssl", "x509", "-inform", "der", "-pubkey", "-noout"], input=der,
                                capture_output=True, check=True).stdout
    key_der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_key,
                             capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(key_der).digest()).decode()


def chromium_version():
    out = subprocess.run([CHROMIUM, "--version"], stdout=subprocess.PIPE, text=True, stderr=subprocess.DEVNULL)
    words = [w for w in out.stdout.split() if w[:1].isdigit()]
    return words[0] if words else ""


class WindowsMachine(Machine):
    platform = "windows"
    local_page = "https://" + PAGE_NAMES["localHost"] + "/index.html"
    # Wine maps keycodes by their keysym, and Xvfb's map has none for F13.
    ptt_key = ("A", 38)

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.shells = []

    def build(self):
        certificate = self.choose_origin()
        self.spki = spki_hash(certificate)
        sdk = subprocess.run([str(ROOT / "scripts" / "fetch-webview2")], check=True, capture_output=True,
                             text=True).stdout.strip().splitlines()[-1]
        quiet = None if self.verbose else subprocess.DEVNULL
        # The page is Chromium's, which is told the certificate's key (spki) by the relay.
        dev_shell.configure(self.build_dir, self.port, self.state, build_type="Release",
                            options=[f"-DCMAKE_TOOLCHAIN_FILE={ROOT / 'cmake' / 'toolchains' / 'mingw-w64.cmake'}",
                                     "-DFW_PLATFORM=win32", "-DQUENLIX_WEBVIEW2_STANDIN=ON",
                                     f"-DFW_WEBVIEW2_SDK={sdk}"], quiet=not self.verbose)
        subprocess.run(["cmake", "--build", str(self.build_dir), "--target", "quenlix", "webview2_standin"],
                       check=True, stdout=quiet)
        # The real executable, with the stand-in's loader beside it instead of the SDK's.
        app = self.build_dir / "app"
        app.mkdir(exist_ok=True)
        shutil.copy2(self.build_dir / "src" / "quenlix.exe", app / "quenlix.exe")
        shutil.copy2(self.build_dir / "tests" / "webview2-standin" / "WebView2Loader.dll", app / "WebView2Loader.dll")
        self.binary = app / "quenlix.exe"
        self.version = chromium_version()
        self.build_helper()

    def start_bus(self):
        # Wine needs no session bus; a private one keeps Chromium off the machine's.
        super().start_bus()
        self.start_wine()

    def start_wine(self):
        self.prefix = self.build_dir / "wineprefix"
        self.prefix.mkdir(exist_ok=True)
        env = self.wine_env()
        # The prefix is made first: a persistent wineserver started on a fresh prefix ends at once.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=180)
        self.wineserver = PROCESSES.start([WINESERVER, "-f", "-p"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        # The prefix's services start with the first program the server sees and keep its pipes
        # open: they start here, on /dev/null, rather than with a shell whose output is read.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=180)

    def wine_env(self):
        env = self.env_for_display()
        env.update({"WINEPREFIX": str(self.prefix), "WINEDEBUG": "-all", "LC_ALL": "C.UTF-8"})
        return env

    def env(self, **extra):
        env = super().env(**extra)
        env.update({"WINEPREFIX": str(self.prefix), "WINEDEBUG": "-all", "LC_ALL": "C.UTF-8",
                    "QUENLIX_WEBVIEW2_STANDIN_VERSION": self.version})
        return env

    def start_shell(self, args=(), name="shell", log=True, **env):
        shell = WindowsShell(self, args=args, name=name, log=log, **env)
        self.shells.append(shell)
        return shell

    def misuse(self):
        # The stand-in's lines on each shell's standard error (tests/webview2-standin/README.md).
        found = []
        for shell in self.shells:
            lines = [line for line in shell.stderr().splitlines() if line.startswith(MISUSE)]
            found += lines[shell.misuse_seen:]
            shell.misuse_seen = len(lines)
        return found

    def start_second(self, args, **env):
        return PROCESSES.start([WINE, str(self.binary), *args], env=self.env(**env), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def show_unchecked(self, shell, url):
        shell.js("window.__e2eDocument = 'before'; return true;")
        shell.control({"op": "navigate", "url": url})
        shell.navigated = True

    @contextlib.contextmanager
    def scaled(self, factor):
        # The prefix's DPI, which a program reads when it starts. Its windows are left
        # unmanaged meanwhile: the window manager would otherwise shrink a window too large
        # for the screen, which Windows does not do. Both are undone afterwards.
        def reg(*args):
            subprocess.run([WINE, "reg", *args, "/f"], env=self.wine_env(), check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        desktop, x11 = r"HKCU\Control Panel\Desktop", r"HKCU\Software\Wine\X11 Driver"
        reg("add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(96 * factor))
        reg("add", x11, "/v", "Managed", "/t", "REG_SZ", "/d", "N")
        try:
            yield {}
        finally:
            reg("add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "96")
            reg("delete", x11, "/v", "Managed")

    def ptt_focus(self):
        # Wine reports keys only while one of its windows has the X focus, and buttons only
        # over one of its windows: the pointer is put over the web view, as a user's is.
        self.focus_shell()
        self.helper_run("pointer", TITLE)
        return None, True

    def kill_renderer(self, shell):
        shell.control({"op": "crash"})

    def cleanup(self):
        if getattr(self, "prefix", None) is not None:
            # Ends this prefix's wineserver and what runs in it (the prefix is ours alone).
            subprocess.run([WINESERVER, "-k"], env=self.wine_env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        super().cleanup()


class WindowsShell(Shell):
    """quenlix.exe under Wine with its relay (and so its Chromium)."""

    def __init__(self, machine, args=(), name="shell", log=True, **env):
        """`log`: the relay logs every line and event (off for benchmarks)."""
        self.machine = machine
        self.stderr_path = machine.work / f"{name}.stderr"
        self.misuse_seen = 0
        self.relay_log = machine.work / f"{name}.relay.log"
        logging = ["--log", str(self.relay_log)] if log else []
        self.relay = PROCESSES.start(
            ["node", str(RELAY), "--chromium", CHROMIUM, "--spki", machine.spki, *logging],
            env=machine.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ports = dict(self.relay.stdout.readline().split() for _ in range(2))
        self.control_port = int(ports["control"])
        environment = machine.env(QUENLIX_WEBVIEW2_STANDIN=f"127.0.0.1:{ports['host']}", **env)
        with open(self.stderr_path, "wb") as stderr:
            self.process = PROCESSES.start([WINE, str(machine.binary), *args], env=environment,
                                           stdout=subprocess.DEVNULL, stderr=stderr)

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.control_port), timeout=5)

    def control(self, request):
        answer = self.request(request)
        check(answer and answer.get("ok"), f"the relay refused {request}: {answer}")
        return answer.get("value")

    def js_in(self, url, body):
        """Runs `body` in another page of the browser (one the web view's page opened), at `url`."""
        answer = self.request({"op": "eval", "page": url, "js": body})
        check(answer and answer.get("ok"), f"script in the page at {url} failed: {answer and answer.get('error')}")
        return answer.get("value")

    def stop(self):
        Processes.stop(self.process)
        Processes.stop(self.relay)
