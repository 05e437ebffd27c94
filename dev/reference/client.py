"""The reference service in test mode, started as a process, and its report and control
endpoints, for the harnesses that drive the shell (benchmarks, demo checks)."""

import json
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request
from pathlib import Path

SERVICE = Path(__file__).resolve().parent.parent / "service.py"


class ServiceProcess:
    """The reference service in test mode, and its report and control endpoints."""

    def __init__(self, port, state_dir):
        self.proc = subprocess.Popen(
            [sys.executable, str(SERVICE), "--test", "--port", str(port), "--state-dir", str(state_dir)],
            stdout=subprocess.PIPE, text=True)
        self.origin = self.proc.stdout.readline().strip()
        if not self.origin:
            raise SystemExit("the reference service did not start")
        self.cert = str(Path(state_dir) / "cert.pem")
        self._tls = ssl.create_default_context(cafile=self.cert)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)

    def _call(self, path, body=None, timeout=70):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.origin + path, data=data)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(req, context=self._tls, timeout=timeout) as r:
            return json.loads(r.read())

    def clear(self):
        return self._call("reports/clear", {})["last_seq"]

    def wait_report(self, after, timeout=30, **filters):
        query = "&".join(f"{k}={urllib.parse.quote(str(v), safe='')}" for k, v in filters.items())
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self._call(f"reports/wait?after={after}&timeout={min(30, timeout)}&{query}")
            if found:
                return found[0]
        raise TimeoutError(f"no report {filters} after {after}")

    def run(self, js, agent="main", timeout=60):
        result = self._call("control/run", {"agent": agent, "js": js, "timeout": timeout}, timeout=timeout + 10)
        if not result["ok"]:
            raise RuntimeError(f"page task failed: {result['error']}")
        return result["value"]
