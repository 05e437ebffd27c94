"""Key presses by X keycode through the XTEST extension (libXtst through ctypes), and the X
focus given to a program's window."""

import ctypes
import time


class WindowAttributes(ctypes.Structure):  # Xlib's XWindowAttributes
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2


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
        self._x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x11.XInternAtom.restype = ctypes.c_ulong
        self._x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self._x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                         ctypes.POINTER(ctypes.c_uint)]
        self._x11.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self._x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self._x11.XFree.argtypes = [ctypes.c_void_p]
        self._x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        self._display = self._x11.XOpenDisplay(None)
        if not self._display:
            raise SystemExit("cannot open the X display")

    def key(self, keycode, down):
        """Returns the wall-clock time (ms) taken just before the event was sent."""
        t = now_ms()
        self._xtst.XTestFakeKeyEvent(self._display, keycode, 1 if down else 0, 0)
        self._x11.XSync(self._display, 0)
        return t

    def _window_pid(self, window, pid_atom):
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self._x11.XGetWindowProperty(self._display, window, pid_atom, 0, 1, 0, 6,  # XA_CARDINAL
                                        ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(items),
                                        ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if items.value == 1 else None
        finally:
            self._x11.XFree(data)

    def focus(self, pid):
        """Gives the X keyboard focus to the mapped top-level window of process `pid` (there is
        no window manager on the bench's display). Returns whether it found one."""
        root = self._x11.XDefaultRootWindow(self._display)
        pid_atom = self._x11.XInternAtom(self._display, b"_NET_WM_PID", 1)
        parent, root_out = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not pid_atom or not self._x11.XQueryTree(self._display, root, ctypes.byref(root_out), ctypes.byref(parent),
                                                    ctypes.byref(children), ctypes.byref(count)):
            return False
        try:
            windows = [children[i] for i in range(count.value)]
        finally:
            if children:
                self._x11.XFree(children)
        for window in reversed(windows):  # the topmost first
            attributes = WindowAttributes()
            if not self._x11.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
                continue
            if attributes.map_state == IS_VIEWABLE and self._window_pid(window, pid_atom) == pid:
                self._x11.XSetInputFocus(self._display, window, 2, 0)  # RevertToParent, CurrentTime
                self._x11.XSync(self._display, 0)
                return True
        return False

    def close(self):
        self._x11.XCloseDisplay(self._display)
