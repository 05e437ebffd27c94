"""Start-up and memory: the shell against the bare window, and the size of the executable."""

import statistics
import subprocess
import tempfile
from pathlib import Path

from common import start_and_load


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


def executable_size(shell):
    with tempfile.TemporaryDirectory() as tmp:
        stripped = Path(tmp) / "quenlix"
        subprocess.run(["strip", "-o", str(stripped), str(shell)], check=True)
        return {"stripped_bytes": stripped.stat().st_size, "unstripped_bytes": shell.stat().st_size}
