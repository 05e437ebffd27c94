"""The fake browser login: codes issued for a challenge, exchanged with the verifier."""

import base64
import hashlib
import hmac
import re
import secrets
import threading
import time

_TOKEN = re.compile(r"[A-Za-z0-9_-]{43}")
# A verifier as PKCE allows it: 43 to 128 unreserved characters.
_VERIFIER = re.compile(r"[A-Za-z0-9._~-]{43,128}")

CODE_LIFETIME_S = 600


def is_login_token(text) -> bool:
    """43 bytes of the URL-safe Base64 alphabet, as the shell requires of challenge and code."""
    return isinstance(text, str) and _TOKEN.fullmatch(text) is not None


def challenge_of(verifier: str) -> str:
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def login_link(code: str) -> str:
    return "quenlix://auth?code=" + code


class LoginCodes:
    """Codes issued by the login page, each remembered with its challenge until exchanged."""

    def __init__(self, clock=time.monotonic):
        self._clock = clock
        self._lock = threading.Lock()
        self._pending: dict[str, tuple[str, float]] = {}

    def issue(self, challenge: str) -> str:
        if not is_login_token(challenge):
            raise ValueError("challenge not in login token form")
        code = secrets.token_urlsafe(32)  # 32 bytes: 43 characters, no padding
        with self._lock:
            self._drop_expired()
            self._pending[code] = (challenge, self._clock())
        return code

    def exchange(self, code, verifier) -> bool:
        """True when the code is pending and the verifier hashes to its challenge.

        A code is spent by its first exchange, successful or not, so a wrong verifier
        cannot be retried against it."""
        if not isinstance(code, str) or not isinstance(verifier, str):
            return False
        with self._lock:
            self._drop_expired()
            entry = self._pending.pop(code, None)
        if entry is None or _VERIFIER.fullmatch(verifier) is None:
            return False
        return hmac.compare_digest(challenge_of(verifier), entry[0])

    def _drop_expired(self):
        now = self._clock()
        for code in [c for c, (_, at) in self._pending.items() if now - at > CODE_LIFETIME_S]:
            del self._pending[code]
