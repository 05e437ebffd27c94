"""Key presses by X keycode through the XTEST extension (libXtst through ctypes)."""

import ctypes
import time


def now_ms():
    return time.time() * 1000.0


class Xtest:
    """Key presses by X keycode through the XTEST extension, timed by the caller."""

    def __init__(self):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(None)
        if not self._display:
            raise SystemExit("cannot open the X display")

    def key(self, keycode, down):
        """Returns the wall-clock time (ms) taken just before the event was sent."""
        t = now_ms()
        self._xtst.XTestFakeKeyEvent(self._display, keycode, 1 if down else 0, 0)
        self._x11.XSync(self._display, 0)
        return t

    def close(self):
        self._x11.XCloseDisplay(self._display)
