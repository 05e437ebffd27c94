"""Second starts on both hand-over roads: over the session bus, and without a usable bus
through the lock and socket in our private runtime folder. Every case runs on both roads and
expects the same outcome from each."""
import os
import pwd
import signal
import subprocess
import sys
import threading
import time

from harness import *  # noqa: F401,F403 - the harness is the vocabulary of every case

LINK = f"quenlix://auth?code={CODE}"
OTHER_CODE = "Yy_-5555555555zyxwvutsrqponmlkjihgfedcbaZYX"
IDENTIFIER = "com.quenlix.desktop"


def roads(m):
    """(name, environment) of each hand-over road."""
    return [("bus", {}), ("no bus", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(m.work / "no-bus")})]


def start_to_end(m, args, env, timeout=30):
    """Runs a start to its end: (exit status, seconds, standard error)."""
    t0 = time.monotonic()
    process = PROCESSES.start([str(m.binary), *args], env=m.env(**env), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    try:
        _, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        Processes.stop(process)
        raise Failure(f"the start with {describe(args)} did not end within {timeout} s")
    return process.returncode, time.monotonic() - t0, err.decode("utf-8", errors="replace")


def describe(args):
    if len(args) > 3 or sum(map(len, args)) > 200:
        return f"{len(args)} arguments of {sum(map(len, args))} bytes"
    return repr(args)


def handed_over(m, args, env, what):
    status, _, err = start_to_end(m, args, env)
    equal((status, err), (0, ""), f"exit status and standard error of {what}")


def forward_after(m, shell, args, env, what):
    """Minimises the window, starts again with args: the start ends with 0 and the window
    comes forward."""
    m.helper_run("iconify", TITLE)
    wait_for(lambda: m.wm_state()["wm_state"] == "iconic", f"the window minimised before {what}")
    handed_over(m, args, env, what)
    wait_for(lambda: (lambda s: s["wm_state"] == "normal" and s["active"])(m.wm_state()),
             f"the window forward after {what}")


def collect_links(shell):
    shell.js("window.__e2eLinks = []; await window.quenlix.listen('deep-link://new-url',"
             " (e) => window.__e2eLinks.push(...e.payload)); return true;")


# Lists that carry the link but are not exactly one argument after the executable, or that
# hold GLib's own options: passed over, the window comes forward, the start ends with 0.
# The last two are over the size limit of a second start.
PASSED_OVER = [
    ["--", LINK],
    [LINK, "--"],
    ["--display=:0", LINK],
    ["--gapplication-service"],
    ["--gapplication-service", LINK],
    [LINK, "--gapplication-service"],
    ["--gapplication-app-id=com.quenlix.other", LINK],
    ["--gapplication-app-id=com.quenlix.other"],
    ["a" * 131071] * 9,
    [LINK] * 20000,
]


@test("second starts: argument lists passed over alike on both roads, the window forward", shared=False)
def passed_over(m, _):
    for road, env in roads(m):
        with Shell(m, name=f"passed-over-{road}", **env) as shell:
            shell.wait_page(m.origin)
            shell.listen("login-code")
            for args in PASSED_OVER:
                what = f"a second start with {describe(args)} ({road})"
                forward_after(m, shell, args, env, what)
                equal(shell.events("login-code"), [], f"login-code events after {what}")
                equal(shell.invoke("take_login_code"), ["ok", None], f"the code after {what}")
            handed_over(m, [LINK], env, f"a second start with the link alone ({road})")
            wait_for(lambda: shell.events("login-code") == [None], f"login-code after the link alone ({road})")
            equal(shell.invoke("take_login_code"), ["ok", CODE], f"the code after the link alone ({road})")
            check(shell.process.poll() is None, f"the primary ended ({road})")


@test("a first start passes over the link with -- or --display beside it", shared=False)
def first_start_passed_over(m, _):
    for args in PASSED_OVER[:3]:
        with Shell(m, args=args, name="first-passed-over") as shell:
            shell.wait_page(m.origin)
            equal(shell.invoke("take_login_code"), ["ok", None], f"the code after a first start with {args}")


@test("second starts: a stopped primary; the start written whole ends with 0, the primary takes it when it runs",
      shared=False)
def stopped_primary(m, _):
    for road, env in roads(m):
        with Shell(m, name=f"stopped-{road}", **env) as shell:
            shell.wait_page(m.origin)
            shell.listen("login-code")
            os.kill(shell.process.pid, signal.SIGSTOP)
            try:
                status, seconds, err = start_to_end(m, [f"quenlix://auth?code={OTHER_CODE}"], env)
                if road == "no bus":
                    # The socket holds only what its buffer takes for a primary that does not
                    # read: a start far larger cannot be written whole, and that is the failure.
                    big = start_to_end(m, ["x" * 131071] * 7, env)
            finally:
                os.kill(shell.process.pid, signal.SIGCONT)
            m.log(f"  a second start to a stopped primary ({road}) ended after {seconds:.1f} s")
            equal((status, err), (0, ""), f"exit status and standard error of a second start to a stopped primary ({road})")
            check(seconds < 15, f"the second start waited {seconds:.1f} s for a stopped primary ({road})")
            if road == "no bus":
                equal(big[0], -signal.SIGABRT, "how a start that could not be written whole ended")
                check(big[2].startswith("Quenlix başlatılamadı: the running instance did not answer"),
                      f"the line of a start that could not be written whole: {big[2]!r}")
            # The start it wrote whole is taken once the primary runs.
            wait_for(lambda: shell.events("login-code") == [None], f"the waiting start taken after SIGCONT ({road})")
            equal(shell.invoke("take_login_code"), ["ok", OTHER_CODE], f"the waiting start's code ({road})")
            handed_over(m, [LINK], env, f"a second start after SIGCONT ({road})")
            wait_for(lambda: shell.events("login-code") == [None, None], f"login-code after SIGCONT ({road})")
            equal(shell.invoke("take_login_code"), ["ok", CODE], f"the code of a start after SIGCONT ({road})")


@test("second starts: 100 at once deliver 100 links, each once, to one primary", shared=False)
def storm(m, _):
    for road, env in roads(m):
        with Shell(m, name=f"storm-{road}", **env) as shell:
            shell.wait_page(m.origin)
            collect_links(shell)
            links = [f"quenlix://auth?code={i:04d}".ljust(63, "x") for i in range(100)]
            results = [None] * len(links)

            def run(i):
                results[i] = start_to_end(m, [links[i]], env, timeout=60)
            threads = [threading.Thread(target=run, args=(i,)) for i in range(len(links))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            equal([r for r in results if r[0] != 0 or r[2]], [], f"second starts that failed ({road})")
            walls = sorted(r[1] for r in results)
            m.log(f"  storm ({road}): p50 {walls[50] * 1000:.0f} ms, p99 {walls[98] * 1000:.0f} ms")
            received = wait_for(lambda: (lambda r: r if len(r) >= len(links) else None)(
                shell.js("return window.__e2eLinks;")), f"100 links ({road})")
            time.sleep(0.5)
            received = shell.js("return window.__e2eLinks;")
            equal(sorted(received), sorted(links), f"the links the primary received ({road})")
            equal(m.window()["count"], 1, f"windows after the storm ({road})")


@test("20 first starts at once elect one primary, whose window is the only one", shared=False)
def first_starts(m, _):
    for road, env in roads(m):
        starts = [PROCESSES.start([str(m.binary)], env=m.env(**env), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE) for _ in range(20)]
        try:
            wait_for(lambda: sum(p.poll() is not None for p in starts) >= 19, f"19 of 20 starts to end ({road})",
                     timeout=60)
            wait_for(lambda: m.window() is not None, f"the primary's window ({road})")
            time.sleep(1.0)
            running = [p for p in starts if p.poll() is None]
            equal(len(running), 1, f"starts still running ({road})")
            failures = [(p.returncode, p.stderr.read()) for p in starts if p.poll() is not None and p.returncode != 0]
            equal(failures, [], f"starts that failed ({road})")
            equal(m.window()["count"], 1, f"windows of 20 first starts ({road})")
        finally:
            for p in starts:
                Processes.stop(p)


@test("kill -9 of the primary, then a start: it comes up at once (runtime folder of 100 characters)",
      shared=False)
def after_kill(m, _):
    for road, env in roads(m):
        runtime = m.work / f"runtime-{road.replace(' ', '-')}-"
        runtime = Path(str(runtime) + "x" * (100 - len(str(runtime))))
        runtime.mkdir(mode=0o700)
        env = dict(env, XDG_RUNTIME_DIR=str(runtime))
        with Shell(m, name=f"killed-{road}", **env) as first:
            first.wait_page(m.origin)
            first.process.send_signal(signal.SIGKILL)
            first.process.wait(10)
        t0 = time.monotonic()
        with Shell(m, name=f"after-kill-{road}", **env) as again:
            again.wait_page(m.origin, f"the start after kill -9 ({road})")
            m.log(f"  after kill -9 ({road}): the page loaded {time.monotonic() - t0:.1f} s after the start")
            check(again.process.poll() is None, f"the start after kill -9 ended ({road})")
            handed_over(m, [LINK], env, f"a second start to the new primary ({road})")
            wait_for(lambda: again.invoke("take_login_code") == ["ok", CODE], f"the code at the new primary ({road})")
            folder = runtime / IDENTIFIER
            outside = [p.name for p in runtime.iterdir() if p.name != IDENTIFIER and p.is_socket()]
            equal(outside, [], f"sockets beside our folder in the runtime folder ({road})")
            if road == "no bus":
                equal((oct(folder.stat().st_mode & 0o777), oct((folder / "socket").stat().st_mode & 0o777)),
                      ("0o700", "0o600"), "modes of the folder and the socket")


# -- another user on the fallback road -------------------------------------------------------

FOREIGN_USER = HERE / "foreign_user.py"


class ForeignListener:
    """tests/e2e/foreign_user.py listening in a folder: nobody's process holding the lock and
    the socket, or (our_files) nobody's listener behind files of ours."""

    def __init__(self, folder, our_files=False):
        self.process = PROCESSES.start([sys.executable, str(FOREIGN_USER), "listen", str(folder)]
                                       + (["--our-files"] if our_files else []),
                                       stdout=subprocess.PIPE, text=True)
        self.lines = []
        equal(self.process.stdout.readline().strip(), "ready", "the other user's listener")
        threading.Thread(target=lambda: self.lines.extend(line.strip() for line in self.process.stdout),
                         daemon=True).start()

    def bytes_received(self):
        return [int(line.split()[1]) for line in list(self.lines) if line.startswith("connection ")]

    def stop(self):
        Processes.stop(self.process)


def no_bus_runtime(m, name, folder_mode=0o700):
    """A runtime folder of its own with our private folder in it, and the no-bus environment."""
    runtime = m.work / name
    runtime.mkdir(mode=0o700)
    folder = runtime / IDENTIFIER
    folder.mkdir()
    os.chmod(folder, folder_mode)
    return folder, dict(roads(m)[1][1], XDG_RUNTIME_DIR=str(runtime))


def start_frame(argv, cwd):
    """A start as a second start writes it to the socket."""
    body = b"".join(len(t).to_bytes(4, "little") + t for t in [b"", cwd.encode(), *(a.encode() for a in argv)])
    return len(body).to_bytes(4, "little") + body


@test("fallback road: another user's lock and listener in a folder once open to all get no link; the start"
      " becomes the primary and makes the folder ours again", shared=False)
def foreign_lock_and_listener(m, _):
    folder, env = no_bus_runtime(m, "runtime-foreign", folder_mode=0o777)
    listener = ForeignListener(folder)
    try:
        equal((folder / "lock").stat().st_uid, pwd.getpwnam("nobody").pw_uid, "the owner of the lock before the start")
        with Shell(m, args=[LINK], name="foreign-lock", **env) as shell:
            shell.wait_page(m.origin, "the start beside another user's listener")
            equal(shell.invoke("take_login_code"), ["ok", CODE], "the code of the start's own link")
            handed_over(m, [f"quenlix://auth?code={OTHER_CODE}"], env, "a second start to the new primary")
            wait_for(lambda: shell.invoke("take_login_code") == ["ok", OTHER_CODE], "the second start's code")
            equal(listener.bytes_received(), [], "connections the other user's listener had")
            equal([oct(folder.stat().st_mode & 0o777)] + [(folder / name).stat().st_uid for name in ("lock", "socket")],
                  ["0o700", os.geteuid(), os.geteuid()], "the folder's mode and the owners of lock and socket")
    finally:
        listener.stop()


@test("fallback road: the peer's user on both ends; a listener of another user behind our files gets no"
      " bytes, a start of another user is not taken", shared=False)
def foreign_peers(m, _):
    # A second start finds our lock taken and our socket, but nobody listens on it.
    folder, env = no_bus_runtime(m, "runtime-foreign-peer")
    listener = ForeignListener(folder, our_files=True)
    try:
        status, _, err = start_to_end(m, [LINK], env)
        equal(status, -signal.SIGABRT, "how a start with only another user's listener ended")
        check(err.startswith("Quenlix başlatılamadı: the running instance did not answer"), f"its line: {err!r}")
        check(set(listener.bytes_received()) <= {0}, f"bytes another user's listener got: {listener.bytes_received()}")
    finally:
        listener.stop()

    # Our primary, its folder and socket opened to all: a start of nobody's is closed unread,
    # the same frame from our own user is taken.
    folder, env = no_bus_runtime(m, "runtime-foreign-start")
    with Shell(m, name="foreign-start", **env) as shell:
        shell.wait_page(m.origin)
        shell.listen("login-code")
        os.chmod(folder, 0o711)
        os.chmod(folder / "socket", 0o666)
        frame = start_frame([str(m.binary), f"quenlix://auth?code={OTHER_CODE}"], "/").hex()
        for user, flags, answer, code in [("nobody", [], "answer none", None), ("us", ["--as-us"], "answer 1", OTHER_CODE)]:
            sent = subprocess.run([sys.executable, str(FOREIGN_USER), "send", str(folder), frame, *flags],
                                  capture_output=True, text=True, timeout=30)
            equal(sent.stdout.strip(), answer, f"the answer to a start of {user} ({sent.stderr.strip()})")
            if code:
                wait_for(lambda: shell.events("login-code") == [None], f"login-code after a start of {user}")
            else:
                time.sleep(0.5)
                equal(shell.events("login-code"), [], f"login-code events after a start of {user}")
            equal(shell.invoke("take_login_code"), ["ok", code], f"the code after a start of {user}")


@test("fallback road: a folder that cannot be made ours ends the start with the fatal line", shared=False)
def folder_not_ours(m, _):
    nobody = pwd.getpwnam("nobody")
    for what, make in [("a folder of another user", lambda folder: os.chown(folder, nobody.pw_uid, nobody.pw_gid)),
                       ("a link to a folder", lambda folder: (folder.rename(folder.with_name("elsewhere")),
                                                              folder.symlink_to(folder.with_name("elsewhere"))))]:
        folder, env = no_bus_runtime(m, "runtime-" + what.replace(" ", "-"))
        make(folder)
        status, _, err = start_to_end(m, [LINK], env)
        equal(status, -signal.SIGABRT, f"how a start with {what} ended")
        check(err.startswith("Quenlix başlatılamadı: ") and str(folder) in err and err.count("\n") == 1,
              f"the line of a start with {what}: {err!r}")
