"""Push-to-talk through the desktop's global-shortcuts portal: the real frontend with our test
backend (portal/fixture.py) on the run's session bus. The keys are not pressed on the X
server, and another X client has the focus, so only the portal can make the page hear them.
The shell binds through the portal only in a Wayland session: each case starts a shell of its
own with the session type such a session gives it."""
import contextlib
import time

from harness import check, equal, test, wait_for
from portal.fixture import GlobalShortcutsPortal

SHORTCUT = "push-to-talk"
F8 = 74  # X keycode (evdev 66 + 8)


def portal_env(m):
    return m.env(XDG_CURRENT_DESKTOP="QuenlixTest")


@contextlib.contextmanager
def session_shell(m, session_type):
    """A shell of its own, started as in a desktop session of `session_type` (XDG_SESSION_TYPE)."""
    with m.start_shell(name=f"portal-{session_type}", QUENLIX_PTT_LOG="", XDG_SESSION_TYPE=session_type) as shell:
        shell.wait_page(m.origin, "the service page")
        yield shell
    shell.wait_exit()


def listen_ptt(shell):
    """Listens to "ptt" once per page: a second listener would record every event twice."""
    if shell.events("ptt") is None:
        shell.listen("ptt")
    else:
        shell.js("window.__e2eEvents.ptt = []; return true;")


def bind(shell, key):
    equal(shell.invoke("set_ptt_key", {"key": key}), ["ok", None], f"binding {key}")


def calls_since(portal, start):
    return [call[0] for call in portal.calls()[start:]]


@test("portal: the bound key is the trigger; press and release from any window; rebinding replaces; clearing closes",
      shared=False)
def portal_shortcut(m, _):
    with session_shell(m, "wayland") as shell, GlobalShortcutsPortal(portal_env(m)) as portal:
        listen_ptt(shell)
        other = m.other_client()
        try:
            check(not m.window().get("focused"), "another X client has the focus")
            bind(shell, "F8")
            wait_for(lambda: portal.triggers() == [(SHORTCUT, "F8")], "one shortcut with F8 as its trigger")
            first = portal.bound()[0]["session"]
            equal(portal.bound()[0]["description"], "Bas konuş", "the shortcut's description")

            expected = []
            for active in (True, False, True):
                expected.append(active)
                signal = portal.activate if active else portal.deactivate
                equal(signal(SHORTCUT)["sessions"], 1, "sessions signalled")
                wait_for(lambda: shell.events("ptt") == expected, f"ptt {expected}")

            # Rebinding while held releases the key and replaces the session.
            bind(shell, "LShift")
            expected.append(False)
            wait_for(lambda: shell.events("ptt") == expected, "ptt false when rebound while held")
            wait_for(lambda: portal.triggers() == [(SHORTCUT, "Shift_L")], "the new trigger alone")
            check(["Close", first] in portal.calls(), "the first session closed")

            # A mouse button is no shortcut: its binding closes the session and makes none.
            start = len(portal.calls())
            bind(shell, "Mouse4")
            wait_for(lambda: portal.bound() == [], "nothing bound for Mouse4")
            bind(shell, "A")
            wait_for(lambda: portal.triggers() == [(SHORTCUT, "a")], "A bound as a")
            equal(calls_since(portal, start), ["Close", "CreateSession", "BindShortcuts"], "calls from Mouse4 to A")

            # The same key again keeps its session; clearing closes it.
            start = len(portal.calls())
            bind(shell, "A")
            bind(shell, None)
            wait_for(lambda: portal.bound() == [], "the session closed when the key is cleared")
            equal(calls_since(portal, start), ["Close"], "calls for A again, then no key")
            portal.activate(SHORTCUT)
            portal.deactivate(SHORTCUT)
            equal(shell.events("ptt"), expected, "no events from a closed session")

            # A key cleared before the portal has answered for it is never bound. (Its chain of
            # calls takes milliseconds; a second is plenty to see one that should not happen.)
            # Whether its session was asked for before the clear came depends on the main loop's
            # turns; if it was, the session is closed again without a shortcut.
            start = len(portal.calls())
            shell.js("await quenlix.invoke('set_ptt_key', {key: 'F9'});"
                     " await quenlix.invoke('set_ptt_key', {key: null}); return true;")
            time.sleep(1.0)
            calls = calls_since(portal, start)
            check(calls in ([], ["CreateSession", "Close"]), f"calls after F9 then no key: {calls}")
            equal(portal.bound(), [], "shortcuts after F9 then no key")
        finally:
            bind(shell, None)
            other.terminate()
            other.wait()


@test("portal: going away mid-hold releases the key, X key state still works, a new portal gets the key again",
      shared=False)
def portal_goes_away(m, _):
    with session_shell(m, "wayland") as shell, GlobalShortcutsPortal(portal_env(m)) as portal:
        listen_ptt(shell)
        other = m.other_client()
        try:
            bind(shell, "F8")
            wait_for(lambda: portal.triggers() == [(SHORTCUT, "F8")], "the shortcut bound")
            portal.activate(SHORTCUT)
            wait_for(lambda: shell.events("ptt") == [True], "ptt true from the portal")
            portal.stop()
            wait_for(lambda: shell.events("ptt") == [True, False], "ptt false once the portal has gone")
            m.key(F8, True)
            wait_for(lambda: shell.events("ptt") == [True, False, True], "ptt true from the X server")
            m.key(F8, False)
            wait_for(lambda: shell.events("ptt") == [True, False, True, False], "ptt false from the X server")
            with GlobalShortcutsPortal(portal_env(m)) as again:
                wait_for(lambda: again.triggers() == [(SHORTCUT, "F8")], "F8 bound with the new portal")
                again.activate(SHORTCUT)
                wait_for(lambda: shell.events("ptt") == [True, False, True, False, True], "ptt true from it")
                again.deactivate(SHORTCUT)
                wait_for(lambda: shell.events("ptt") == [True, False, True, False, True, False], "ptt false")
        finally:
            m.key(F8, False)
            bind(shell, None)
            other.terminate()
            other.wait()


@test("portal: a declined binding or a session the desktop ends leaves X key state working", shared=False)
def portal_declines(m, _):
    with session_shell(m, "wayland") as shell:
        listen_ptt(shell)
        other = m.other_client()
        try:
            with GlobalShortcutsPortal(portal_env(m)) as portal:
                bind(shell, "F8")
                wait_for(lambda: portal.triggers() == [(SHORTCUT, "F8")], "the shortcut bound")
                portal.activate(SHORTCUT)
                wait_for(lambda: shell.events("ptt") == [True], "ptt true from the portal")
                equal(portal.close_sessions()["sessions"], 1, "sessions the desktop ended")
                wait_for(lambda: shell.events("ptt") == [True, False], "ptt false once the session has ended")
                bind(shell, None)
            with GlobalShortcutsPortal(portal_env(m), refuse=True) as portal:
                bind(shell, "F8")
                # Declined: the client closes the session it made and binds nothing.
                wait_for(lambda: [c[0] for c in portal.calls()] == ["CreateSession", "BindShortcuts", "Close"],
                         "the declined session closed")
                m.key(F8, True)
                wait_for(lambda: shell.events("ptt") == [True, False, True], "ptt true from the X server")
                m.key(F8, False)
                wait_for(lambda: shell.events("ptt") == [True, False, True, False], "ptt false from the X server")
        finally:
            m.key(F8, False)
            bind(shell, None)
            other.terminate()
            other.wait()


@test("portal: an X11 session binds nothing through it; X key state alone drives push-to-talk", shared=False)
def x11_session_binds_nothing(m, _):
    with session_shell(m, "x11") as shell, GlobalShortcutsPortal(portal_env(m)) as portal:
        listen_ptt(shell)
        other = m.other_client()
        try:
            bind(shell, "F8")
            m.key(F8, True)
            wait_for(lambda: shell.events("ptt") == [True], "ptt true from the X server")
            m.key(F8, False)
            wait_for(lambda: shell.events("ptt") == [True, False], "ptt false from the X server")
            # A binding's chain of portal calls takes milliseconds; a second shows one that should not happen.
            time.sleep(1.0)
            equal((portal.calls(), portal.bound()), ([], []), "calls and shortcuts in an X11 session")
        finally:
            m.key(F8, False)
            bind(shell, None)
            other.terminate()
            other.wait()
