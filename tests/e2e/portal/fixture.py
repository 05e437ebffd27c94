"""The desktop's global-shortcuts portal on a test's private session bus: the real frontend
(Debian's xdg-desktop-portal, /usr/libexec/xdg-desktop-portal) with our test backend
(backend.py) behind it, chosen by a .portal file whose UseIn is the first desktop named in
XDG_CURRENT_DESKTOP.

    with GlobalShortcutsPortal(env) as portal:   # env: DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP
        ...                                      # a client binds through org.freedesktop.portal.Desktop
        portal.bound()                           # [{"session", "id", "description", "trigger"}] of open sessions
        portal.triggers()                        # [(id, trigger)] of the same
        portal.activate("push-to-talk")          # as the desktop does when the trigger goes down
        portal.deactivate("push-to-talk")        # ... and up
        portal.close_sessions()                  # the desktop ends the sessions (Session::Closed)
        portal.stop()                            # the portal goes away (frontend and backend end)

GlobalShortcutsPortal(env, refuse=True) is a desktop whose user declines every binding;
GlobalShortcutsPortal(env, user=NAME) runs the frontend and the backend as that user (through
runuser), for a session bus that user owns (a test run as root against an unprivileged
user's desktop).

Only the standard library here; the backend runs under Debian's python3 (python3-gi). A
missing frontend or backend fails the fixture: nothing is skipped."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
FRONTEND = Path("/usr/libexec/xdg-desktop-portal")
SYSTEM_PYTHON = Path("/usr/bin/python3")
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.quenlixtest"


class PortalError(Exception):
    pass


def _stop(process, grace=3.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class GlobalShortcutsPortal:
    def __init__(self, env, refuse=False, user=None, timeout=20.0):
        for key in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP"):
            if not env.get(key):
                raise PortalError(f"the portal needs {key} in the environment")
        self.env = dict(env)
        self.refuse = refuse
        self.user = user
        self.timeout = timeout
        self.folder = None
        self.backend = None
        self.frontend = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        for needed in (FRONTEND, SYSTEM_PYTHON):
            if not needed.exists():
                raise PortalError(f"{needed} is missing (scripts/debian-packages.txt)")
        self.folder = Path(tempfile.mkdtemp(prefix="portal-"))
        prefix = []
        if self.user is not None:
            shutil.chown(self.folder, self.user)
            prefix = ["runuser", "-u", self.user, "--"]
        desktop = self.env["XDG_CURRENT_DESKTOP"].split(":")[0]
        portals = self.folder / "portals"
        portals.mkdir()
        (portals / "quenlixtest.portal").write_text(
            f"[portal]\nDBusName={BACKEND_NAME}\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
            f"UseIn={desktop}\n")
        self.control = self.folder / "control.sock"
        self.backend_log = self.folder / "backend.log"
        self.frontend_log = self.folder / "frontend.log"
        with open(self.backend_log, "wb") as log:
            self.backend = subprocess.Popen([*prefix, str(SYSTEM_PYTHON), str(HERE / "backend.py"), BACKEND_NAME,
                                             str(self.control), *(["--refuse"] if self.refuse else [])],
                                            env=self.env, stdout=subprocess.PIPE, stderr=log, text=True)
        if self.backend.stdout.readline().strip() != "ready":
            raise PortalError(f"the test backend did not start: {self.backend_log.read_text()}")
        # --replace: a frontend the bus started earlier on its own gives the name up.
        with open(self.frontend_log, "wb") as log:
            self.frontend = subprocess.Popen([*prefix, str(FRONTEND), "--replace"],
                                             env=dict(self.env, XDG_DESKTOP_PORTAL_DIR=str(portals)),
                                             stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + self.timeout
        while self._ask({"op": "frontend"}) is None:
            if self.frontend.poll() is not None or time.monotonic() > deadline:
                raise PortalError("the portal frontend offers no GlobalShortcuts: "
                                  + self.frontend_log.read_text(errors="replace"))
            time.sleep(0.05)

    def _ask(self, request):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(self.timeout)
            s.connect(str(self.control))
            s.sendall((json.dumps(request) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    raise PortalError(f"the test backend gave no answer to {request}")
                data += chunk
        answer = json.loads(data)
        if isinstance(answer, dict) and "error" in answer:
            raise PortalError(answer["error"])
        return answer

    def bound(self):
        """The shortcuts bound in the sessions still open: [{"session", "id", "description", "trigger"}]."""
        return self._ask({"op": "bound"})

    def triggers(self):
        """(id, trigger) of each shortcut bound in the sessions still open."""
        return [(b["id"], b["trigger"]) for b in self.bound()]

    def calls(self):
        """Every call the frontend made of the backend, in order: [[method, session, ...]]."""
        return self._ask({"op": "calls"})

    def activate(self, shortcut_id):
        """Activated for the shortcut in every open session that bound it; gives
        {"sessions": N, "wall": ms of the wall clock just before the signal}."""
        return self._ask({"op": "activate", "id": shortcut_id})

    def deactivate(self, shortcut_id):
        return self._ask({"op": "deactivate", "id": shortcut_id})

    def close_sessions(self):
        """The desktop ends every open session, as when the user revokes the shortcuts."""
        return self._ask({"op": "close"})

    def stop(self):
        """The portal goes away: the frontend ends (its bus name with it), then the backend."""
        _stop(self.frontend)
        _stop(self.backend)
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None
