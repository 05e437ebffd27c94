"""The window a user lives in: reload and zoom keys, a size that fits the screen, and the
window's icons."""
import subprocess
import time

from harness import *  # noqa: F401,F403 - the harness is the vocabulary of every case

F5, F10, LCONTROL, R, EQUAL, MINUS, ZERO, KP_ADD, KP_0 = 71, 76, 37, 27, 21, 20, 19, 86, 90


def chord(m, *keycodes):
    """Presses the keys in order and releases them in reverse, as a user types a chord."""
    for keycode in keycodes:
        m.key(keycode, True)
    time.sleep(0.05)
    for keycode in reversed(keycodes):
        m.key(keycode, False)


def mark_document(shell):
    shell.js("window.__e2eDocument = 'before'; return true;")


def reloaded(shell):
    return shell.try_js("return window.__e2eDocument === undefined && document.readyState === 'complete' &&"
                        " performance.getEntriesByType('navigation')[0].type === 'reload';")


def zoom_of(m, shell):
    """The page's zoom: the window's inner width in pixels against the page's in CSS pixels."""
    return round(m.window()["width"] / shell.js("return innerWidth;"), 2)


@test("F5, Ctrl+R and Ctrl+Shift+R reload unless the page took the key or a capture runs", shared=False)
def reload_keys(m, _):
    with Shell(m, name="reload") as shell:
        page = m.origin + "e2e/page.html"
        shell.wait_page(m.origin)
        shell.navigate(page)
        shell.wait_page(page)
        m.focus_shell()
        for keys in [(F5,), (LCONTROL, R), (LCONTROL, LSHIFT, R)]:
            mark_document(shell)
            chord(m, *keys)
            wait_for(lambda: reloaded(shell), f"a reload after keycodes {keys}")
        # The page handles F5 itself: keydown with preventDefault wins.
        shell.js("window.__e2eKeys = []; window.__e2ePrevent = true; document.addEventListener('keydown', (e) => {"
                 " window.__e2eKeys.push(e.key); if (e.key === 'F5' && window.__e2ePrevent) e.preventDefault(); });"
                 " return true;")
        mark_document(shell)
        chord(m, F5)
        wait_for(lambda: shell.js("return window.__e2eKeys;") == ["F5"], "the page's own F5")
        time.sleep(1.0)
        check(shell.same_document(), "F5 reloaded a page that handled it itself")
        # A capture running: F5 is the key being bound, nothing else.
        shell.js("window.__e2ePrevent = false; window.__e2eCapture = undefined;"
                 " window.quenlix.invoke('capture_key', {}).then((v) => { window.__e2eCapture = ['ok', v]; });"
                 " return true;")
        time.sleep(0.3)
        m.tap(F5)
        equal(wait_for(lambda: shell.try_js("return window.__e2eCapture || null;"), "the capture"), ["ok", "F5"],
              "capture of F5")
        time.sleep(1.0)
        check(shell.same_document(), "F5 reloaded the page while a capture ran")
        shell.js("window.__e2eCapture = undefined; return true;")
        chord(m, LCONTROL, R)
        wait_for(lambda: reloaded(shell), "Ctrl+R after the capture")


def popups(m):
    """The mapped override-redirect windows on the screen (menus, tooltips)."""
    env = m.env_for_display()
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
    shown = []
    for window in ids:
        info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
        if "Map State: IsViewable" in info and "Override Redirect State: yes" in info:
            shown.append(window)
    return shown


@test("WebKit's context-menu key opens no menu on the bound push-to-talk key (Shift+F10, F10 bound)", shared=False)
def context_menu_key(m, _):
    with Shell(m, name="context-menu") as shell:
        shell.wait_page(m.origin)
        m.focus_shell()
        before = popups(m)
        equal(shell.invoke("set_ptt_key", {"key": "F10"}), ["ok", None], "binding F10")
        chord(m, LSHIFT, F10)
        time.sleep(1.5)
        equal(popups(m), before, "menus shown after Shift+F10 with F10 bound")
        equal(shell.invoke("set_ptt_key", {"key": None}), ["ok", None], "clearing the binding")
        chord(m, LSHIFT, F10)
        wait_for(lambda: len(popups(m)) > len(before), "WebKit's context menu after the unbound Shift+F10")
        m.tap(ESCAPE)


@test("Ctrl+plus, Ctrl+minus, Ctrl+0 (main or keypad) and Ctrl+wheel zoom in steps; a restart opens at 100 %", shared=False)
def zoom(m, _):
    with Shell(m, name="zoom") as shell:
        shell.wait_page(m.origin)
        m.focus_shell()
        equal(zoom_of(m, shell), 1.0, "zoom at the first start")
        steps = [((LCONTROL, EQUAL), 1.1), ((LCONTROL, KP_ADD), 1.25), ((LCONTROL, MINUS), 1.1),
                 ((LCONTROL, ZERO), 1.0), ((LCONTROL, MINUS), 0.9)]
        for keys, expected in steps:
            chord(m, *keys)
            wait_for(lambda: zoom_of(m, shell) == expected, f"zoom {expected} after keycodes {keys}")
        # The wheel, towards the top of the screen, with Ctrl held over the page.
        m.helper_run("pointer", TITLE)
        m.key(LCONTROL, True)
        m.helper_run("button-down", 4, "button-up", 4)
        m.key(LCONTROL, False)
        wait_for(lambda: zoom_of(m, shell) == 1.0, "zoom 1.0 after Ctrl+wheel up")
        chord(m, LCONTROL, EQUAL)
        wait_for(lambda: zoom_of(m, shell) == 1.1, "zoom 1.1")
        # Ctrl with the keypad's 0 resets too, also with Num Lock off (the key is then KP_Insert).
        try:
            for num_lock in ("on", "off"):
                m.helper_run("num-lock", num_lock)
                chord(m, LCONTROL, KP_0)
                wait_for(lambda: zoom_of(m, shell) == 1.0, f"zoom 1.0 after Ctrl+keypad 0, Num Lock {num_lock}")
                chord(m, LCONTROL, EQUAL)
                wait_for(lambda: zoom_of(m, shell) == 1.1, "zoom 1.1")
        finally:
            m.helper_run("num-lock", "off")
    # Nothing of the window is kept between runs.
    with Shell(m, name="zoom-again") as again:
        again.wait_page(m.origin)
        equal(zoom_of(m, again), 1.0, "zoom after a restart")


@test("the initial size fits the screen at twice the scale", shared=False, platforms=BOTH)
def scaled(m, _):
    with m.scaled(2) as env, m.start_shell(name="scaled", **env) as shell:
        shell.wait_page(m.origin)
        def fitted():
            p = m.window()
            left, right, top, bottom = p["frame"]
            outer = (p["x"] - left, p["y"] - top, p["width"] + left + right, p["height"] + top + bottom)
            return outer if outer[0] >= 0 and outer[1] >= 0 and outer[0] + outer[2] <= 1920 and \
                outer[1] + outer[3] <= 1080 else None
        # 1100x760 logical pixels at scale 2 do not fit 1920x1080 device pixels; the
        # window, its frame included, does.
        try:
            outer = wait_for(fitted, "the window with its frame inside the screen", timeout=10)
        except Failure:
            raise Failure(f"the window does not fit the screen: {m.window()}")
        print(f"        at scale 2, the frame's rectangle: {outer}", flush=True)
        check(outer[2] >= 1900 and outer[3] >= 1040, f"the window does not fill the small screen: {outer}")
        # The stand-in's page always has a device scale of 1: only WebKit's shows the
        # logical viewport.
        if m.platform == "linux":
            viewport = shell.js("return [innerWidth, innerHeight];")
            check(viewport[0] <= 960 and viewport[1] <= 540, f"the page's viewport in logical pixels: {viewport}")


@test("the window's icons come from the executable, installed or not", shared=False)
def icons(m, _):
    with Shell(m, name="icons") as shell:
        shell.wait_page(m.origin)
        # The private data folders hold no icon theme entry of ours: these come from the
        # executable. GTK leaves out the 256 px image (too large for the property it sets).
        sizes = sorted(tuple(size) for size in m.window()["icons"])
        equal(sizes, [(32, 32), (128, 128)], "the sizes in _NET_WM_ICON")
