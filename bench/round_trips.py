"""The bridge round trip against a raw evaluate_javascript round trip, each call timed alone."""

from common import start_and_load, summary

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
  // A tick the thread slept through counts no spins and would divide by zero below: the
  // call waits for a tick that was counted.
  if (spins === 0) { i--; continue; }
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
