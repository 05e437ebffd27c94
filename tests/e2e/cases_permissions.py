"""What a page asks permission for: the prompt on the window, the answers remembered in
the web data folder, the page's own view of them, and notifications on the desktop."""
import json
import subprocess
import time

from harness import *  # noqa: F401,F403 - the harness is the vocabulary of every case

ALT, A, B = 64, 38, 56
BUTTONS = {"Allow": A, "Block": B}  # the buttons' mnemonics: Alt+A, Alt+B
ANSWERS_FILE = "com.quenlix.desktop/permission-answers.json"

# What the page asks for: what the prompt says the site wants, and how the page asks (its
# answer: "granted", or the refusal's name).
ASKS = {
    "notifications": ("show notifications", "return await Notification.requestPermission();"),
    "camera": ("use your camera",
               "try { const s = await navigator.mediaDevices.getUserMedia({video: true});"
               " s.getTracks().forEach((t) => t.stop()); return 'granted'; } catch (e) { return e.name; }"),
}
# What the page sees after each answer: the request's outcome, then the permission state.
OUTCOME = {("notifications", "Allow"): "granted", ("notifications", "Block"): "denied",
           ("camera", "Allow"): "granted", ("camera", "Block"): "NotAllowedError"}
STATE = {"Allow": "granted", "Block": "denied", None: "prompt"}
STATES = ("const q = async (name) => (await navigator.permissions.query({name})).state;"
          " return {permission: Notification.permission, notifications: await q('notifications'),"
          " camera: await q('camera'), microphone: await q('microphone')};")


def prompt_title(m, kind, site=None):
    return f"{site or 'localhost:%d' % m.port} wants to {ASKS[kind][0]}"


def prompt_window(m, title):
    return json.loads(m.helper_run("window", title))


def brightness(m, window):
    """The mean brightness (0 black, 1 white) of what the window shows on the screen."""
    result = subprocess.run(["/usr/bin/import", "-window", "root", "-crop",
                             "%dx%d+%d+%d" % (window["width"], window["height"], window["x"], window["y"]),
                             "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                            env=m.env(), capture_output=True, text=True, timeout=20)
    check(result.returncode == 0, f"import: {result.stderr.strip()}")
    return float(result.stdout)


def answer_prompt(m, title, button, dark=False):
    """Answers the prompt as a user does with the keyboard while it has the focus: the
    button's mnemonic, or Escape, which closes it unanswered."""
    window = wait_for(lambda: prompt_window(m, title), f"the prompt {title!r}")
    equal(window["transient_for"], TITLE, f"the window the prompt {title!r} belongs to")
    if dark:  # in the dark scheme the page gets
        shades = []
        try:
            wait_for(lambda: shades.append(brightness(m, window)) or shades[-1] < 0.35, "a dark prompt", timeout=5)
        except Failure:
            raise Failure(f"the prompt {title!r} is not dark: brightness {shades[-1]:.2f}") from None
    m.helper_run("focus", title)
    wait_for(lambda: (prompt_window(m, title) or {}).get("focused"), f"the prompt {title!r} focused")
    if button == "Escape":  # closed without an answer
        m.helper_run("key", ESCAPE)
    else:
        m.helper_run("key-down", ALT, "key", BUTTONS[button], "key-up", ALT)
    wait_for(lambda: prompt_window(m, title) is None, f"the prompt {title!r} closed after {button}")


def start_ask(shell, kind):
    shell.js("window.__e2eAsked = undefined; (async () => {" + ASKS[kind][1] + "})()"
             ".then((v) => { window.__e2eAsked = v; }, (e) => { window.__e2eAsked = 'threw ' + e; }); return true;")


def asked(shell, kind):
    return wait_for(lambda: shell.js("return window.__e2eAsked || null;"), f"the page's answer for {kind}")


def expected_states(answers, fresh=False):
    """The states the page reads. In a document that has not asked yet, WebKit shows a
    denial as "prompt" (a fingerprinting countermeasure of the engine's); it reads "denied"
    once the document asked and was refused."""
    if fresh:
        answers = {kind: button for kind, button in answers.items() if button != "Block"}
    notifications = answers.get("notifications")
    return {"permission": {"Allow": "granted", "Block": "denied", None: "default"}[notifications],
            "notifications": STATE[notifications], "camera": STATE[answers.get("camera")],
            "microphone": "granted"}  # the service page's microphone needs no prompt


@contextlib.contextmanager
def data_shell(m, name, folder):
    """A shell of its own, whose web data folder lies in `folder`."""
    with Shell(m, name=name, XDG_DATA_HOME=str(folder)) as shell:
        shell.wait_page(m.origin)
        yield shell


@test("prompts: Allow and Block reach the page, are remembered and reported after a restart", shared=False)
def prompts(m, _):
    cases = [  # (data folder, the answers given in turn)
        ("allow-notifications", {"notifications": "Allow", "camera": "Block"}),
        ("allow-camera", {"notifications": "Block", "camera": "Allow"}),
    ]
    for folder, answers in cases:
        data = m.work / folder
        with data_shell(m, folder, data) as shell:
            equal(shell.js(STATES), expected_states({}), f"the states before any answer ({folder})")
            for kind, button in answers.items():
                start_ask(shell, kind)
                answer_prompt(m, prompt_title(m, kind), button, dark=True)
                equal(asked(shell, kind), OUTCOME[kind, button], f"the page's answer after {button} for {kind}")
            equal(shell.js(STATES), expected_states(answers), f"the states after the answers ({folder})")
        kept = json.loads((data / ANSWERS_FILE).read_text())
        equal(kept, {m.origin.rstrip("/"): {kind: button.lower() for kind, button in answers.items()}},
              f"the answers kept in {folder}")
        with data_shell(m, folder + "-again", data) as shell:
            equal(shell.js(STATES), expected_states(answers, fresh=True), f"the states after a restart ({folder})")
            for kind, button in answers.items():
                start_ask(shell, kind)
                equal(asked(shell, kind), OUTCOME[kind, button], f"the remembered answer for {kind}")
                equal(prompt_window(m, prompt_title(m, kind)), None, f"a prompt for a remembered {kind}")
            equal(shell.js(STATES), expected_states(answers), f"the states once asked after a restart ({folder})")


@test("prompts: a corrupt answers file, closed unanswered, the asking page gone (navigated, its process ended), "
      "frames",
      shared=False)
def prompt_edges(m, _):
    data = m.work / "corrupt"
    (data / ANSWERS_FILE).parent.mkdir(parents=True)
    (data / ANSWERS_FILE).write_bytes(b'{"' + m.origin.rstrip("/").encode() + b'": {"notifications": "al\xff')
    with data_shell(m, "corrupt", data) as shell:
        # Ignored: the site is asked, and the answer replaces the file.
        equal(shell.js(STATES)["notifications"], "prompt", "notifications with a corrupt file")
        start_ask(shell, "notifications")
        answer_prompt(m, prompt_title(m, "notifications"), "Allow")
        equal(asked(shell, "notifications"), "granted", "the answer with a corrupt file")
        equal(json.loads((data / ANSWERS_FILE).read_text()), {m.origin.rstrip("/"): {"notifications": "allow"}},
              "the file after the answer")

        # Closed unanswered: no for now, and asked again.
        title = prompt_title(m, "camera")
        start_ask(shell, "camera")
        answer_prompt(m, title, "Escape")
        equal(asked(shell, "camera"), "NotAllowedError", "the camera when the prompt was closed unanswered")
        # The asking document goes away: the prompt closes, nothing is remembered.
        start_ask(shell, "camera")
        wait_for(lambda: prompt_window(m, title), "the camera prompt again")
        page = m.origin + "e2e/page.html"
        shell.navigate(page)
        shell.wait_page(page)
        wait_for(lambda: prompt_window(m, title) is None, "the prompt closed by the navigation")
        equal(shell.js(STATES)["camera"], "prompt", "the camera after the asking page left")

        # A cross-origin frame asks only for what the page's allow= lets it: nothing else
        # reaches the prompt (and the camera, not remembered above, is asked again). WebKit
        # does not say which frame asks: the prompt names the top document's site.
        frame_site = "127.0.0.1:%d" % m.port
        cases = [  # (the frame's allow=, the prompt answered, what the frame gets)
            (None, None, {"camera": "NotAllowedError", "geolocation": "error 1"}),
            ("camera", "Block", {"camera": "NotAllowedError", "geolocation": "error 1"}),
        ]
        for allow, button, expected in cases:
            page = (m.origin + "e2e/frame-host.html?src=https://" + frame_site + "/e2e/asking-frame.html"
                    + (f"&allow={allow}" if allow else ""))
            shell.navigate(page)
            shell.wait_page(page)
            if button is not None:
                answer_prompt(m, prompt_title(m, allow), button)
            report = wait_for(lambda: (shell.js("return window.frameReports;") or [None])[0],
                              f"the report of the frame with allow={allow}", timeout=30)
            equal({k: report.get(k) for k in expected}, expected, f"what the frame with allow={allow} got")
            check(report.get("notifications") in ("denied", "default"), f"notifications in the frame: {report}")
            for kind in ASKS:
                for site in (None, frame_site):
                    equal(prompt_window(m, prompt_title(m, kind, site)), None,
                          f"a prompt for {kind} left by the frame with allow={allow}")

        # The asking document's web process ends: the prompt closes with it.
        page = m.http_origin + "e2e/page.html"
        shell.navigate(page)
        shell.wait_page(page)
        shell.js("navigator.mediaDevices.getUserMedia({audio: true}).catch(() => {}); return true;")
        title = f"{m.http_origin.rstrip('/')} wants to use your microphone"
        wait_for(lambda: prompt_window(m, title), "the microphone prompt of the plain-http page")
        m.kill_renderer(shell)
        wait_for(lambda: prompt_window(m, title) is None, "the prompt closed with the web process")


def notification_user(m, method, *args):
    """Plays the desktop's user on the recording notification server (on the run's bus)."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                             "--object-path", "/org/freedesktop/Notifications",
                             "--method", "org.quenlix.e2e.NotificationUser." + method, *map(str, args)],
                            env=m.env(), capture_output=True, text=True, timeout=10)
    check(result.returncode == 0, f"{method} on the notification server: {result.stderr.strip()}")


def recorded(log):
    return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []


@test("notifications reach the desktop; a click brings the window forward, closing tells the page",
      shared=False)
def notifications(m, _):
    log = m.work / "notifications.log"
    server = PROCESSES.start(["/usr/bin/python3", str(HERE / "notification_server.py"), str(log)], env=m.env(),
                             stdout=subprocess.PIPE, text=True)
    try:
        equal(server.stdout.readline().strip(), "ready", "the notification server")
        with data_shell(m, "notify", m.work / "notify") as shell:
            start_ask(shell, "notifications")
            answer_prompt(m, prompt_title(m, "notifications"), "Allow")
            equal(asked(shell, "notifications"), "granted", "notifications allowed")
            shell.js("window.__e2eNote = []; const n = new Notification('Call from Ada',"
                     " {body: 'Tap to join', icon: '/favicon.ico'});"
                     " for (const e of ['show', 'click', 'close', 'error'])"
                     " n.addEventListener(e, () => window.__e2eNote.push(e)); window.__e2eN = n; return true;")
            notify = wait_for(lambda: [r for r in recorded(log) if r["call"] == "Notify"], "the notification")
            equal(len(notify), 1, "notifications on the desktop")
            shown = notify[0]
            equal({k: shown[k] for k in ("app_name", "app_icon", "summary", "body")},
                  {"app_name": TITLE, "app_icon": "com.quenlix.desktop", "summary": "Call from Ada",
                   "body": "Tap to join"}, "what the desktop was given")
            check("default" in shown["actions"][::2], f"no default action: {shown['actions']}")
            equal(shown["hints"].get("desktop-entry"), "com.quenlix.desktop", "the desktop-entry hint")
            wait_for(lambda: shell.js("return window.__e2eNote;") == ["show"], "the page's show event")

            other = m.other_client()
            try:
                check(not m.window()["focused"], "the window kept the focus from the other client")
                notification_user(m, "Click", shown["id"])
                wait_for(lambda: m.window()["focused"], "the window forward after the click")
                wait_for(lambda: shell.js("return window.__e2eNote;") == ["show", "click"], "the page's click")
            finally:
                Processes.stop(other)
            notification_user(m, "Dismiss", shown["id"])
            wait_for(lambda: shell.js("return window.__e2eNote;") == ["show", "click", "close"], "the page's close")

            # The page closes one itself: it leaves the desktop.
            shell.js("window.__e2eM = new Notification('Second'); window.__e2eM.onshow = () => window.__e2eM.close();"
                     " return true;")
            second = wait_for(lambda: [r for r in recorded(log) if r["call"] == "Notify" and r["summary"] == "Second"],
                              "the second notification")[0]
            wait_for(lambda: {"call": "CloseNotification", "id": second["id"]} in recorded(log),
                     "the second notification closed on the desktop")
    finally:
        Processes.stop(server)
