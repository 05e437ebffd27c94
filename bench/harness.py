#!/usr/bin/env python3
"""Measures the shell against its targets. Run through bench/run, which builds the pieces and
gives this script an X display (Xvfb) and a private D-Bus session.

Every figure that is a ratio is taken in the same run as its baseline: the bare WebKitGTK
window (bench/bare_window.c) showing the same page of the same reference service."""

import argparse
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from soak import bench_soak
from xtest import Xtest, now_ms

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "dev"))
from reference.client import ServiceProcess  # noqa: E402

F13_KEYCODE = 191  # evdev 183 + 8; Xvfb's keymap names no keysym for it, the code still works
F8_KEYCODE = 74  # evdev 66 + 8


# -- small helpers -------------------------------------------------------------------------

def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def summary(values):
    return {"p50": statistics.median(values), "p99": percentile(values, 0.99), "n": len(values)}


# -- processes ----------------------------------------------------------------------------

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


# -- the measurements ---------------------------------------------------------------------

def bench_key_state(build, min_time):
    # Repetitions in random interleaving, so both see the same changes of machine load;
    # the figures are the medians over the repetitions.
    out = subprocess.run([str(build / "bench/key_state_bench"), "--benchmark_format=json",
                          f"--benchmark_min_time={min_time}", "--benchmark_repetitions=10",
                          "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    medians = {b["run_name"].split("/")[0]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}

    def figures(b):
        return {"p50": b["p50_us"], "p99": b["p99_us"], "mean": b["real_time"] / 1000}

    raw = medians["BM_RawRoundTrips"]
    result = {"raw_round_trips_us": figures(raw)}
    held = medians.get("BM_HeldKeyNames")
    if held is not None:
        result["held_key_names_us"] = figures(held)
        result["ratio_p50"] = held["p50_us"] / raw["p50_us"]
        result["ratio_p99"] = held["p99_us"] / raw["p99_us"]
    return result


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


def bench_startup(service, build, shell, env, runs, settle_s):
    bare_argv = [str(build / "bench/bare_window"), service.origin, service.cert]
    # "bare_again" is the bare window once more: how far apart two identical arms land is the
    # noise floor the shell's ratios have to be read against. "bare_no_gpu" has hardware
    # acceleration off as the shell has: the like-for-like baseline.
    arms = [("shell", [str(shell)]), ("bare", bare_argv), ("bare_again", bare_argv),
            ("bare_no_gpu", [str(build / "bench/bare_window"), "--no-gpu", service.origin, service.cert])]
    samples = {name: [] for name, _ in arms}
    # One warm-up round, then rounds in rotating order, so no arm always follows another.
    for i in range(runs + 1):
        for name, argv in arms[i % len(arms):] + arms[:i % len(arms)]:
            gui, figures = start_and_load(service, build, argv, env, settle_s)
            gui.stop()
            if i > 0:
                samples[name].append(figures)
    result = {}
    for name, runs_of in samples.items():
        result[name] = {key: statistics.median(r[key] for r in runs_of) for key in runs_of[0]}
    for key, label in (("dom_content_loaded_ms", "dom_content_loaded"), ("mapped_ms", "mapped"), ("pss_kib", "pss")):
        result["ratio_" + label] = result["shell"][key] / result["bare"][key]
        result["noise_" + label] = result["bare_again"][key] / result["bare"][key]
        result["ratio_no_gpu_" + label] = result["shell"][key] / result["bare_no_gpu"][key]
    return result


# performance.now() moves in whole milliseconds in WebKit, so each call is timed against the
# clock's edges: one whole millisecond of spinning on the clock gives the spin's pace (and
# starts the call just after an edge), the call runs, and spinning to the next edge measures
# what was left of that millisecond. The call took the milliseconds passed minus that rest.
ROUND_TRIP_JS = """
const times = [];
for (let i = 0; i < %(calls)d; i++) {
  let edge = performance.now(), now;
  while ((now = performance.now()) === edge);
  let spins = 0;
  edge = now;
  while ((now = performance.now()) === edge) spins++;
  const start = now;
  %(call)s
  const end = performance.now();
  let rest = 0;
  while (performance.now() === end) rest++;
  times.push(end + 1 - start - rest / spins);
}
return times;
"""
BRIDGE_CALL = "await quenlix.invoke('take_login_code', {});"
RAW_CALL = "await new Promise((r) => { window.__rawReply = r; webkit.messageHandlers.raw.postMessage(i); });"


def bench_round_trips(service, build, shell, env, rounds, calls):
    """Both windows open at once, their batches taken in turns, so that both meet the same
    load; the shell page is agent "main", the bare window's agent "bare"."""
    shell_gui, _ = start_and_load(service, build, [str(shell)], env, 0.5)
    bare_gui, _ = start_and_load(service, build,
                                 [str(build / "bench/bare_window"), service.origin + "?agent=bare", service.cert], env, 0.5)
    # The same raw round trip in a bare window whose web view is set up as the shell's is
    # (bare_window --like-shell): the like-for-like baseline. The default bare window stays
    # as the first baseline, reported next to it.
    like_gui, _ = start_and_load(service, build, [str(build / "bench/bare_window"), "--like-shell",
                                                  service.origin + "?agent=bare-like", service.cert], env, 0.5)
    arms = (("bridge", "main", BRIDGE_CALL), ("raw", "bare", RAW_CALL), ("raw_like_shell", "bare-like", RAW_CALL))
    samples = {name: [] for name, _, _ in arms}
    try:
        for name, agent, call in arms:  # warm-up
            service.run(ROUND_TRIP_JS % {"calls": 100, "call": call}, agent=agent)
        for i in range(rounds):  # the arms in turns, in rotating order
            for name, agent, call in arms[i % len(arms):] + arms[:i % len(arms)]:
                samples[name] += service.run(ROUND_TRIP_JS % {"calls": calls, "call": call}, agent=agent)
    finally:
        shell_gui.stop()
        bare_gui.stop()
        like_gui.stop()
    out = {name + "_ms": summary(values) for name, values in samples.items()}
    out["ratio_p50"] = out["bridge_ms"]["p50"] / out["raw_ms"]["p50"]
    out["ratio_p99"] = out["bridge_ms"]["p99"] / out["raw_ms"]["p99"]
    out["ratio_like_shell_p50"] = out["bridge_ms"]["p50"] / out["raw_like_shell_ms"]["p50"]
    out["ratio_like_shell_p99"] = out["bridge_ms"]["p99"] / out["raw_like_shell_ms"]["p99"]
    return out


def thread_stats(pid):
    """tid -> (cpu ns, voluntary context switches) for every thread of pid. A thread that
    sleeps and wakes up switches voluntarily once per wake-up."""
    stats = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            cpu_ns = int((task / "schedstat").read_text().split()[0])
            status = (task / "status").read_text()
        except OSError:
            continue
        switches = next(int(line.split()[1]) for line in status.splitlines()
                        if line.startswith("voluntary_ctxt_switches:"))
        stats[int(task.name)] = (cpu_ns, switches)
    return stats


def process_cpu_ns(pid):
    return sum(cpu for cpu, _ in thread_stats(pid).values())


def bench_key_to_page_and_watcher(service, build, shell, env, presses, idle_s):
    out = {}
    gui, _ = start_and_load(service, build, [str(shell)], env, 1.0)
    xtest = Xtest()
    try:
        # The watcher: the thread that starts waking every 20 ms once a key is bound.
        before = thread_stats(gui.pid)
        service.run("return await quenlix.invoke('set_ptt_key', {key: 'F13'})")
        time.sleep(3.0)
        after = thread_stats(gui.pid)
        watcher = max(after, key=lambda t: after[t][1] - before.get(t, (0, 0))[1])

        t0, cpu0, proc0 = time.monotonic(), thread_stats(gui.pid)[watcher][0], process_cpu_ns(gui.pid)
        time.sleep(idle_s)
        elapsed = time.monotonic() - t0
        out["watcher_bound_cpu_percent"] = (thread_stats(gui.pid)[watcher][0] - cpu0) / 1e9 / elapsed * 100
        out["process_bound_idle_cpu_percent"] = (process_cpu_ns(gui.pid) - proc0) / 1e9 / elapsed * 100

        latencies = []
        seq = service.clear()
        for _ in range(presses):
            time.sleep(random.uniform(0.020, 0.060))  # a random phase against the 20 ms poll
            pressed = xtest.key(F13_KEYCODE, True)
            down = service.wait_report(seq, channel="event", event="ptt")
            seq = down["seq"]
            if down["body"]["payload"] is not True:
                raise RuntimeError(f"expected ptt true, got {down['body']}")
            # Date.now() in the page is floored to whole milliseconds: +0.5 makes it unbiased.
            latencies.append(down["body"]["wall"] + 0.5 - pressed)
            time.sleep(random.uniform(0.030, 0.060))
            xtest.key(F13_KEYCODE, False)
            up = service.wait_report(seq, channel="event", event="ptt")
            seq = up["seq"]
            if up["body"]["payload"] is not False:
                raise RuntimeError(f"expected ptt false, got {up['body']}")
        out["key_to_page_ms"] = summary(latencies)
        out["key_to_page_ms"]["min"] = min(latencies)
        out["key_to_page_ms"]["max"] = max(latencies)

        service.run("return await quenlix.invoke('set_ptt_key', {key: null})")
        time.sleep(2.5)  # the last 20 ms sleep, then the 1 s ones
        t0, switches0 = time.monotonic(), thread_stats(gui.pid)[watcher][1]
        cpu0 = thread_stats(gui.pid)[watcher][0]
        time.sleep(idle_s)
        elapsed = time.monotonic() - t0
        stats = thread_stats(gui.pid)[watcher]
        out["watcher_unbound_wakeups_per_s"] = (stats[1] - switches0) / elapsed
        out["watcher_unbound_cpu_percent"] = (stats[0] - cpu0) / 1e9 / elapsed * 100
    finally:
        xtest.close()
        gui.stop()
    return out


def bench_portal_road(service, build, shell, env, presses):
    """Key to page on the desktop's global-shortcuts road beside the X11 road, in one run.
    The real portal frontend with the test backend of tests/e2e/portal on the bench's bus;
    F8 bound, so the shell holds one shortcut with F8 as its trigger. Each round presses once
    on each road, in random order: X11, an XTEST key event by keycode 74 (the clock read
    just before it); portal, the backend's Activated (the clock read just before the signal
    goes out: what a desktop's own backend spends from the key to the signal is not in it).
    Both roads end in the same 20 ms watcher poll and the same event delivery."""
    sys.path.insert(0, str(ROOT / "tests" / "e2e" / "portal"))
    from fixture import GlobalShortcutsPortal

    portal_env = dict(env, XDG_CURRENT_DESKTOP="QuenlixBench")
    out = {}
    with GlobalShortcutsPortal(portal_env) as portal:
        # Started as in a Wayland session: only there does the shell bind through the portal.
        gui, _ = start_and_load(service, build, [str(shell)], dict(env, XDG_SESSION_TYPE="wayland"), 1.0)
        xtest = Xtest()
        try:
            service.run("return await quenlix.invoke('set_ptt_key', {key: 'F8'})")
            deadline = time.monotonic() + 20
            while [(b["id"], b["trigger"]) for b in portal.bound()] != [("push-to-talk", "F8")]:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"the shortcut was not bound: {portal.bound()}")
                time.sleep(0.05)
            time.sleep(1.0)
            roads = {
                "x11": (lambda: xtest.key(F8_KEYCODE, True), lambda: xtest.key(F8_KEYCODE, False)),
                "portal": (lambda: portal.activate("push-to-talk")["wall"],
                           lambda: portal.deactivate("push-to-talk")["wall"]),
            }
            latencies = {name: [] for name in roads}
            seq = service.clear()
            for _ in range(presses):
                for name in random.sample(sorted(roads), len(roads)):
                    press, release = roads[name]
                    time.sleep(random.uniform(0.020, 0.060))  # a random phase against the 20 ms poll
                    pressed = press()
                    down = service.wait_report(seq, channel="event", event="ptt")
                    seq = down["seq"]
                    if down["body"]["payload"] is not True:
                        raise RuntimeError(f"{name}: expected ptt true, got {down['body']}")
                    latencies[name].append(down["body"]["wall"] + 0.5 - pressed)
                    time.sleep(random.uniform(0.030, 0.060))
                    release()
                    up = service.wait_report(seq, channel="event", event="ptt")
                    seq = up["seq"]
                    if up["body"]["payload"] is not False:
                        raise RuntimeError(f"{name}: expected ptt false, got {up['body']}")
            service.run("return await quenlix.invoke('set_ptt_key', {key: null})")
        finally:
            xtest.close()
            gui.stop()
    for name, values in latencies.items():
        out[name + "_key_to_page_ms"] = summary(values)
    out["ratio_p50"] = out["portal_key_to_page_ms"]["p50"] / out["x11_key_to_page_ms"]["p50"]
    out["ratio_p99"] = out["portal_key_to_page_ms"]["p99"] / out["x11_key_to_page_ms"]["p99"]
    return out


IDENTIFIER = json.loads((ROOT / "config" / "app.json").read_text())["identifier"]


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


def medians(samples):
    return {key: statistics.median(s[key] for s in samples) for key in ("wall_ms", "cpu_ms", "rss_mib")}


def login_link(i):
    return "quenlix://auth?code=" + f"bench{i:06d}".ljust(43, "x")


COLLECT_LINKS_JS = """
window.__benchLinks = [];
await quenlix.listen('deep-link://new-url', (e) => window.__benchLinks.push(...e.payload));
return true;
"""


def storm_of(argvs, env):
    """Starts every argv at once: the wall ms of each from its spawn to its end, and the exit
    statuses."""
    quiet = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    started = {os.posix_spawn(argv[0], argv, env, file_actions=quiet): time.monotonic() for argv in argvs}
    ended = {}

    def reap(pid):
        _, status, _ = os.wait4(pid, 0)
        ended[pid] = (time.monotonic(), os.waitstatus_to_exitcode(status))
    threads = [threading.Thread(target=reap, args=(pid,)) for pid in started]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return [(ended[pid][0] - t0) * 1000 for pid, t0 in started.items()], [status for _, status in ended.values()]


def bench_second_starts(service, build, shell, env, reference, runs, storm_size, storm_rounds):
    """Second starts against a running shell: each alone, against a minimal GTK program that
    registers an application on the bus (bench/register_app, as a second instance and under
    an identifier of its own) and, with --reference-shell, an earlier build's second start;
    then a storm of simultaneous second starts, each with a link of its own."""
    gui, _ = start_and_load(service, build, [str(shell)], env, 1.0)
    try:
        arms = [("second_start", [str(shell), login_link(0)]),
                ("register_as_second", [str(build / "bench/register_app"), IDENTIFIER]),
                ("register_alone", [str(build / "bench/register_app"), "com.quenlix.bench.register"])]
        if reference:
            arms.append(("reference_second_start", [str(reference), login_link(0)]))
        samples = {name: [] for name, _ in arms}
        for i in range(runs + 1):  # one warm-up round, then rounds in rotating order
            for name, argv in arms[i % len(arms):] + arms[:i % len(arms)]:
                figures = run_to_end(argv, env)
                if figures["status"] != 0:
                    raise RuntimeError(f"{name} ended with {figures['status']}")
                if i > 0:
                    samples[name].append(figures)
        out = {name: medians(values) for name, values in samples.items()}

        # Storms of the shell's second starts, each with a link of its own, in turns with the
        # same crowd of the baseline program (what the machine gives any 100 simultaneous GTK
        # starts that register on the bus): each storm's p50, the medians over the rounds.
        service.run(COLLECT_LINKS_JS)
        baseline_p50s, shell_p50s, walls, ended, links = [], [], [], [], []
        for i in range(storm_rounds):
            baseline_walls, _ = storm_of([[str(build / "bench/register_app"), IDENTIFIER]] * storm_size, env)
            baseline_p50s.append(statistics.median(baseline_walls))
            round_links = [login_link(i * storm_size + k) for k in range(1, storm_size + 1)]
            round_walls, round_ended = storm_of([[str(shell), link] for link in round_links], env)
            shell_p50s.append(statistics.median(round_walls))
            walls += round_walls
            ended += round_ended
            links += round_links
        received = []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            received = service.run("return window.__benchLinks;")
            if len(received) >= len(links):
                break
            time.sleep(0.2)
        out["register_storm_p50_ms"] = statistics.median(baseline_p50s)
        out["register_storm_ratio_p50_to_alone"] = out["register_storm_p50_ms"] / out["register_as_second"]["wall_ms"]
        out["storm"] = {"starts": storm_size, "rounds": storm_rounds, "wall_ms": summary(walls),
                        "p50_ms": statistics.median(shell_p50s),
                        "ratio_p50_to_register_storm": statistics.median(shell_p50s) / out["register_storm_p50_ms"],
                        "failed_starts": sum(1 for status in ended if status != 0),
                        "delivered": len(set(received) & set(links)), "lost": len(set(links) - set(received)),
                        "duplicates": len(received) - len(set(received))}
    finally:
        gui.stop()
    alone = out["second_start"]["wall_ms"]
    out["ratio_wall_to_register_as_second"] = alone / out["register_as_second"]["wall_ms"]
    out["ratio_wall_to_register_alone"] = alone / out["register_alone"]["wall_ms"]
    out["storm"]["ratio_p50_to_alone"] = out["storm"]["p50_ms"] / alone
    out["storm"]["ratio_p99_to_alone"] = out["storm"]["wall_ms"]["p99"] / alone
    if reference:
        out["ratio_rss_to_reference"] = out["second_start"]["rss_mib"] / out["reference_second_start"]["rss_mib"]
        out["ratio_cpu_to_reference"] = out["second_start"]["cpu_ms"] / out["reference_second_start"]["cpu_ms"]
    return out


def executable_size(shell):
    with tempfile.TemporaryDirectory() as tmp:
        stripped = Path(tmp) / "quenlix"
        subprocess.run(["strip", "-o", str(stripped), str(shell)], check=True)
        return {"stripped_bytes": stripped.stat().st_size, "unstripped_bytes": shell.stat().st_size}


# -- report -------------------------------------------------------------------------------

def check(results):
    """(what, measured, target, met) for each target."""
    rows = []

    def row(what, value, target, met):
        rows.append((what, value, target, met))

    ks = results.get("key_state")
    if ks and "ratio_p50" in ks:
        row("held_key_names / raw round trips (p50)", f"{ks['ratio_p50']:.2f}×", "≤ 1.1×", ks["ratio_p50"] <= 1.1)
    rt = results.get("round_trips")
    if rt:
        row("bridge / raw evaluate_javascript round trip (p50)",
            f"{rt['bridge_ms']['p50']:.3f} / {rt['raw_ms']['p50']:.3f} ms = {rt['ratio_p50']:.2f}×", "≤ 1.1×",
            rt["ratio_p50"] <= 1.1)
        row("bridge / raw round trip in a bare window set up like the shell's (p50)",
            f"{rt['bridge_ms']['p50']:.3f} / {rt['raw_like_shell_ms']['p50']:.3f} ms = "
            f"{rt['ratio_like_shell_p50']:.2f}×", "≤ 1.1×", rt["ratio_like_shell_p50"] <= 1.1)
        row("bridge / raw round trip, single calls (p99)",
            f"{rt['bridge_ms']['p99']:.3f} / {rt['raw_ms']['p99']:.3f} ms = {rt['ratio_p99']:.2f}×", "—", None)
    kp = results.get("input")
    if kp:
        k = kp["key_to_page_ms"]
        row("key to page p50", f"{k['p50']:.1f} ms", "≤ 11 ms", k["p50"] <= 11)
        row("key to page p99", f"{k['p99']:.1f} ms", "≤ 21 ms", k["p99"] <= 21)
        row("watcher, key bound: CPU of one core", f"{kp['watcher_bound_cpu_percent']:.2f} %", "≤ 1 %",
            kp["watcher_bound_cpu_percent"] <= 1)
        row("watcher, no key: wake-ups", f"{kp['watcher_unbound_wakeups_per_s']:.2f} /s", "≤ 1 /s",
            kp["watcher_unbound_wakeups_per_s"] <= 1.05)
    pr = results.get("portal")
    if pr:
        row("key to page, portal road / X11 road (p50)",
            f"{pr['portal_key_to_page_ms']['p50']:.1f} / {pr['x11_key_to_page_ms']['p50']:.1f} ms = "
            f"{pr['ratio_p50']:.2f}×", "—", None)
        row("key to page, portal road / X11 road (p99)",
            f"{pr['portal_key_to_page_ms']['p99']:.1f} / {pr['x11_key_to_page_ms']['p99']:.1f} ms = "
            f"{pr['ratio_p99']:.2f}×", "—", None)
    st = results.get("startup")
    if st:
        for label, what, target in (("mapped", "start-up to window mapped", None),
                                    ("dom_content_loaded", "start-up to DOMContentLoaded", 1.05),
                                    ("pss", "total PSS", 1.05)):
            r, like = st["ratio_" + label], st["ratio_no_gpu_" + label]
            row(f"{what} / bare", f"{r:.2f}× (bare/bare {st['noise_' + label]:.2f}×)",
                "—" if target is None else f"≤ {target}×", None if target is None else r <= target)
            row(f"{what} / bare without GPU", f"{like:.2f}×", "—" if target is None else f"≤ {target}×",
                None if target is None else like <= target)
    ss = results.get("second_start")
    if ss:
        worse = max(ss["ratio_wall_to_register_as_second"], ss["ratio_wall_to_register_alone"])
        row("second start / GTK program registering on the bus (wall, the worse of the two)",
            f"{worse:.2f}× ({ss['ratio_wall_to_register_as_second']:.2f}× as a second instance, "
            f"{ss['ratio_wall_to_register_alone']:.2f}× alone)", "≤ 1.1×", worse <= 1.1)
        row("second start / register_app as a second instance: peak RSS",
            f"{ss['second_start']['rss_mib']:.1f} / {ss['register_as_second']['rss_mib']:.1f} MiB", "—", None)
        if "ratio_rss_to_reference" in ss:
            row("second start peak RSS / the reference build's", f"{ss['ratio_rss_to_reference']:.2f}×", "≤ 0.3×",
                ss["ratio_rss_to_reference"] <= 0.3)
        st = ss["storm"]
        row(f"storm of {st['starts']} second starts / the same storm of register_app (p50)",
            f"{st['p50_ms']:.0f} / {ss['register_storm_p50_ms']:.0f} ms = {st['ratio_p50_to_register_storm']:.2f}× "
            f"(to one start alone: {st['ratio_p50_to_alone']:.2f}× against "
            f"{ss['register_storm_ratio_p50_to_alone']:.2f}×)", "≤ 1.1×", st["ratio_p50_to_register_storm"] <= 1.1)
        total = st["starts"] * st["rounds"]
        row(f"storms: links delivered / lost / twice", f"{st['delivered']} / {st['lost']} / {st['duplicates']}",
            f"{total} / 0 / 0", st["delivered"] == total and st["duplicates"] == 0)
    soak = results.get("soak")
    if soak:
        growth = soak["growth"]
        for kind in ("ui", "web", "network"):
            ours, bare = growth["shell"].get(kind, {}), growth["bare"].get(kind, {})
            for figure, unit in (("rss_kib", "KiB"), ("pss_kib", "KiB"), ("fds", ""), ("threads", ""),
                                 ("x_connections", ""), ("dbus_connections", "")):
                if figure not in ours:
                    continue
                mine = ours[figure]["per_1000_ops"]
                theirs = bare.get(figure, {}).get("per_1000_ops", 0.0)
                # Memory is judged against the engine's own growth (within 64 KiB per thousand);
                # counts must end no higher than they were after the warm-up.
                met = (mine <= max(theirs, 0.0) + 64 if unit
                       else ours[figure]["last"] <= ours[figure]["first"])
                row(f"soak, {kind} process: {figure} growth per 1000 operations (bare window's)",
                    f"{mine:+.1f} {unit} ({theirs:+.1f})".replace("  ", " "), "flat", met)
    size = results.get("executable")
    if size:
        mb = size["stripped_bytes"] / 1e6
        row("stripped executable", f"{mb:.2f} MB", "≤ 1.5 MB", mb <= 1.5)
    return rows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", type=Path, required=True)
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--state-dir", type=Path, required=True)
    p.add_argument("--quick", action="store_true", help="fewer runs, for trying the harness")
    p.add_argument("--out", type=Path, default=None, help="write the results as JSON here")
    p.add_argument("--reference-shell", type=Path, default=None,
                   help="an earlier build's quenlix, whose second start is measured beside this one's")
    p.add_argument("--only", choices=("key_state", "round_trips", "input", "portal", "startup", "second_start", "soak"),
                   default=None, help="take this one group of figures only (soak runs only when named)")
    p.add_argument("--soak-scale", type=float, default=1.0,
                   help="the soak's counts times this (1: 10,000 presses and calls, 1,000 second starts...)")
    p.add_argument("--soak-kinds", default=None,
                   help="comma-separated kinds of operation the soak runs (presses,calls,second_starts,captures,"
                        "reloads; every kind by default), to run them apart")
    args = p.parse_args()

    shell = args.build / "src/quenlix"
    runs, presses, idle_s, rounds, calls = (2, 40, 3.0, 2, 200) if args.quick else (10, 200, 10.0, 10, 400)
    profile = tempfile.TemporaryDirectory(prefix="quenlix-bench-")
    env = dict(os.environ,
               XDG_DATA_HOME=f"{profile.name}/data", XDG_CACHE_HOME=f"{profile.name}/cache",
               XDG_CONFIG_HOME=f"{profile.name}/config", NO_AT_BRIDGE="1")
    env.pop("QUENLIX_PTT_LOG", None)

    results = {"load_average_at_start": os.getloadavg()[0], "cores": os.cpu_count()}
    service = ServiceProcess(args.port, args.state_dir)
    try:
        def wanted(group):
            return args.only in (None, group)

        if wanted("key_state"):
            print("key state …", file=sys.stderr)
            results["key_state"] = bench_key_state(args.build, 0.2 if args.quick else 1)
        if shell.exists():
            if wanted("round_trips"):
                print("round trips …", file=sys.stderr)
                results["round_trips"] = bench_round_trips(service, args.build, shell, env, rounds, calls)
            if wanted("input"):
                print("key to page and watcher …", file=sys.stderr)
                results["input"] = bench_key_to_page_and_watcher(service, args.build, shell, env, presses, idle_s)
            if wanted("portal"):
                print("key to page on the portal road …", file=sys.stderr)
                results["portal"] = bench_portal_road(service, args.build, shell, env, presses)
            if wanted("startup"):
                print("start-up and memory …", file=sys.stderr)
                results["startup"] = bench_startup(service, args.build, shell, env, runs, 2.0)
            if wanted("second_start"):
                print("second starts …", file=sys.stderr)
                results["second_start"] = bench_second_starts(service, args.build, shell, env, args.reference_shell,
                                                              5 if args.quick else 20, 100, 1 if args.quick else 3)
            if args.only == "soak":
                print("soak …", file=sys.stderr)
                xtest = Xtest()
                try:
                    results["soak"] = bench_soak(service, args.build, shell, env, args.soak_scale, 10, descendants,
                                                 start_and_load, login_link, run_to_end, xtest,
                                                 args.soak_kinds.split(",") if args.soak_kinds else None)
                finally:
                    xtest.close()
            if args.only is None:
                results["executable"] = executable_size(shell)
        else:
            print(f"no shell at {shell}: only the key-state figures", file=sys.stderr)
    finally:
        service.stop()
        profile.cleanup()

    results["load_average_at_end"] = os.getloadavg()[0]
    text = json.dumps(results, indent=2)
    if args.out:
        args.out.write_text(text + "\n")
    print(text)
    print()
    print("| figure | measured | target | met |")
    print("|---|---|---|---|")
    for what, value, target, met in check(results):
        print(f"| {what} | {value} | {target} | {'—' if met is None else 'yes' if met else 'NO'} |")


if __name__ == "__main__":
    main()
