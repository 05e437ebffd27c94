"""What the benchmark groups share: the repository's root, figures over samples, the
processes of a program, a window started on the service page, and programs run to their end."""

import json
import os
import signal
import statistics
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

F13_KEYCODE = 191  # evdev 183 + 8; Xvfb's keymap names no keysym for it, the code still works

IDENTIFIER = json.loads((ROOT / "config" / "app.json").read_text())["identifier"]


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def summary(values):
    return {"p50": statistics.median(values), "p99": percentile(values, 0.99), "n": len(values)}


def descendants(pid):
    """pid and every process below it, from /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


class Gui:
    """A GUI program started under map_timer: its pid, start and window-mapped times."""

    def __init__(self, build, argv, env):
        self.timer = subprocess.Popen([str(build / "bench/map_timer"), *argv], stdout=subprocess.PIPE,
                                      env=env, text=True)
        line = self.timer.stdout.readline().split()
        if len(line) != 3:
            self.timer.wait(10)
            raise RuntimeError(f"{argv[0]} ended without mapping a window")
        self.pid, self.start_ms, self.mapped_ms = int(line[0]), float(line[1]), float(line[2])

    def stop(self):
        pids = descendants(self.pid)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.timer.wait(10)
        except subprocess.TimeoutExpired:
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.timer.wait(10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(Path(f"/proc/{p}").exists() for p in pids):
            time.sleep(0.05)


def start_and_load(service, build, argv, env, settle_s):
    """Starts a window on the service page; times window mapped, DOMContentLoaded and PSS."""
    after = service.clear()
    gui = Gui(build, argv, env)
    load = service.wait_report(after, channel="load")["body"]
    time.sleep(settle_s)
    return gui, {
        "mapped_ms": gui.mapped_ms - gui.start_ms,
        "dom_content_loaded_ms": load["wall"] - gui.start_ms,
        "pss_kib": pss_kib(descendants(gui.pid)),
        "processes": len(descendants(gui.pid)),
    }


def run_to_end(argv, env, rss=True):
    """Runs argv to its end, its output thrown away: wall ms, CPU ms (user + system), peak RSS
    MiB and the exit status.

    Wall and CPU come from a start of its own (posix_spawn to wait4). The peak RSS comes from a
    second start under /usr/bin/time: a child spawned from this process is counted with this
    process's memory until its exec, so wait4's ru_maxrss here would be the harness's own peak;
    time's child starts from time's few hundred KiB instead."""
    quiet = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    t0 = time.monotonic()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    figures = {"wall_ms": (time.monotonic() - t0) * 1000, "cpu_ms": (usage.ru_utime + usage.ru_stime) * 1000,
               "status": os.waitstatus_to_exitcode(status)}
    if not rss:
        return figures
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    figures["rss_mib"] = int(timed.stderr.strip().splitlines()[-1]) / 1024
    return figures


def login_link(i):
    return "quenlix://auth?code=" + f"bench{i:06d}".ljust(43, "x")
