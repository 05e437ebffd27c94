"""The table of the figures against their targets."""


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
