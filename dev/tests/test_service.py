"""The service over real sockets: started as a process, spoken to over HTTPS and HTTP."""

import json
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

from reference import login

SERVICE = Path(__file__).resolve().parent.parent / "service.py"


class Service:
    def __init__(self, *flags):
        self.state = tempfile.TemporaryDirectory()
        self.e2e = Path(self.state.name) / "e2e"
        (self.e2e / "sub").mkdir(parents=True)
        (self.e2e / "sub" / "page.html").write_text("<p>e2e</p>")
        (self.e2e / "script.js").write_text("1;")
        (Path(self.state.name) / "secret.txt").write_text("outside")
        self.proc = subprocess.Popen(
            [sys.executable, str(SERVICE), "--port", "0", "--http-port", "0", "--state-dir", self.state.name,
             "--e2e-dir", str(self.e2e), *flags],
            stdout=subprocess.PIPE, text=True)
        self.origin = self.proc.stdout.readline().strip()
        self.http_origin = self.proc.stdout.readline().strip()
        self.tls = ssl.create_default_context(cafile=str(Path(self.state.name) / "cert.pem"))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        self.state.cleanup()

    def request(self, path, body=None, content_type="application/json", origin=None):
        data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
        req = urllib.request.Request((origin or self.origin) + path.lstrip("/"), data=data)
        if data is not None:
            req.add_header("Content-Type", content_type)
        try:
            with urllib.request.urlopen(req, context=self.tls if (origin or self.origin).startswith("https") else None,
                                        timeout=20) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()


class DemoModeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def test_origin_and_certificate_names(self):
        self.assertRegex(self.svc.origin, r"^https://localhost:\d+/$")
        cert = ssl._ssl._test_decode_cert(str(Path(self.svc.state.name) / "cert.pem"))
        self.assertEqual(sorted(cert["subjectAltName"]),
                         sorted([("DNS", "localhost"), ("DNS", "sub.localhost"), ("IP Address", "127.0.0.1")]))

    def test_login_flow_over_http(self):
        verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"
        challenge = login.challenge_of(verifier)
        status, page = self.svc.request(f"/auth/app?challenge={challenge}")
        self.assertEqual(status, 200)
        self.assertIn(f'data-challenge="{challenge}"'.encode(), page)
        status, body = self.svc.request("/auth/code", {"challenge": challenge})
        link = json.loads(body)["link"]
        code = link.removeprefix("quenlix://auth?code=")
        self.assertTrue(login.is_login_token(code))
        self.assertEqual(self.svc.request("/token", {"code": code, "verifier": "z" * 43})[0], 400)
        code = json.loads(self.svc.request("/auth/code", {"challenge": challenge})[1])["code"]
        status, body = self.svc.request("/token", {"code": code, "verifier": verifier})
        self.assertEqual((status, json.loads(body)), (200, {"user": "demo@localhost"}))

    def test_refusals(self):
        cases = [
            ("login page with a bad challenge", "/auth/app?challenge=short", None, "application/json", 400),
            ("login page with no challenge", "/auth/app", None, "application/json", 400),
            ("code for a bad challenge", "/auth/code", {"challenge": "a" * 44}, "application/json", 400),
            ("a post that is not JSON", "/auth/code", {"challenge": "a" * 43}, "text/plain", 400),
            ("a body that is not an object", "/token", b"[1]", "application/json", 400),
            ("harness endpoints outside test mode", "/report", {"channel": "x"}, "application/json", 404),
            ("unknown path", "/nothing", None, "application/json", 404),
        ]
        for name, path, body, content_type, status in cases:
            with self.subTest(name):
                self.assertEqual(self.svc.request(path, body, content_type)[0], status)

    def test_e2e_folder(self):
        cases = [
            ("/e2e/sub/page.html", 200, "text/html; charset=utf-8"),
            ("/e2e/script.js", 200, "text/javascript; charset=utf-8"),
            ("/e2e/missing.html", 404, None),
            ("/e2e/../secret.txt", 404, None),
            ("/e2e/%2e%2e/secret.txt", 404, None),
            ("/e2e/sub", 404, None),
        ]
        for path, status, content_type in cases:
            with self.subTest(path):
                req = urllib.request.Request(self.svc.origin + path.lstrip("/"))
                # urllib would fold the dots itself; the raw path must reach the service.
                req.selector = path
                try:
                    with urllib.request.urlopen(req, context=self.svc.tls, timeout=10) as r:
                        got = (r.status, r.headers["Content-Type"])
                except urllib.error.HTTPError as e:
                    got = (e.code, None)
                self.assertEqual(got, (status, content_type))

    def test_redirect(self):
        class NoFollow(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args):
                return None
        opener = urllib.request.build_opener(NoFollow, urllib.request.HTTPSHandler(context=self.svc.tls))
        target = "https://127.0.0.1:1/x?y=1"
        with self.assertRaises(urllib.error.HTTPError) as caught:
            opener.open(self.svc.origin + "e2e/redirect?to=" + urllib.parse.quote(target, safe=""), timeout=10)
        self.assertEqual((caught.exception.code, caught.exception.headers["Location"]), (302, target))

    def test_plain_http_listener_serves_the_same_pages(self):
        status, page = self.svc.request("/", origin=self.svc.http_origin)
        self.assertEqual(status, 200)
        self.assertIn(b"Sign in with the browser", page)


class TestModeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service("--test")

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def test_probe_pages(self):
        for path in ["/", "/probe", "/probe/deeper/path?x=1"]:
            with self.subTest(path):
                status, page = self.svc.request(path)
                self.assertEqual(status, 200)
                self.assertIn(b'<script src="/agent.js">', page)

    def test_reports_shared_between_listeners(self):
        self.svc.request("/report", {"channel": "load", "agent": "frame"}, origin=self.svc.http_origin)
        _, body = self.svc.request("/reports/wait?channel=load&agent=frame&timeout=5")
        [report] = json.loads(body)
        self.assertEqual((report["scheme"], report["host"]), ("http", "localhost"))

    def test_remote_control_round_trip(self):
        def fake_page():
            _, task = self.svc.request("/control/next?agent=probe&timeout=10")
            task = json.loads(task)
            self.svc.request("/control/ack", {"id": task["id"]})
            self.svc.request("/control/result", {"id": task["id"], "ok": False, "error": task["js"][::-1]})

        page = threading.Thread(target=fake_page)
        page.start()
        _, body = self.svc.request("/control/run", {"agent": "probe", "js": "abc", "timeout": 10})
        page.join(10)
        self.assertEqual(json.loads(body), {"ok": False, "error": "cba"})


if __name__ == "__main__":
    unittest.main()
