"""Storms of simultaneous second starts of the shell, each with a link of its own, against
the same crowd of a minimal GTK program registering on the bus; the links the page received."""

import os
import statistics
import threading
import time

from common import IDENTIFIER, login_link, summary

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


def bench_storms(service, build, shell, env, storm_size, storm_rounds):
    """The baseline's storm p50 (the median over the rounds) and the shell's storm figures,
    with the shell already running on the service page."""
    # The shell's storms, each with a link of its own, in turns with the same crowd of the
    # baseline program (what the machine gives any 100 simultaneous GTK starts that register
    # on the bus): each storm's p50, the medians over the rounds.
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
    register_p50 = statistics.median(baseline_p50s)
    return register_p50, {"starts": storm_size, "rounds": storm_rounds, "wall_ms": summary(walls),
                          "p50_ms": statistics.median(shell_p50s),
                          "ratio_p50_to_register_storm": statistics.median(shell_p50s) / register_p50,
                          "failed_starts": sum(1 for status in ended if status != 0),
                          "delivered": len(set(received) & set(links)), "lost": len(set(links) - set(received)),
                          "duplicates": len(received) - len(set(received))}
