"""What pages observed, posted to the service and read back by test and bench harnesses."""

import threading
import time

MAX_REPORTS = 100_000


class ReportStore:
    def __init__(self):
        self._cond = threading.Condition()
        self._reports: list[dict] = []
        self._next_seq = 1

    def add(self, body: dict, host: str, scheme: str) -> int:
        with self._cond:
            seq = self._next_seq
            self._next_seq += 1
            self._reports.append({
                "seq": seq,
                "channel": body.get("channel"),
                "host": host,
                "scheme": scheme,
                "received": time.time() * 1000.0,
                "body": body,
            })
            # Keeps memory bounded when a page reports in a loop; the oldest go first.
            if len(self._reports) > MAX_REPORTS:
                del self._reports[: len(self._reports) - MAX_REPORTS]
            self._cond.notify_all()
            return seq

    def query(self, after: int = 0, **fields) -> list[dict]:
        with self._cond:
            return self._matching(after, fields)

    def wait(self, timeout: float, after: int = 0, **fields) -> list[dict]:
        """The matching reports after `after`, waiting up to `timeout` seconds for one."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = self._matching(after, fields)
                remaining = deadline - time.monotonic()
                if found or remaining <= 0:
                    return found
                self._cond.wait(remaining)

    def clear(self) -> int:
        """Forgets every report; sequence numbers keep rising. Returns the last one given."""
        with self._cond:
            self._reports.clear()
            return self._next_seq - 1

    def _matching(self, after, fields):
        def matches(r):
            if r["seq"] <= after:
                return False
            for name, value in fields.items():
                have = r["channel"] if name == "channel" else r["body"].get(name)
                if value is not None and have != value:
                    return False
            return True
        return [r for r in self._reports if matches(r)]
