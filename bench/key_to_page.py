"""Key to page on the X11 road and on the desktop's global-shortcuts portal road, and what the
push-to-talk watcher costs while a key is bound and while none is."""

import random
import sys
import time
from pathlib import Path

from common import F13_KEYCODE, ROOT, start_and_load, summary
from xtest import Xtest

F8_KEYCODE = 74  # evdev 66 + 8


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
