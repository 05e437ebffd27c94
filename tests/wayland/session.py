"""A headless Wayland session for the Wayland stage: sway (headless backend, software
rendering) with Xwayland, our virtual keyboard and pointer in its seat (virtual_input.c), a
Wayland-native
window (foot) and an X11 one (xterm); swaymsg moves the focus and reads it back.

sway refuses to run as root, so the session runs as a throwaway user made here and removed
by `stop`. wlroots picks Xwayland's display number itself, so the caller runs this in a
mount and network namespace of its own with a private /tmp (see `run`), where the number
is nobody else's."""
import json
import os
import pwd
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
from harness import PROCESSES, Failure, Processes, check, wait_for  # noqa: E402

WAYLAND_WINDOW = "wl-window"
X11_WINDOW = "x-window"
SCREEN = (1920, 1080)
PROTOCOLS = {
    "virtual-keyboard-unstable-v1": HERE / "virtual-keyboard-unstable-v1.xml",
    "wlr-virtual-pointer-unstable-v1": HERE / "wlr-virtual-pointer-unstable-v1.xml",
    "xdg-activation-v1": Path("/usr/share/wayland-protocols/staging/xdg-activation/xdg-activation-v1.xml"),
}


def build_input(out_dir):
    """The virtual keyboard and pointer client (virtual_input.c) with its protocol code;
    gives its path."""
    out_dir.mkdir(parents=True, exist_ok=True)
    sources = [HERE / "virtual_input.c"]
    for name, xml in PROTOCOLS.items():
        subprocess.run(["wayland-scanner", "client-header", str(xml), str(out_dir / f"{name}-client-protocol.h")],
                       check=True)
        subprocess.run(["wayland-scanner", "private-code", str(xml), str(out_dir / f"{name}-protocol.c")], check=True)
        sources.append(out_dir / f"{name}-protocol.c")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "wayland-client", "xkbcommon"], check=True,
                           capture_output=True, text=True).stdout.split()
    binary = out_dir / "virtual_input"
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", f"-I{out_dir}", "-o", str(binary), *map(str, sources), *flags],
                   check=True)
    return binary


class SwaySession:
    def __init__(self, input_binary, folder=Path("/tmp/quenlix-wayland"), log=None):
        self.input_binary = input_binary
        self.folder = folder
        self.log = log
        self.user = f"qlxwl{os.getpid()}"
        self.user_made = False
        self.sway = None
        self.input = None

    # -- start and stop -----------------------------------------------------------------

    def start(self):
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                        str(self.folder / "home"), "--shell", "/usr/sbin/nologin", self.user], check=True)
        self.user_made = True
        entry = pwd.getpwnam(self.user)
        self.runtime = self.folder / "runtime"
        for folder in (self.folder, self.folder / "home", self.runtime):
            folder.mkdir(parents=True, exist_ok=True)
            os.chown(folder, entry.pw_uid, entry.pw_gid)
        os.chmod(self.folder, 0o755)
        os.chmod(self.runtime, 0o700)
        x11 = Path("/tmp/.X11-unix")
        x11.mkdir(exist_ok=True)
        os.chmod(x11, 0o1777)
        config = self.folder / "config"
        # Activation as a desktop does it: a request from a window on the visible workspace
        # (with a valid token) takes the focus. The focus moves only when a test moves it.
        config.write_text("xwayland force\nfocus_on_window_activation smart\nfocus_follows_mouse no\n"
                          f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.folder / "home"), "XDG_RUNTIME_DIR": str(self.runtime),
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
               "LANG": "C.UTF-8"}
        output = open(self.log, "ab") if self.log else subprocess.DEVNULL
        # setpriv execs sway, so the PID is sway's own.
        self.sway = PROCESSES.start(["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--clear-groups",
                                     "env", "-i", *[f"{k}={v}" for k, v in env.items()], "sway", "-c", str(config)],
                                    stdin=subprocess.DEVNULL, stdout=output, stderr=output)

        def sockets():
            check(self.sway.poll() is None, f"sway ended at start (status {self.sway.returncode})")
            ipc = sorted(self.runtime.glob("sway-ipc.*.sock"))
            wayland = sorted(p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock"))
            xs = sorted(x11.glob("X*"))
            return (ipc[0], wayland[0], xs[0]) if ipc and wayland and xs else None
        self.ipc, self.wayland_socket, x_socket = wait_for(sockets, "sway's sockets and Xwayland", timeout=20)
        self.x_display = ":" + x_socket.name[1:]
        # Xwayland lets in the session's user alone; the test's clients (the shell too) run
        # as root.
        subprocess.run(["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--clear-groups", "env",
                        "-i", f"DISPLAY={self.x_display}", "xhost", "+si:localuser:root"], check=True,
                       stdout=subprocess.DEVNULL)
        self.input = PROCESSES.start([str(self.input_binary), *map(str, SCREEN)], env=self.client_env(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        said = self.input.stdout.readline().strip()
        check(said == "ready", f"the virtual keyboard and pointer did not join the seat ({said!r})")
        self.swaymsg("exec", f"foot --title {WAYLAND_WINDOW} sleep infinity")
        self.swaymsg("exec", f"xterm -T {X11_WINDOW} -e sleep infinity")
        wait_for(lambda: {WAYLAND_WINDOW, X11_WINDOW} <= set(self.windows()), "the Wayland and the X11 window",
                 timeout=20)
        return self

    def stop(self):
        if self.input is not None:
            Processes.stop(self.input)
        if self.sway is not None:
            # Its clients (Xwayland, foot, xterm) end with its display.
            Processes.stop(self.sway, grace=5)
        if self.user_made:
            # Whatever of the session's is left runs as the user and ends with the namespace.
            subprocess.run(["userdel", self.user], stderr=subprocess.DEVNULL)
            self.user_made = False

    # -- the session's clients ----------------------------------------------------------

    def client_env(self):
        """What a client of the session needs besides its own environment."""
        return dict(os.environ, WAYLAND_DISPLAY=str(self.wayland_socket), DISPLAY=self.x_display)

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", "-s", str(self.ipc), "-r", *args], capture_output=True, text=True,
                                timeout=10)
        if result.returncode != 0:
            raise Failure(f"swaymsg {' '.join(args)}: {result.stdout.strip()} {result.stderr.strip()}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def tree_windows(self):
        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") is not None:
                yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return list(walk(self.swaymsg("-t", "get_tree")))

    def windows(self):
        """The managed windows' titles: their shell ("xdg_shell" or "xwayland") and focus."""
        return {n["name"]: (n.get("shell"), n.get("focused")) for n in self.tree_windows()}

    def focused(self):
        return next((n["name"] for n in self.tree_windows() if n.get("focused")), None)

    def focus(self, title):
        self.swaymsg(f'[title="^{title}$"]', "focus")
        wait_for(lambda: self.focused() == title, f"the focus on {title}", timeout=10)

    def ask(self, line):
        """One line to the virtual input client; its answer."""
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        return self.input.stdout.readline().strip()

    def send(self, line):
        answer = self.ask(line)
        check(answer == "ok", f"the virtual input for {line!r}: {answer!r}")

    def key(self, keycode, down):
        self.send(f"{'down' if down else 'up'} {keycode}")

    def button(self, number, down):
        self.send(f"button-{'down' if down else 'up'} {number}")

    def point_at(self, title):
        """The pointer to the middle of a window."""
        rect = next(n["rect"] for n in self.tree_windows() if n["name"] == title)
        self.send(f"pointer {rect['x'] + rect['width'] // 2} {rect['y'] + rect['height'] // 2}")

    def token(self):
        """A fresh activation token, as a launcher gets one for the program it starts."""
        answer = self.ask("token")
        check(answer and not answer.startswith("error"), f"no activation token: {answer!r}")
        return answer

    def wait_window(self, title, timeout=45):
        return wait_for(lambda: self.windows().get(title), f"the window {title}", timeout=timeout)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

