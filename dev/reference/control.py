"""Remote control of test pages: a harness hands a script to a named page and waits for its
result. Pages fetch their tasks by long polling."""

import itertools
import threading
import time

# A task handed to a page that does not acknowledge it within this time (the page was
# navigating away) goes back to the queue for the next page of that name.
ACK_TIMEOUT_S = 2.0


class _Task:
    def __init__(self, task_id, agent, js):
        self.id = task_id
        self.agent = agent
        self.js = js
        self.handed_at = None  # monotonic time of the last hand-over, None while queued
        self.acked = False
        self.result = None


class Control:
    def __init__(self):
        self._cond = threading.Condition()
        self._ids = itertools.count(1)
        self._tasks: dict[int, _Task] = {}
        self._pollers: dict[str, int] = {}  # agent -> token of its newest poll
        self._tokens = itertools.count(1)

    def run(self, agent: str, js: str, timeout: float) -> dict:
        """Queues `js` for `agent` and waits for its result."""
        deadline = time.monotonic() + timeout
        with self._cond:
            task = _Task(next(self._ids), agent, js)
            self._tasks[task.id] = task
            self._cond.notify_all()
            while task.result is None:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    break
                self._cond.wait(min(remaining, ACK_TIMEOUT_S / 2))
                self._requeue_unacked()
            del self._tasks[task.id]
            if task.result is not None:
                return task.result
            return {"ok": False, "error": "timeout" if task.acked else "timeout: no page took the task"}

    def next_task(self, agent: str, timeout: float):
        """The next task for `agent`, or None after `timeout` or when a newer poll of the
        same agent (the page reloaded) takes over."""
        deadline = time.monotonic() + timeout
        with self._cond:
            token = next(self._tokens)
            self._pollers[agent] = token
            self._cond.notify_all()
            while self._pollers.get(agent) == token:
                self._requeue_unacked()
                for task in self._tasks.values():
                    if task.agent == agent and task.handed_at is None and task.result is None:
                        task.handed_at = time.monotonic()
                        return {"id": task.id, "js": task.js}
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    break
                self._cond.wait(min(remaining, ACK_TIMEOUT_S / 2))
            return None

    def ack(self, task_id: int):
        with self._cond:
            task = self._tasks.get(task_id)
            if task is not None:
                task.acked = True

    def finish(self, task_id: int, result: dict):
        with self._cond:
            task = self._tasks.get(task_id)
            if task is not None and task.result is None:
                task.result = result
                self._cond.notify_all()

    def _requeue_unacked(self):
        now = time.monotonic()
        for task in self._tasks.values():
            if task.handed_at is not None and not task.acked and now - task.handed_at > ACK_TIMEOUT_S:
                task.handed_at = None
                self._cond.notify_all()
