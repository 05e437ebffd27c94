"""The page, the bridge, keys and second starts of one shell."""
import json
import subprocess
import time

from harness import *  # noqa: F401,F403 - the harness is the vocabulary of every case
from cases_permissions import answer_prompt


@test("marker class in the top document, not in frames, again after a reload", platforms=BOTH)
def marker(m, shell):
    page = m.origin + "e2e/frame-host.html?src=" + "https://127.0.0.1:%d/e2e/frame.html" % m.port
    shell.navigate(page)
    shell.wait_page(page)
    equal(shell.js("return document.documentElement.className;"), "qx-desktop", "marker in the top document")
    report = wait_for(lambda: (shell.js("return window.frameReports;") or [None])[0], "the frame's report")
    equal(report["marker"], "", "marker in a frame")
    shell.js("window.__e2eDocument = 'before'; setTimeout(() => location.reload(), 0); return true;")
    wait_for(lambda: shell.try_js("return window.__e2eDocument === undefined && "
                                  "document.readyState === 'complete';"), "the reload")
    equal(shell.js("return document.documentElement.className;"), "qx-desktop", "marker after a reload")


@test("frames cannot reach the bridge", platforms=BOTH)
def frames(m, shell):
    for src in ["https://127.0.0.1:%d/e2e/frame.html" % m.port, "https://sub.localhost:%d/e2e/frame.html" % m.port]:
        page = m.origin + "e2e/frame-host.html?src=" + src
        shell.navigate(page)
        shell.wait_page(page)
        report = wait_for(lambda: (shell.js("return window.frameReports;") or [None])[0], f"the report of {src}")
        equal({k: report[k] for k in ("bridge", "post", "handler", "parentBridge")},
              {"bridge": "undefined", "post": "undefined", "handler": "undefined", "parentBridge": "blocked"},
              f"what a frame from {src} reaches")
    # Not even the top document's own scripts see the message handler: it lives in a world
    # of its own, reached only through the glue.
    equal(shell.js("return typeof (window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.quenlixBridge);"), "undefined", "the handler in the main world")


@test("dark colour scheme", platforms=BOTH)
def dark(m, shell):
    equal(shell.js("return matchMedia('(prefers-color-scheme: dark)').matches;"), True, "prefers-color-scheme: dark")


@test("title stays fixed while the page changes its own")
def title(m, shell):
    shell.js("document.title = 'A title of the page'; return true;")
    time.sleep(0.3)
    check(m.window() is not None, "no window titled 'Quenlix' after the page changed its title")
    equal(json.loads(m.helper_run("window", "A title of the page")), None, "a window with the page's title")


@test("initial and minimum inner size")
def sizes(m, shell):
    window = m.window()
    equal((window["width"], window["height"]), (1100, 760), "inner size")
    equal((window["min_width"], window["min_height"]), (380, 560), "minimum inner size")
    equal(shell.js("return [innerWidth, innerHeight];"), [1100, 760], "the page's viewport")


@test("navigation: the service host is allowed, any other target refused", platforms=BOTH)
def navigation(m, shell):
    other = "https://127.0.0.1:%d/e2e/page.html" % m.port
    cases = [  # (target, where the top document ends up, or None for refused)
        (m.origin + "e2e/page.html?q=1#f", m.origin + "e2e/page.html?q=1"),
        (m.http_origin + "e2e/page.html", m.http_origin + "e2e/page.html"),
        (m.origin + "e2e/redirect?to=" + m.origin + "e2e/page.html%3Fredirected", m.origin + "e2e/page.html?redirected"),
        (other, None),
        ("https://sub.localhost:%d/e2e/page.html" % m.port, None),
        (m.origin + "e2e/redirect?to=" + other, None),
        ("mailto:someone@example.com", None),
        ("data:text/html,<p>data</p>", None),
        # The WebView2 stand-in cannot hold a load that makes no request (its README).
        *([("about:blank", None)] if m.platform == "linux" else []),
        (f"quenlix://auth?code={CODE}", None),
    ]
    for target, lands in cases:
        shell.navigate(m.origin)
        shell.wait_page(m.origin)
        shell.navigate(target)
        if lands is not None:
            shell.wait_page(lands, f"navigation to {target}")
        else:
            time.sleep(1.5)
            equal((shell.js("return location.href;"), shell.same_document()), (m.origin, True),
                  f"after the refused navigation to {target}")
    shell.navigate(m.origin)
    shell.wait_page(m.origin)


@test("microphone granted to the service page only", platforms=BOTH)
def microphone(m, shell):
    ask = ("if (!navigator.mediaDevices) return 'no mediaDevices';"
           " return navigator.mediaDevices.getUserMedia({audio: true}).then("
           "(s) => { s.getTracks().forEach((t) => t.stop()); return 'granted'; }, (e) => e.name);")
    equal(shell.js(ask), "granted", "getUserMedia on the service page")
    page = m.http_origin + "e2e/page.html"
    shell.navigate(page)
    shell.wait_page(page)
    if m.platform == "linux":
        # Not the service page: the user is asked (http://localhost is a secure context) and
        # closes the prompt unanswered: no for now, nothing remembered.
        shell.js("window.__e2eMic = undefined; (async () => {" + ask + "})().then((v) => { window.__e2eMic = v; });"
                 " return true;")
        answer_prompt(m, f"{m.http_origin.rstrip('/')} wants to use your microphone", "Escape")
        answer = wait_for(lambda: shell.js("return window.__e2eMic || null;"), "the page's answer")
    else:
        answer = shell.js(ask)
    check(answer != "granted", "the microphone was granted to a page over plain http")
    shell.navigate(m.origin)
    shell.wait_page(m.origin)


@test("access refusals carry the channel's exact texts", platforms=BOTH)
def refusals(m, shell):
    def refused(command):
        return ["error", f"Command {command} not allowed by ACL"]

    for command in ["take_login_cod", "Take_login_code", "take_login_code ", "event:emit", "opener:open-url",
                    "deep-link:get-current"]:
        equal(shell.invoke(command), refused(command), f"{command!r} from the service page")
    equal(shell.invoke("take_login_code"), ["ok", None], "take_login_code from the service page")
    for page, show in [(m.http_origin + "e2e/page.html", shell.navigate), (m.local_page, lambda url: m.show_unchecked(shell, url))]:
        show(page)
        shell.wait_page(page)
        equal(shell.invoke("take_login_code"), refused("take_login_code"), f"take_login_code from {page}")
        equal(shell.invoke("set_ptt_key", {"key": "F13"}), refused("set_ptt_key"), f"set_ptt_key from {page}")
    shell.navigate(m.origin)
    shell.wait_page(m.origin)


@test("a page that navigates away to the service keeps its own address until the new one commits")
def leaving_page(m, shell):
    # While a navigation is pending, the engine's address already names the target, but the
    # old document still runs: its calls must be judged by its own address.
    page = m.http_origin + "e2e/page.html"
    shell.navigate(page)
    shell.wait_page(page)
    channel = "e2e-leave-%d" % time.monotonic_ns()
    shell.js("const send = (answer) => fetch('/report', {method: 'POST', keepalive: true,"
             " headers: {'Content-Type': 'application/json'},"
             " body: JSON.stringify({channel: " + json.dumps(channel) + ", answer})});"
             " setTimeout(() => { location.href = " + json.dumps(m.origin) + ";"
             " const spin = () => { window.quenlix.invoke('take_login_code').then("
             "() => send('admitted'), (e) => send(String(e))); setTimeout(spin, 1); }; spin(); }, 0);"
             " return true;")
    shell.wait_page(m.origin)
    with urllib.request.urlopen(m.origin + "reports?channel=" + channel, context=m.tls) as response:
        answers = [r["body"]["answer"] for r in json.load(response)]
    check(answers, "the leaving page reported no answer")
    equal(set(answers), {"Command take_login_code not allowed by ACL"}, "answers to the leaving page")


@test("argument failures carry the channel's exact texts", platforms=BOTH)
def arguments(m, shell):
    prefix = "invalid args `challenge` for command `open_login`: "
    equal(shell.invoke("open_login"), ["error", prefix + "command open_login missing required key challenge"],
          "open_login without a challenge")
    answer = shell.invoke("open_login", {"challenge": None})
    check(answer[0] == "error" and answer[1].startswith(prefix + "invalid type: "), f"challenge null: {answer}")
    answer = shell.invoke("set_ptt_key", {"key": 5})
    check(answer[0] == "error" and answer[1].startswith(
        "invalid args `key` for command `set_ptt_key`: invalid type: integer `5`"), f"key 5: {answer}")
    answer = shell.js("return window.quenlix.invoke('set_ptt_key', new Uint8Array([1, 2])).then("
                      "(v) => ['ok', v], (e) => ['error', String(e)]);")
    equal(answer, ["error", "invalid args `key` for command `set_ptt_key`: command set_ptt_key expected a value "
                            "for key key but the IPC call used a bytes payload"], "set_ptt_key with raw bytes")
    equal(shell.invoke("open_login", {"challenge": TOKEN[:-1] + "="}), ["error", "Geçersiz istek"],
          "a challenge with '='")


@test("push-to-talk follows keys pressed by keycode", platforms=BOTH)
def push_to_talk(m, shell):
    shell.listen("ptt")
    other, focused = m.ptt_focus()
    try:
        check(m.window()["focused"] == focused, f"the shell's window focused: expected {focused}")
        name, keycode = m.ptt_key
        cases = [  # (binding, (kind, number) pressed, events expected)
            (name, ("key", keycode), [True, False]),
            ("LShift", ("key", RSHIFT), []),
            ("LShift", ("key", LSHIFT), [True, False]),
            ("Mouse4", ("button", 8), [True, False]),
        ]
        for binding, (kind, number), expected in cases:
            equal(shell.invoke("set_ptt_key", {"key": binding}), ["ok", None], f"binding {binding}")
            time.sleep(1.2)  # the watcher polls once a second until it sees a binding
            shell.js("window.__e2eEvents.ptt = []; return true;")
            press = m.key if kind == "key" else m.button
            press(number, True)
            if expected:
                wait_for(lambda: shell.events("ptt") == expected[:1], f"ptt true for {kind} {number}")
            else:
                time.sleep(0.3)
            press(number, False)
            if expected:
                wait_for(lambda: shell.events("ptt") == expected, f"ptt false for {kind} {number}")
            else:
                time.sleep(0.3)
            equal(shell.events("ptt"), expected, f"ptt events with {binding} bound and {kind} {number} pressed")
    finally:
        if other is not None:
            Processes.stop(other)
        shell.invoke("set_ptt_key", {"key": None})
    lines = [line for line in shell.stderr().splitlines() if line.startswith("ptt ")]
    key_line = f'ptt tus=Some("{m.ptt_key[0]}") izin=true'
    equal(lines[0], key_line, "the key line of QUENLIX_PTT_LOG")
    equal(lines.count(key_line), 1, "key lines")
    front = "Some(true)" if focused else "Some(false)"
    check(f"ptt basili=true pencere_onde={front}" in lines and f"ptt basili=false pencere_onde={front}" in lines,
          f"change lines: {lines}")


@test("capture_key: a key, Escape, the keypad, lost focus, time-out", platforms=BOTH)
def capture(m, shell):
    start = ("window.__e2eCapture = undefined; window.__e2eCaptureStart = performance.now();"
             " window.quenlix.invoke('capture_key', {}).then((v) => { window.__e2eCapture = ['ok', v];"
             " window.__e2eCaptureMs = performance.now() - window.__e2eCaptureStart; },"
             " (e) => { window.__e2eCapture = ['error', String(e)]; }); return true;")
    result = "return window.__e2eCapture || null;"
    m.focus_shell()
    cases = [  # (Num Lock, keycode pressed, answer)
        ("on", m.ptt_key[1], m.ptt_key[0]),
        ("on", ESCAPE, None),
        ("on", KP5, "Numpad5"),
        ("off", KP7, "Home"),
    ]
    try:
        for num_lock, keycode, expected in cases:
            m.helper_run("num-lock", num_lock)
            shell.js(start)
            time.sleep(0.2)
            m.tap(keycode)
            equal(wait_for(lambda: shell.js(result), f"the capture of keycode {keycode}"), ["ok", expected],
                  f"capture with keycode {keycode}, Num Lock {num_lock}")
    finally:
        m.helper_run("num-lock", "off")
    shell.js(start)
    time.sleep(0.2)
    other = m.other_client()
    try:
        equal(wait_for(lambda: shell.js(result), "the capture after the focus left"), ["ok", None],
              "capture when the window loses the focus")
    finally:
        Processes.stop(other)
    m.focus_shell()
    shell.js(start)
    equal(wait_for(lambda: shell.js(result), "the capture's time-out", timeout=15), ["ok", None],
          "capture with nothing pressed")
    elapsed = shell.js("return window.__e2eCaptureMs;")
    check(elapsed >= 8000, f"the capture gave up after {elapsed:.0f} ms, before 8 s")


@test("a call answered after its document is gone reaches nobody; the next document's calls are answered")
def answer_for_a_gone_document(m, shell):
    m.focus_shell()
    shell.js("window.__e2eDocument = 'before'; window.quenlix.invoke('capture_key', {})"
             ".then((v) => { window.__e2eLate = v; }); setTimeout(() => location.reload(), 200); return true;")
    wait_for(lambda: shell.try_js("return window.__e2eDocument === undefined && "
                                  "document.readyState === 'complete';"), "the reload")
    m.tap(m.ptt_key[1])  # ends the old document's capture, if the reload did not
    time.sleep(0.5)
    equal(shell.js("return [typeof window.__e2eLate, typeof window.__e2eDocument];"), ["undefined", "undefined"],
          "what the new document got of the old call")
    for _ in range(3):
        equal(shell.invoke("take_login_code"), ["ok", None], "a call of the new document")


@test("open_login opens exactly the login URL in the system browser", platforms=BOTH)
def open_login(m, shell):
    before = m.browser_log.read_text()
    equal(shell.invoke("open_login", {"challenge": TOKEN, "extra": 1}), ["ok", None], "open_login")
    expected = m.origin + "auth/app?challenge=" + TOKEN
    wait_for(lambda: m.browser_log.read_text() != before, "the system browser")
    equal(m.browser_log.read_text()[len(before):].splitlines(), [expected], "what the browser was asked to open")


@test("web storage survives a restart", shared=False)
def storage(m, _):
    with Shell(m, name="storage-1") as first:
        first.wait_page(m.origin)
        first.js("localStorage.setItem('e2e', 'kept'); return true;")
    with Shell(m, name="storage-2") as second:
        second.wait_page(m.origin)
        equal(second.js("return localStorage.getItem('e2e');"), "kept", "local storage after a restart")


@test("a login link through a second start", shared=False)
def second_start(m, _):
    with Shell(m, name="first") as first:
        first.wait_page(m.origin)
        first.listen("login-code")
        other = m.other_client()
        try:
            before = m.wm_state()
            check(not before["active"] and before["stack"] < m.wm_state("other client")["stack"],
                  f"the window is not behind the other client: {before}")
            second = PROCESSES.start([str(m.binary), f"quenlix://auth?code={CODE}"],
                                     env=m.env(DESKTOP_STARTUP_ID="e2e_TIME0"), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                equal(second.wait(15), 0, "exit code of the second start")
            except subprocess.TimeoutExpired:
                raise Failure("the second start did not end")
            wait_for(lambda: first.events("login-code") == [None], "login-code with null")
            window = wait_for(lambda: (lambda w: w if w["focused"] else None)(m.window()), "the window forward")
            equal(window["count"], 1, "windows after the second start")
            shell = wait_for(lambda: (lambda s: s if s["active"] else None)(m.wm_state()), "the active window")
            check(shell["stack"] > m.wm_state("other client")["stack"],
                  f"the window is still behind the other client: {shell}")
        finally:
            Processes.stop(other)
        equal(first.invoke("take_login_code"), ["ok", CODE], "take_login_code")
        equal(first.invoke("take_login_code"), ["ok", None], "take_login_code again")


@test("a second start restores the minimised window and gives it the focus", shared=False)
def restore(m, _):
    with Shell(m, name="restore") as first:
        first.wait_page(m.origin)
        first.listen("login-code")
        cases = [  # (arguments of the second start, its startup id)
            ([], None),
            ([f"quenlix://auth?code={CODE}"], None),
            ([f"quenlix://auth?code={CODE}"], "e2e_TIME0"),
        ]
        for args, startup_id in cases:
            what = f"a second start with {args or 'no arguments'} and startup id {startup_id}"
            first.js("window.__e2eEvents['login-code'] = []; return true;")
            m.helper_run("iconify", TITLE)
            wait_for(lambda: (lambda s: s["wm_state"] == "iconic" and s["hidden"] and not s["viewable"]
                              and not s["active"])(m.wm_state()), "the window minimised")
            second = PROCESSES.start([str(m.binary), *args], env=m.env(DESKTOP_STARTUP_ID=startup_id),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                equal(second.wait(15), 0, f"exit code of {what}")
            except subprocess.TimeoutExpired:
                raise Failure(f"{what} did not end")
            state = wait_for(lambda: (lambda s: s if s["active"] and s["focused"] else None)(m.wm_state()),
                             f"the window restored and focused after {what}")
            equal({k: state[k] for k in ("wm_state", "hidden", "viewable")},
                  {"wm_state": "normal", "hidden": False, "viewable": True}, f"the window after {what}")
            equal(m.window()["count"], 1, f"windows after {what}")
            if args:
                wait_for(lambda: first.events("login-code") == [None], "login-code with null")
                equal(first.invoke("take_login_code"), ["ok", CODE], f"take_login_code after {what}")
            else:
                equal(first.events("login-code"), [], f"login-code events after {what}")


@test("without a session bus a second start is handed over through a socket of our own", shared=False)
def no_session_bus(m, _):
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(m.work / "no-bus")}
    with Shell(m, name="no-bus", **no_bus) as first:
        first.wait_page(m.origin)
        first.listen("login-code")
        second = PROCESSES.start([str(m.binary), f"quenlix://auth?code={CODE}"], env=m.env(**no_bus),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            equal(second.wait(15), 0, "exit code of the second start")
        except subprocess.TimeoutExpired:
            raise Failure("the second start did not end")
        wait_for(lambda: first.events("login-code") == [None], "login-code with null")
        equal(first.invoke("take_login_code"), ["ok", CODE], "take_login_code")
        folder = m.xdg["XDG_RUNTIME_DIR"] / "com.quenlix.desktop"
        equal((oct(folder.stat().st_mode & 0o777), oct((folder / "socket").stat().st_mode & 0o777)),
              ("0o700", "0o600"), "modes of the folder and the socket")


@test("a login link on the first start's command line; no PTT lines without the variable", shared=False)
def first_start_link(m, _):
    with Shell(m, args=[f"quenlix://auth?code={CODE}"], name="link") as shell:
        shell.wait_page(m.origin)
        equal(shell.invoke("take_login_code"), ["ok", CODE], "take_login_code")
        equal(shell.invoke("take_login_code"), ["ok", None], "take_login_code again")
        shell.invoke("set_ptt_key", {"key": "F13"})
        time.sleep(1.2)
        m.tap(F13)
        time.sleep(0.2)
        equal([l for l in shell.stderr().splitlines() if l.startswith("ptt ")], [], "PTT lines")


@test("closing the window ends the process while a key is bound", shared=False, platforms=BOTH)
def close(m, _):
    with m.start_shell(name="close") as shell:
        shell.wait_page(m.origin)
        equal(shell.invoke("set_ptt_key", {"key": "F13"}), ["ok", None], "binding F13")
        time.sleep(1.2)
        m.helper_run("close", TITLE)
        equal(shell.wait_exit(), 0, "exit code after the window closed")


@test("a start without a display fails with the one fatal line", shared=False)
def fatal(m, _):
    result = subprocess.run([str(m.binary)], env=m.env(DISPLAY=None, WAYLAND_DISPLAY=None), capture_output=True,
                            timeout=20)
    check(result.returncode < 0, f"not an abnormal end: exit status {result.returncode}")
    text = result.stderr.decode("utf-8", errors="replace")
    lines = text.splitlines()
    check(len(lines) == 1 and lines[0].startswith("Quenlix başlatılamadı: ") and len(lines[0]) > 24
          and text.endswith("\n") and "\r" not in text, f"standard error: {text!r}")


# ---------------------------------------------------------------------------------------
