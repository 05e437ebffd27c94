"""held_key_names against the raw X round trips it is made of (bench/key_state_bench.cpp)."""

import json
import subprocess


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
