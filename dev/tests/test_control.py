import threading
import time
import unittest
from unittest import mock

from reference import control
from reference.control import Control
from reference.reports import ReportStore


def in_thread(fn, *args):
    out = {}
    t = threading.Thread(target=lambda: out.setdefault("value", fn(*args)))
    t.start()
    return t, out


class ControlTest(unittest.TestCase):
    def test_task_reaches_its_agent_and_the_result_comes_back(self):
        c = Control()
        t, out = in_thread(c.run, "main", "return 1", 5)
        self.assertIsNone(c.next_task("frame", 0.2))  # another agent's tasks stay
        task = c.next_task("main", 5)
        self.assertEqual(task["js"], "return 1")
        c.ack(task["id"])
        c.finish(task["id"], {"ok": True, "value": 1})
        t.join(5)
        self.assertEqual(out["value"], {"ok": True, "value": 1})

    def test_nobody_polling_times_out(self):
        self.assertEqual(Control().run("main", "x", 0.1), {"ok": False, "error": "timeout: no page took the task"})

    def test_unacknowledged_task_goes_to_the_next_page(self):
        # The page that took the task navigated away before acknowledging it.
        with mock.patch.object(control, "ACK_TIMEOUT_S", 0.2):
            c = Control()
            t, out = in_thread(c.run, "main", "return 2", 5)
            lost = c.next_task("main", 5)
            again = c.next_task("main", 5)
            self.assertEqual(again["id"], lost["id"])
            c.finish(again["id"], {"ok": True, "value": 2})
            t.join(5)
            self.assertEqual(out["value"]["value"], 2)

    def test_newer_poll_of_the_same_agent_takes_over(self):
        c = Control()
        t, out = in_thread(c.next_task, "main", 5)
        time.sleep(0.1)
        t2, out2 = in_thread(c.next_task, "main", 0.3)
        t.join(2)
        self.assertFalse(t.is_alive())
        self.assertIsNone(out["value"])
        t2.join(2)


class ReportStoreTest(unittest.TestCase):
    def test_wait_returns_the_first_matching_report_after_seq(self):
        store = ReportStore()
        first = store.add({"channel": "load", "agent": "main"}, "localhost", "https")
        t, out = in_thread(lambda: store.wait(5, after=first, channel="event", event="ptt"))
        store.add({"channel": "event", "event": "login-code"}, "localhost", "https")
        store.add({"channel": "event", "event": "ptt", "payload": True}, "localhost", "https")
        t.join(5)
        self.assertEqual([r["body"]["payload"] for r in out["value"]], [True])

    def test_wait_times_out_empty_and_clear_keeps_sequence_rising(self):
        store = ReportStore()
        store.add({"channel": "a"}, "h", "https")
        self.assertEqual(store.wait(0.05, after=1), [])
        last = store.clear()
        self.assertEqual(store.query(), [])
        self.assertGreater(store.add({"channel": "a"}, "h", "https"), last)


if __name__ == "__main__":
    unittest.main()
