"""Second starts against a running shell, each alone, against a minimal GTK program that
registers an application on the bus; the storms of them are storm.py's."""

import statistics

from common import IDENTIFIER, login_link, run_to_end, start_and_load
from storm import bench_storms


def medians(samples):
    return {key: statistics.median(s[key] for s in samples) for key in ("wall_ms", "cpu_ms", "rss_mib")}


def bench_second_starts(service, build, shell, env, reference, runs, storm_size, storm_rounds):
    """Second starts against a running shell: each alone, against a minimal GTK program that
    registers an application on the bus (bench/register_app, as a second instance and under
    an identifier of its own) and, with --reference-shell, an earlier build's second start;
    then storms of simultaneous second starts (storm.py)."""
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
        register_storm_p50, storm = bench_storms(service, build, shell, env, storm_size, storm_rounds)
        out["register_storm_p50_ms"] = register_storm_p50
        out["register_storm_ratio_p50_to_alone"] = register_storm_p50 / out["register_as_second"]["wall_ms"]
        out["storm"] = storm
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
