"""The demo's link handler (dev/link-handler): a login link opened through xdg-open in its
generic mode reaches the running shell, and the user's previous handler comes back."""
import re
import subprocess

from harness import CODE, ROOT, Failure, check, equal, test, wait_for, Shell

HANDLER = ROOT / "dev" / "link-handler"
# No desktop environment named: xdg-open takes its generic road and runs the entry's Exec.
GENERIC = {"DESKTOP_SESSION": None, "KDE_FULL_SESSION": None, "GNOME_DESKTOP_SESSION_ID": None,
           "MATE_DESKTOP_SESSION_ID": None}


def run(m, *args):
    out = subprocess.run([str(a) for a in args], env=m.env(**GENERIC), capture_output=True, text=True, timeout=30)
    check(out.returncode == 0, f"{args}: {out.stdout}{out.stderr}")
    return out.stdout.strip()


def default_handler(m):
    return run(m, "xdg-mime", "query", "default", "x-scheme-handler/quenlix")


@test("the demo's handler: a login link through xdg-open's generic mode reaches the running shell", shared=False)
def demo_handler_generic_xdg_open(m, _):
    entry = m.xdg["XDG_DATA_HOME"] / "applications" / "quenlix-dev.desktop"
    mimeapps = m.xdg["XDG_CONFIG_HOME"] / "mimeapps.list"
    original = mimeapps.read_text()
    own = m.xdg["XDG_DATA_HOME"] / "applications" / "users-own.desktop"
    own.write_text("[Desktop Entry]\nType=Application\nName=Own\nExec=true %u\nMimeType=x-scheme-handler/quenlix;\n"
                   "NoDisplay=true\n")
    # The user's own handler before the demo, and none at all.
    for previous in ("users-own.desktop", None):
        if previous:
            mimeapps.write_text(original + f"x-scheme-handler/quenlix={previous};\n")
            equal(default_handler(m), previous, "the default before the demo")
        else:
            mimeapps.write_text(original)
        run(m, HANDLER, "register", m.binary)
        exec_line = re.search(r"^Exec=(.*)$", entry.read_text(), re.M).group(1)
        equal(exec_line, f"{m.binary} %u", "the entry's Exec for a path that needs no quoting")
        equal(default_handler(m), "quenlix-dev.desktop", "the default while the demo runs")
        if previous:
            with Shell(m, name="demo-handler") as shell:
                shell.wait_page(m.origin)
                shell.listen("login-code")
                link = f"quenlix://auth?code={CODE}&state=a%20b"
                # xdg-open runs the second start, which hands the link over and ends.
                run(m, "xdg-open", link)
                wait_for(lambda: shell.events("login-code") == [None], "login-code from the handed-over link")
                equal(shell.invoke("take_login_code"), ["ok", CODE], "take_login_code")
        run(m, HANDLER, "restore")
        check(not entry.exists(), "the demo's entry is still there")
        if previous:
            equal(default_handler(m), previous, "the default after the demo")
        else:
            check("quenlix" not in mimeapps.read_text(), f"a quenlix default is left: {mimeapps.read_text()}")
    mimeapps.write_text(original)
    own.unlink()


@test("the demo's handler: a path that needs quoting is quoted and escaped as entries ask", shared=False)
def demo_handler_quoting(m, _):
    entry = m.xdg["XDG_DATA_HOME"] / "applications" / "quenlix-dev.desktop"
    mimeapps = m.xdg["XDG_CONFIG_HOME"] / "mimeapps.list"
    original = mimeapps.read_text()
    cases = [  # (executable path, Exec value)
        ("/opt/quenlix/bin/quenlix", "/opt/quenlix/bin/quenlix %u"),
        ("/opt/my apps/quenlix", '"/opt/my apps/quenlix" %u'),
        ('/opt/a"b$c`d\\e/quenlix', '"/opt/a\\\\"b\\\\$c\\\\`d\\\\\\\\e/quenlix" %u'),
        ("/opt/100%/quenlix", "/opt/100%%/quenlix %u"),
    ]
    try:
        for path, expected in cases:
            run(m, HANDLER, "register", path)
            exec_line = re.search(r"^Exec=(.*)$", entry.read_text(), re.M).group(1)
            equal(exec_line, expected, f"Exec for {path!r}")
            validate = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
            equal(validate.stdout + validate.stderr, "", f"desktop-file-validate for {path!r}")
            run(m, HANDLER, "restore")
    finally:
        mimeapps.write_text(original)
