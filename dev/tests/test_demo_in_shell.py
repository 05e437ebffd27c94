"""The demo app inside the real shell: push to talk bound through key capture, and the whole
browser sign-in through a recording stand-in for the system browser and a second start.

Needs a development build and an X display with a private D-Bus session; dev/test-in-shell
provides both. Fails without them."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

from reference import login
from reference.client import ServiceProcess

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from xtest import Xtest  # noqa: E402

BUILD = os.environ.get("QUENLIX_DEV_BUILD")
F13_KEYCODE = 191


def cache_value(build, name):
    text = (Path(build) / "CMakeCache.txt").read_text()
    return re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.M).group(1)


def eventually(probe, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class DemoInShellTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (BUILD and os.environ.get("DISPLAY")):
            raise RuntimeError("needs QUENLIX_DEV_BUILD and an X display: run dev/test-in-shell")
        cls.exe = str(Path(BUILD) / "src/quenlix")
        origin = cache_value(BUILD, "QUENLIX_SERVICE_ORIGIN")
        cert = Path(cache_value(BUILD, "FW_DEV_CERTIFICATE"))
        port = int(re.fullmatch(r"https://localhost:(\d+)/", origin).group(1))
        cls.service = ServiceProcess(port, cert.parent)

        # A private profile whose default browser records the URL it is given.
        cls.home = tempfile.TemporaryDirectory(prefix="quenlix-demo-")
        home = Path(cls.home.name)
        cls.opened = home / "opened.txt"
        browser = home / "record-url"
        browser.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{cls.opened}"\n')
        browser.chmod(0o755)
        apps = home / "data/applications"
        apps.mkdir(parents=True)
        (apps / "recording-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recording browser\n"
            f"Exec={browser} %u\nMimeType=x-scheme-handler/https;\n")
        (home / "config").mkdir()
        (home / "config/mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n")
        cls.env = dict(os.environ, XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
                       XDG_CACHE_HOME=str(home / "cache"), NO_AT_BRIDGE="1")

        after = cls.service.clear()
        cls.shell = subprocess.Popen([cls.exe], env=cls.env, stderr=subprocess.DEVNULL)
        cls.service.wait_report(after, channel="load", timeout=30)
        # Test mode serves the probe page at "/"; the demo app lives at /demo/.
        after = cls.service.clear()
        cls.service.run("location.href = '/demo/'; return null")
        cls.service.wait_report(after, channel="load", timeout=30)

    @classmethod
    def tearDownClass(cls):
        cls.shell.terminate()
        cls.shell.wait(10)
        cls.service.stop()
        cls.home.cleanup()

    def text_of(self, element_id):
        return self.service.run(f"return document.getElementById('{element_id}').textContent")

    def test_push_to_talk_key_chosen_by_capture_lights_up(self):
        xtest = Xtest()
        try:
            self.service.run("document.getElementById('ptt-choose').click(); return null")
            time.sleep(0.3)
            xtest.key(F13_KEYCODE, True)
            time.sleep(0.1)
            xtest.key(F13_KEYCODE, False)
            self.assertTrue(eventually(lambda: self.text_of("ptt-key") == "F13"))
            time.sleep(1.5)  # the watcher polls every 20 ms once it sees the binding
            xtest.key(F13_KEYCODE, True)
            self.assertTrue(eventually(lambda: self.text_of("ptt-state") == "microphone open", 3))
            xtest.key(F13_KEYCODE, False)
            self.assertTrue(eventually(lambda: self.text_of("ptt-state") == "microphone closed", 3))
        finally:
            xtest.close()

    def test_sign_in_through_the_browser(self):
        self.service.run("document.getElementById('login-start').click(); return null")
        self.assertTrue(eventually(lambda: self.opened.exists() and self.opened.read_text().strip()))
        url = self.opened.read_text().strip()
        prefix = self.service.origin + "auth/app?challenge="
        self.assertTrue(url.startswith(prefix), url)
        challenge = url[len(prefix):]
        self.assertTrue(login.is_login_token(challenge))
        # The page keeps the verifier; the challenge is its hash.
        verifier = self.service.run("return localStorage.getItem('quenlix.loginVerifier')")
        self.assertEqual(login.challenge_of(verifier), challenge)

        # What the browser does on Continue, then the link it opens: a second start.
        link = self.service._call("auth/code", {"challenge": challenge})["link"]
        second = subprocess.run([self.exe, link], env=self.env, stderr=subprocess.DEVNULL, timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertTrue(eventually(lambda: self.text_of("login-state") == "signed in as demo@localhost"))
        self.assertIsNone(self.service.run("return localStorage.getItem('quenlix.loginVerifier')"))


if __name__ == "__main__":
    unittest.main()
