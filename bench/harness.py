#!/usr/bin/env python3
"""Measures the shell against its targets. Run through bench/run, which builds the pieces and
gives this script an X display (Xvfb) and a private D-Bus session.

Every figure that is a ratio is taken in the same run as its baseline: the bare WebKitGTK
window (bench/bare_window.c) showing the same page of the same reference service. Each group
of figures is a module of its own (key_state, round_trips, key_to_page, startup,
second_start and storm, soak); what they share is common.py; the table is report.py."""

import argparse
import json
import os
import sys
import tempfile
from pathlib import Path

from common import ROOT, descendants, login_link, run_to_end, start_and_load
from key_state import bench_key_state
from key_to_page import bench_key_to_page_and_watcher, bench_portal_road
from report import check
from round_trips import bench_round_trips
from second_start import bench_second_starts
from soak import bench_soak
from startup import bench_startup, executable_size
from xtest import Xtest

sys.path.insert(0, str(ROOT / "dev"))
from reference.client import ServiceProcess  # noqa: E402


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
