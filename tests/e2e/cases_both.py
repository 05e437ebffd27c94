"""Page-level behaviours of the Linux and the Windows client, written once where they are the
same: second starts that reach the page's listeners, navigations that reach nothing, new
windows (each engine's default), a renderer that dies."""
import os
import signal
import socket
import threading
import time

from harness import *  # noqa: F401,F403 - the harness is the vocabulary of every case


class Recorder:
    """A plain-HTTP host of its own on loopback that records the request lines it gets:
    "another host" whose requests a case can count."""

    def __init__(self):
        self.requests = []
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.origin = "http://127.0.0.1:%d/" % self.server.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            with client:
                client.settimeout(2)
                try:
                    data = client.recv(65536).decode("latin-1")
                except OSError:
                    continue
                if data:
                    self.requests.append(data.split("\r\n", 1)[0])
                    client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
                                   b"Connection: close\r\n\r\nok")

    def close(self):
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@test("a login link through a second start: login-code and the deep link reach the page, the code is taken once",
      shared=False, platforms=BOTH)
def second_start_events(m, _):
    link = f"quenlix://auth?code={CODE}"
    with m.start_shell(name="second-start") as first:
        first.wait_page(m.origin)
        first.listen("login-code")
        first.listen("deep-link://new-url")
        second = m.start_second([link])
        try:
            equal(second.wait(30), 0, "exit code of the second start")
        except subprocess.TimeoutExpired:
            raise Failure("the second start did not end")
        wait_for(lambda: first.events("login-code") == [None], "login-code with null")
        wait_for(lambda: first.events("deep-link://new-url") == [[link]], "the deep-link event with the link")
        equal(first.invoke("take_login_code"), ["ok", CODE], "take_login_code")
        equal(first.invoke("take_login_code"), ["ok", None], "take_login_code again")


@test("a second start to a stopped primary ends with 0, and the primary takes its link when it runs again",
      shared=False, platforms=("windows",))
def second_start_to_a_stopped_primary(m, _):
    # On Linux both hand-over roads are tried by the same case in cases_second_start.py.
    link = f"quenlix://auth?code={CODE}"
    with m.start_shell(name="stopped-primary") as first:
        first.wait_page(m.origin)
        first.listen("login-code")
        os.kill(first.process.pid, signal.SIGSTOP)
        try:
            second = m.start_second([link])
            try:
                equal(second.wait(30), 0, "exit code of the second start to a stopped primary")
            except subprocess.TimeoutExpired:
                raise Failure("the second start to a stopped primary did not end")
        finally:
            os.kill(first.process.pid, signal.SIGCONT)
        wait_for(lambda: first.events("login-code") == [None], "login-code once the primary runs again")
        equal(first.invoke("take_login_code"), ["ok", CODE], "the code of the start written while it was stopped")


@test("a navigation to another host is refused (on Windows before its request is sent)", platforms=BOTH)
def foreign_navigation(m, shell):
    with Recorder() as other:
        shell.navigate(m.origin)
        shell.wait_page(m.origin)
        shell.navigate(other.origin + "landing")
        time.sleep(2)
        equal((shell.js("return location.href;"), shell.same_document()), (m.origin, True),
              "after the refused navigation")
        # WebKit judges a top-level navigation at its response; WebView2 before the request.
        if m.platform == "windows":
            equal(other.requests, [], "requests that reached the other host")


def open_new_windows(m, shell, other):
    """window.open to a page of the service, and a click on a _blank link to another host
    (which the framework's link rule takes from the engine on both platforms and asks of
    the opener; the page has no opener permission, so the link opens nothing)."""
    shell.js("window.__e2eDocument = 'before'; window.open(" + json.dumps(m.origin + "e2e/page.html?opened")
             + "); return true;")
    shell.js("const a = document.createElement('a'); a.href = " + json.dumps(other.origin + "blank")
             + "; a.target = '_blank'; a.textContent = 'blank'; document.body.appendChild(a);"
             " a.click(); return true;")


@test("window.open and a _blank link open nothing (no create handler; the link rule takes the link, the opener refuses it)",
      shared=False, platforms=("linux",))
def new_windows_open_nothing(m, _):
    # A shell of its own: a window that did open stays with it.
    with Recorder() as other, m.start_shell(name="new-windows") as shell:
        shell.wait_page(m.origin)
        browser_before = m.browser_log.read_text()
        open_new_windows(m, shell, other)
        time.sleep(2.5)
        equal(other.requests, [], "requests of new windows")
        equal(m.browser_log.read_text(), browser_before, "what the system browser was asked to open")
        equal((shell.js("return location.href;"), shell.same_document()), (m.origin, True),
              "the page after the new windows")


@test("window.open and a middle click open the engine's own second page, which never reaches the shell",
      shared=False, platforms=("windows",))
def new_windows_open_unbridged_pages(m, _):
    # The shell leaves new-window requests to the web view's default: a window of the
    # runtime's own, outside the navigation rule, without the shell's scripts and messages.
    with Recorder() as other, m.start_shell(name="new-windows") as shell:
        opened, middle = m.origin + "e2e/page.html?opened", other.origin + "middle"
        shell.wait_page(m.origin)
        open_new_windows(m, shell, other)
        # A middle click on a link, as the pointer would give it.
        box = shell.js("const a = document.createElement('a'); a.href = " + json.dumps(middle)
                       + "; a.textContent = 'middle'; a.style = 'position:fixed;left:10px;top:10px;padding:20px;"
                       "z-index:2147483647'; document.body.appendChild(a); const r = a.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2];")
        shell.control({"op": "click", "x": box[0], "y": box[1], "button": "middle"})
        wait_for(lambda: sorted(shell.control({"op": "pages"})) == sorted([m.origin, opened, middle]),
                 "the web view's page and the two opened pages")
        for url in (opened, middle):
            check(f"NewWindowRequested {url}: not handled" in shell.stderr(),
                  f"the web view raised no NewWindowRequested for {url}, or the shell handled it")
        equal([r for r in other.requests if "favicon" not in r], ["GET /middle HTTP/1.1"],
              "requests of the new windows to the other host")
        wait_for(lambda: shell.js_in(opened, "return document.readyState === 'complete';"), "the opened page")
        # A page of the service itself, which the access check would admit: it has no bridge,
        # and what it posts on any channel it has never reaches the shell's web view.
        before = shell.control({"op": "state"})["messages"]
        equal(shell.js_in(opened, "const webview = window.chrome && window.chrome.webview;"
                                  " if (webview) webview.postMessage('{\"id\":1,\"cmd\":\"take_login_code\"}');"
                                  " return [typeof window.quenlix, typeof window.__quenlixPost,"
                                  " document.documentElement.classList.contains('qx-desktop')];"),
              ["undefined", "undefined", False], "the bridge, its glue and the marker in the opened page")
        time.sleep(1)
        equal(shell.control({"op": "state"})["messages"], before, "messages from the opened page that reached the shell")
        equal((shell.js("return location.href;"), shell.same_document(), shell.invoke("take_login_code")),
              (m.origin, True, ["ok", None]), "the shell's page after the new windows")


@test("a killed renderer is reported to the web view's host, which neither reloads the page nor ends",
      shared=False, platforms=("windows",))
def renderer_killed(m, _):
    with m.start_shell(name="renderer") as shell:
        shell.wait_page(m.origin)
        reloads = lambda: {verb: count for verb, count in shell.control({"op": "state"})["fromHost"].items()
                           if verb in ("reload", "navigate")}
        before = reloads()
        m.kill_renderer(shell)
        wait_for(lambda: "ProcessFailed: render process exited" in shell.stderr(), "ProcessFailed on the web view")
        time.sleep(5)
        check(shell.process.poll() is None, f"the shell ended ({shell.process.returncode}) after the renderer died")
        equal(reloads(), before, "reloads and navigations the shell asked for after the renderer died")
        equal(shell.try_js("return location.href;"), None, "the dead page answering a script")
        equal(m.wm_state()["viewable"], True, "the shell's window is shown after the renderer died")


@test("the mouse back and forward buttons never move the page's history", shared=False, platforms=BOTH)
def history_buttons(m, _):
    # They are common push-to-talk buttons: a page that navigated would lose its call.
    first, second = m.origin + "e2e/page.html?first", m.origin + "e2e/page.html?second"
    with m.start_shell(name="history") as shell:
        shell.wait_page(m.origin)
        for page in (first, second):
            shell.navigate(page)
            shell.wait_page(page)
        shell.js("setTimeout(() => history.back(), 0); return true;")  # an entry on either side
        shell.wait_page(first)
        shell.js("window.__e2eDocument = 'before'; return true;")
        m.focus_shell()
        m.helper_run("pointer", TITLE)
        for button in (8, 9):
            m.button(button, True)
            time.sleep(0.1)
            m.button(button, False)
            time.sleep(1.5)
            equal((shell.js("return location.href;"), shell.same_document()), (first, True),
                  f"the page after button {button}")


@test("the bound push-to-talk key talks and never reloads; unbound it reloads", shared=False, platforms=BOTH)
def ptt_key_is_no_browser_key(m, _):
    # F5 is a browser key on both engines; bound, it is the user's talk key: in a call a
    # reload would drop the call. The page still gets the key.
    f5 = 71

    def loads():
        """The service page's loads (the probe page reports each to the service)."""
        with urllib.request.urlopen(m.origin + "reports?channel=load&agent=main", context=m.tls) as response:
            return [report["seq"] for report in json.load(response)]

    def prepare():
        shell.js("window.__e2eDocument = 'before'; window.__e2eKeys = [];"
                 " addEventListener('keydown', (e) => window.__e2eKeys.push(e.key)); return true;")
        shell.js("window.__e2eEvents.ptt = []; return true;")
        return loads()

    with m.start_shell(name="ptt-browser-key") as shell:
        shell.wait_page(m.origin)
        shell.listen("ptt")
        m.focus_shell()
        equal(shell.invoke("set_ptt_key", {"key": "F5"}), ["ok", None], "binding F5")
        time.sleep(1.2)  # the watcher polls once a second until it sees a binding
        before = prepare()
        m.tap(f5)
        wait_for(lambda: shell.events("ptt") == [True, False], "ptt true then false for F5")
        time.sleep(1.5)
        equal((shell.same_document(), shell.js("return window.__e2eKeys;"), loads()), (True, ["F5"], before),
              "the same document, the page's keys and the service page's loads after the bound F5")

        equal(shell.invoke("set_ptt_key", {"key": None}), ["ok", None], "clearing the binding")
        before = prepare()
        m.tap(f5)
        wait_for(lambda: shell.try_js("return window.__e2eDocument === undefined &&"
                                      " document.readyState === 'complete';"), "a reload after the unbound F5")
        wait_for(lambda: len(loads()) > len(before), "the reload's request at the service")
