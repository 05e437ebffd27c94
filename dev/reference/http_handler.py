"""Routes of the reference service: the demo app, the fake login and, in test mode, the
report store and remote control the end-to-end tests and benchmarks use."""

import html
import json
import mimetypes
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

from . import login

PAGES = Path(__file__).resolve().parent.parent / "pages"
MAX_BODY = 1 << 20
LONG_POLL_MAX_S = 60.0

# Files served as they are: URL path -> (file under pages/, content type).
_STATIC = {
    "/demo/app.js": ("demo/app.js", "text/javascript"),
    "/demo/style.css": ("demo/style.css", "text/css"),
    "/auth/login.js": ("demo/login.js", "text/javascript"),
}
_HTML = "text/html; charset=utf-8"
# Fixed here rather than taken from the machine's MIME table, which varies.
_TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json"}


class ServiceState:
    """What every listener of one service shares."""

    def __init__(self, test_mode: bool, codes, reports, control, e2e_dir: Path | None = None):
        self.test_mode = test_mode
        self.e2e_dir = e2e_dir.resolve() if e2e_dir is not None else None
        self.codes = codes
        self.reports = reports
        self.control = control


class BadRequest(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuenlixReference/1"
    timeout = LONG_POLL_MAX_S + 30  # a connection silent for longer is dropped
    state: ServiceState = None  # set on the subclass made for each service
    scheme = "https"
    verbose = False

    # -- plumbing ---------------------------------------------------------------------

    def log_message(self, format, *args):
        if self.verbose:
            super().log_message(format, *args)

    def _send(self, status, body: bytes, content_type, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, status, value):
        self._send(status, json.dumps(value).encode(), "application/json")

    def _page(self, relative, content_type=_HTML):
        self._send(200, (PAGES / relative).read_bytes(), content_type)

    def _not_found(self):
        self._send(404, b"not found\n", "text/plain")

    def _read_json(self) -> dict:
        # Browsers send cross-origin text/plain posts without asking first; demanding JSON
        # keeps other sites' pages from driving the harness endpoints.
        if self.headers.get_content_type() != "application/json":
            raise BadRequest("expected application/json")
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            raise BadRequest("bad Content-Length")
        if length < 0 or length > MAX_BODY:
            raise BadRequest("body too large")
        try:
            value = json.loads(self.rfile.read(length) or b"null")
        except (ValueError, UnicodeDecodeError):
            raise BadRequest("body is not JSON")
        if not isinstance(value, dict):
            raise BadRequest("body is not a JSON object")
        return value

    def _query(self):
        return {k: v[0] for k, v in parse_qs(urlsplit(self.path).query).items()}

    def _number(self, query, name, default, kind=float):
        try:
            return kind(query.get(name, default))
        except ValueError:
            raise BadRequest(f"{name} is not a number")

    def _host(self):
        return (self.headers.get("Host") or "").rsplit(":", 1)[0].strip("[]").lower()

    def _dispatch(self, routes):
        path = urlsplit(self.path).path
        route = routes.get(path)
        if route is None and self.command in ("GET", "HEAD"):
            if self.state.test_mode and path.startswith("/probe"):
                route = Handler.get_probe
            elif self.state.e2e_dir is not None and path.startswith("/e2e/"):
                route = Handler.get_e2e_file
        try:
            if route is None:
                self._not_found()
            else:
                route(self)
        except BadRequest as e:
            self._json(400, {"error": str(e)})

    def do_GET(self):
        self._dispatch(self._get_routes())

    def do_HEAD(self):
        self._dispatch(self._get_routes())

    def do_POST(self):
        self._dispatch(self._post_routes())

    def _get_routes(self):
        routes = {
            "/": Handler.get_probe if self.state.test_mode else Handler.get_demo,
            "/demo/": Handler.get_demo,
            "/auth/app": Handler.get_login_page,
            "/agent.js": Handler.get_agent,
            "/favicon.ico": lambda h: h._send(204, b"", "image/x-icon"),
            "/e2e/redirect": Handler.get_redirect,
        }
        for url_path, (file, content_type) in _STATIC.items():
            routes[url_path] = lambda h, f=file, t=content_type: h._page(f, t)
        if self.state.test_mode:
            routes.update({
                "/reports": Handler.get_reports,
                "/reports/wait": Handler.get_reports_wait,
                "/control/next": Handler.get_control_next,
            })
        return routes

    def _post_routes(self):
        routes = {"/auth/code": Handler.post_auth_code, "/token": Handler.post_token}
        if self.state.test_mode:
            routes.update({
                "/report": Handler.post_report,
                "/reports/clear": Handler.post_reports_clear,
                "/control/run": Handler.post_control_run,
                "/control/ack": Handler.post_control_ack,
                "/control/result": Handler.post_control_result,
            })
        return routes

    # -- the app and the login ----------------------------------------------------------

    def get_demo(self):
        self._page("demo/index.html")

    def get_probe(self):
        self._page("test/probe.html")

    def get_agent(self):
        # Outside test mode the demo page's agent include is an empty script.
        body = (PAGES / "test/agent.js").read_bytes() if self.state.test_mode else b""
        self._send(200, body, "text/javascript")

    def get_login_page(self):
        challenge = self._query().get("challenge")
        if not login.is_login_token(challenge):
            page = (PAGES / "demo/login-invalid.html").read_bytes()
            self._send(400, page, _HTML)
            return
        page = (PAGES / "demo/login.html").read_text(encoding="utf-8")
        # The token alphabet needs no escaping; escaped anyway, as for any text put in HTML.
        page = page.replace("{{challenge}}", html.escape(challenge, quote=True))
        self._send(200, page.encode("utf-8"), _HTML)

    def post_auth_code(self):
        challenge = self._read_json().get("challenge")
        if not login.is_login_token(challenge):
            raise BadRequest("challenge not in login token form")
        code = self.state.codes.issue(challenge)
        self._json(200, {"code": code, "link": login.login_link(code)})

    def post_token(self):
        body = self._read_json()
        if self.state.codes.exchange(body.get("code"), body.get("verifier")):
            self._json(200, {"user": "demo@localhost"})
        else:
            self._json(400, {"error": "invalid_grant"})

    # -- end-to-end test pages ---------------------------------------------------------------

    def get_e2e_file(self):
        relative = unquote(urlsplit(self.path).path).removeprefix("/e2e/")
        file = (self.state.e2e_dir / relative).resolve()
        # Only files inside the folder: no "..", no links leading out of it.
        if not file.is_relative_to(self.state.e2e_dir) or not file.is_file():
            self._not_found()
            return
        content_type = _TYPES.get(file.suffix) or mimetypes.guess_type(file.name)[0] or "application/octet-stream"
        if content_type.startswith("text/"):
            content_type += "; charset=utf-8"
        self._send(200, file.read_bytes(), content_type)

    def get_redirect(self):
        target = self._query().get("to")
        if not target:
            raise BadRequest("to is missing")
        self._send(302, b"", "text/plain", [("Location", target)])

    # -- reports ------------------------------------------------------------------------

    def post_report(self):
        body = self._read_json()
        seq = self.state.reports.add(body, self._host(), self.scheme)
        self._json(200, {"seq": seq})

    def _report_filter(self, query):
        return {
            "after": self._number(query, "after", 0, int),
            "channel": query.get("channel"),
            "agent": query.get("agent"),
            "event": query.get("event"),
        }

    def get_reports(self):
        self._json(200, self.state.reports.query(**self._report_filter(self._query())))

    def get_reports_wait(self):
        query = self._query()
        timeout = min(self._number(query, "timeout", 10), LONG_POLL_MAX_S)
        self._json(200, self.state.reports.wait(timeout, **self._report_filter(query)))

    def post_reports_clear(self):
        self._json(200, {"last_seq": self.state.reports.clear()})

    # -- remote control -----------------------------------------------------------------

    def post_control_run(self):
        body = self._read_json()
        agent, js = body.get("agent", "main"), body.get("js")
        if not isinstance(agent, str) or not isinstance(js, str):
            raise BadRequest("agent and js must be texts")
        timeout = body.get("timeout", 10)
        if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
            raise BadRequest("timeout is not a number")
        self._json(200, self.state.control.run(agent, js, min(float(timeout), LONG_POLL_MAX_S)))

    def get_control_next(self):
        query = self._query()
        timeout = min(self._number(query, "timeout", 25), LONG_POLL_MAX_S)
        task = self.state.control.next_task(query.get("agent", "main"), timeout)
        if task is None:
            self._send(204, b"", "text/plain")
        else:
            self._json(200, task)

    def post_control_ack(self):
        task_id = self._read_json().get("id")
        if isinstance(task_id, int):
            self.state.control.ack(task_id)
        self._json(200, {})

    def post_control_result(self):
        body = self._read_json()
        task_id = body.get("id")
        if not isinstance(task_id, int):
            raise BadRequest("id is not a number")
        result = {"ok": True, "value": body.get("value")} if body.get("ok") is True \
            else {"ok": False, "error": body.get("error")}
        self.state.control.finish(task_id, result)
        self._json(200, {})
