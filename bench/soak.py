"""A long session: one shell through push-to-talk presses, page calls with their answers and
events, second starts with links, reloads and key captures, with the bare window beside it
taking raw round trips and reloads, so that the engine's own growth is measured in the same
run. Run by harness.py (`bench/run --only soak`); never part of a plain `bench/run`.

Each program's web view gets half the presses' key events (the X focus moves between them),
so the engine's own growth from key events is in the baseline too.

The work is done in cycles, a slice of every kind of operation each; after every cycle the
memory (RSS, PSS), open descriptors, threads and X and D-Bus connections of every process of
both programs are sampled. The figure is each one's growth per thousand operations after the
warm-up cycles: the least-squares slope over the remaining samples."""

import os
import re
import shlex
import subprocess
import sys
import time
from pathlib import Path

F13_KEYCODE = 191

# The full session; --soak-scale multiplies every count (a shorter run keeps the proportions).
FULL = {"presses": 10_000, "calls": 10_000, "second_starts": 1_000, "reloads": 100, "captures": 100}

CALLS_JS = """
let answered = 0;
for (let i = 0; i < %(calls)d; i++) {
  await quenlix.invoke('take_login_code', {});
  if (i %% 10 === 0) {
    const stop = await quenlix.listen('soak-never-sent', () => {});
    await stop();
  }
  answered++;
}
return answered;
"""
# The raw call posts a text of the bridge call's shape and size: WebKit makes every posted
# string a JavaScript value in the UI process, garbage for its collector as the bridge's are.
RAW_CALLS_JS = """
const key = '0123456789abcdef0123456789abcdef';
for (let i = 0; i < %(calls)d; i++) {
  const text = JSON.stringify({ key, id: i + 1, cmd: 'take_login_code', args: {} });
  await new Promise((r) => { window.__rawReply = r; webkit.messageHandlers.raw.postMessage(text); });
}
return %(calls)d;
"""
LISTEN_JS = """
window.__soak = { ptt: 0, links: 0 };
await quenlix.listen('ptt', () => { window.__soak.ptt++; });
await quenlix.listen('deep-link://new-url', (e) => { window.__soak.links += e.payload.length; });
return true;
"""
CAPTURE_JS = """
window.__soakCapture = 'waiting';
quenlix.invoke('capture_key', {}).then((v) => { window.__soakCapture = v; },
                                       (e) => { window.__soakCapture = 'failed: ' + e; });
return true;
"""


def process_figures(pid):
    """RSS and PSS (KiB), open descriptors, threads and the inodes of its sockets."""
    figures = {"rss_kib": 0, "pss_kib": 0, "fds": 0, "threads": 0, "sockets": set()}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Rss:"):
                figures["rss_kib"] = int(line.split()[1])
            elif line.startswith("Pss:"):
                figures["pss_kib"] = int(line.split()[1])
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("Threads:"):
                figures["threads"] = int(line.split()[1])
        for fd in Path(f"/proc/{pid}/fd").iterdir():
            figures["fds"] += 1
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            found = re.fullmatch(r"socket:\[(\d+)\]", target)
            if found:
                figures["sockets"].add(found.group(1))
    except OSError:
        pass
    return figures


def mapping_rss(pid):
    """RSS (KiB) of a process by what is mapped: a file's path, [heap], [stack], or [anon] for
    anonymous memory (malloc's arenas and JavaScriptCore's heap alike)."""
    out = {}
    name = None
    try:
        for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                name = fields[5] if len(fields) > 5 else "[anon]"
            elif fields and fields[0] == "Rss:":
                out[name] = out.get(name, 0) + int(fields[1])
    except OSError:
        pass
    return out


def mapping_growth(before, after, most=8):
    """The mappings whose RSS changed most, largest first: [(name, KiB)]."""
    changed = {k: after.get(k, 0) - before.get(k, 0) for k in set(before) | set(after)}
    return sorted(((k, v) for k, v in changed.items() if v), key=lambda kv: -abs(kv[1]))[:most]


def thread_names(pid):
    """How many threads of a process go by each name (/proc/PID/task/*/comm)."""
    names = {}
    try:
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                name = (task / "comm").read_text().strip()
            except OSError:
                continue
            names[name] = names.get(name, 0) + 1
    except OSError:
        pass
    return dict(sorted(names.items()))


def ui_memory(pid):
    f = process_figures(pid)
    return {"rss_kib": f["rss_kib"], "pss_kib": f["pss_kib"]}


def server_ends():
    """The X server's and the session bus's end of every connection to them: socket inode of
    the client end -> "x" or "dbus", from `ss` (an accepted socket carries the listening name)."""
    bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    bus_path = re.search(r"(?:path|abstract)=([^,;]+)", bus)
    bus_path = bus_path.group(1) if bus_path else None
    ends = {}
    out = subprocess.run(["ss", "-xaH"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        # Netid State Recv-Q Send-Q Local-Address Port Peer-Address Port
        if len(fields) < 8:
            continue
        local, peer = fields[4], fields[7]
        if ".X11-unix/X" in local:
            ends[peer] = "x"
        elif bus_path and bus_path in local:
            ends[peer] = "dbus"
    return ends


def sample(programs, descendants):
    """{program: {process kind: figures}} for every process of every program."""
    ends = server_ends()
    out = {}
    for name, pid in programs.items():
        per_kind = {}
        for p in descendants(pid):
            try:
                comm = Path(f"/proc/{p}/comm").read_text().strip()
            except OSError:
                continue
            if comm == "map_timer":
                continue
            kind = "web" if "WebProcess" in comm or comm.startswith("WebKitWeb") else \
                "network" if "Network" in comm else "ui"
            f = process_figures(p)
            f["x_connections"] = sum(1 for s in f["sockets"] if ends.get(s) == "x")
            f["dbus_connections"] = sum(1 for s in f["sockets"] if ends.get(s) == "dbus")
            del f["sockets"]
            total = per_kind.setdefault(kind, {k: 0 for k in f} | {"processes": 0})
            for k, v in f.items():
                total[k] += v
            total["processes"] += 1
        out[name] = per_kind
    return out


def slope(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    var = sum((x - mx) ** 2 for x in xs)
    return 0.0 if var == 0 else sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / var


def growth(samples, operations, warm_up):
    """Per program, process kind and figure: the growth per thousand operations, least squares
    over the samples after the warm-up, and the first and last values there."""
    kept = list(zip(operations, samples))[warm_up:]
    xs = [ops / 1000 for ops, _ in kept]
    out = {}
    for program in samples[0]:
        for kind in samples[-1][program]:
            for figure in samples[-1][program][kind]:
                ys = [s[program].get(kind, {}).get(figure, 0) for _, s in kept]
                out.setdefault(program, {}).setdefault(kind, {})[figure] = {
                    "per_1000_ops": slope(xs, ys), "first": ys[0], "last": ys[-1]}
    return out


def bench_soak(service, build, shell, env, scale, cycles, descendants, start_and_load, login_link, run_to_end,
               xtest, kinds=None):
    """kinds: the kinds of operation to run (every kind when None), to find which one grows."""
    unknown = set(kinds or ()) - set(FULL)
    if unknown:
        raise ValueError(f"no such kind of soak operation: {', '.join(sorted(unknown))} (kinds: {', '.join(FULL)})")
    counts = {k: max(cycles, int(v * scale)) if kinds is None or k in kinds else 0 for k, v in FULL.items()}
    per_cycle = {k: max(1, v // cycles) if v else 0 for k, v in counts.items()}
    # QUENLIX_SOAK_WRAPPER, e.g. "valgrind --tool=memcheck --vgdb=yes", runs the shell's UI
    # process under that command (its second starts run as they are), to look inside it.
    wrapper = shlex.split(os.environ.get("QUENLIX_SOAK_WRAPPER", ""))
    shell_gui, _ = start_and_load(service, build, [*wrapper, str(shell)], env, 1.0)
    bare_gui, _ = start_and_load(service, build,
                                 [str(build / "bench/bare_window"), service.origin + "?agent=bare", service.cert], env,
                                 1.0)
    programs = {"shell": shell_gui.pid, "bare": bare_gui.pid}
    samples, operations = [], []
    done = {k: 0 for k in counts}
    shell_ops = 0
    bare_ops = 0
    link = 0
    captures = {}
    warm_up = min(2, cycles - 1)
    ui_mappings = []
    ui_threads = {}
    heard = {"ptt": 0, "links": 0}  # events the page heard, over every document
    try:
        service.run("return await quenlix.invoke('set_ptt_key', {key: 'F13'})")
        service.run(LISTEN_JS)
        time.sleep(1.0)
        samples.append(sample(programs, descendants))
        operations.append(0)
        t0 = time.monotonic()
        phase_growth = {k: {"rss_kib": 0, "pss_kib": 0, "operations": 0} for k in counts}
        last = ui_memory(shell_gui.pid)

        def phase_done(kind, cycle):
            # What the shell's UI process grew by in this phase, counted after the warm-up.
            nonlocal last
            now = ui_memory(shell_gui.pid)
            if cycle >= warm_up and per_cycle[kind]:
                for figure in ("rss_kib", "pss_kib"):
                    phase_growth[kind][figure] += now[figure] - last[figure]
                phase_growth[kind]["operations"] += per_cycle[kind]
            last = now

        def focus(name):
            if not xtest.focus(programs[name]):
                raise RuntimeError(f"no window of the {name} program to focus")
            time.sleep(0.1)

        for cycle in range(cycles):
            # Half the presses with the X focus on the shell, half on the bare window: the
            # engine's own handling of key events (it grows with every key event a focused
            # web view gets) is then the same in both, while the shell's watcher hears all.
            for i in range(per_cycle["presses"]):
                if i in (0, per_cycle["presses"] // 2):
                    focus("shell" if i == 0 else "bare")
                xtest.key(F13_KEYCODE, True)
                time.sleep(0.025)  # longer than the watcher's 20 ms poll
                xtest.key(F13_KEYCODE, False)
                time.sleep(0.025)
            focus("shell")
            done["presses"] += per_cycle["presses"]
            phase_done("presses", cycle)
            service.run(CALLS_JS % {"calls": per_cycle["calls"]}, timeout=600)
            service.run(RAW_CALLS_JS % {"calls": per_cycle["calls"]}, agent="bare", timeout=600)
            done["calls"] += per_cycle["calls"]
            phase_done("calls", cycle)
            for _ in range(per_cycle["second_starts"]):
                link += 1
                figures = run_to_end([str(shell), login_link(link)], env, rss=False)
                if figures["status"] != 0:
                    raise RuntimeError(f"a second start ended with {figures['status']}")
            done["second_starts"] += per_cycle["second_starts"]
            phase_done("second_starts", cycle)
            for _ in range(per_cycle["captures"]):
                service.run(CAPTURE_JS)
                time.sleep(0.05)
                xtest.key(F13_KEYCODE, True)
                deadline = time.monotonic() + 10
                while (answer := service.run("return window.__soakCapture;")) == "waiting":
                    if time.monotonic() > deadline:
                        raise RuntimeError("a key capture was never answered")
                    time.sleep(0.02)
                xtest.key(F13_KEYCODE, False)
                captures[str(answer)] = captures.get(str(answer), 0) + 1
                time.sleep(0.6)  # the capture keeps browser keys off half a second after
            done["captures"] += per_cycle["captures"]
            phase_done("captures", cycle)
            for _ in range(per_cycle["reloads"]):
                for name, count in service.run("return window.__soak;").items():
                    heard[name] += count
                for agent in ("main", "bare"):
                    after = service.clear()
                    service.run("setTimeout(() => location.reload(), 0); return true;", agent=agent)
                    service.wait_report(after, channel="load")
                time.sleep(0.3)
                service.run("return await quenlix.invoke('set_ptt_key', {key: 'F13'})")
                service.run(LISTEN_JS)
            done["reloads"] += per_cycle["reloads"]
            phase_done("reloads", cycle)
            shell_ops = sum(done.values())
            bare_ops += per_cycle["calls"] + per_cycle["reloads"]
            time.sleep(0.5)
            samples.append(sample(programs, descendants))
            operations.append(shell_ops)
            if cycle + 1 == warm_up:
                mappings_after_warm_up = mapping_rss(shell_gui.pid)
                threads_after_warm_up = thread_names(shell_gui.pid)
            print(f"soak: cycle {cycle + 1}/{cycles}, {shell_ops} operations, {time.monotonic() - t0:.0f} s",
                  flush=True, file=sys.stderr)
        for name, count in service.run("return window.__soak;").items():
            heard[name] += count
        ui_mappings = mapping_growth(mappings_after_warm_up, mapping_rss(shell_gui.pid))
        ui_threads = {"after_warm_up": threads_after_warm_up, "end": thread_names(shell_gui.pid)}
    finally:
        shell_gui.stop()
        bare_gui.stop()
    return {"scale": scale, "cycles": cycles, "warm_up_cycles": warm_up, "operations": done,
            "bare_operations": bare_ops, "captures_answered": captures, "events_heard": heard,
            "growth": growth(samples, operations, warm_up),
            "shell_ui_growth_by_kind_per_1000": {
                k: {f: v[f] * 1000 / max(1, v["operations"]) for f in ("rss_kib", "pss_kib")}
                for k, v in phase_growth.items() if v["operations"]},
            "shell_ui_mapping_growth_kib": ui_mappings,
            "shell_ui_threads_by_name": ui_threads,
            # Every sample, for the curve: does a figure climb steadily or level off?
            "operations_at_samples": operations, "samples": samples}
