"""Looks at a display the way a customer's program would: reads pixels of
the screen and tries to take the keyboard and the pointer."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XGetPixel.restype = ctypes.c_ulong
_x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.c_void_p]
_x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                               ctypes.c_ulong]
_x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                              ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
_x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
_x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x11.XReparentWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
_x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
# Another client's window may be gone by the time a request reaches it.
_IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler(ctypes.cast(_IGNORE_ERRORS, ctypes.c_void_p))

_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_GRAB_SUCCESS = 0
_GRAB_ASYNC = 1

# The desktop's colour in these tests: wherever it shows, the desktop is open.
DESKTOP = 0xFF00FF


class Probe:
    def __init__(self, display_name):
        self.d = _x11.XOpenDisplay(display_name.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + display_name)
        self.root = _x11.XDefaultRootWindow(self.d)

    def paint_desktop(self):
        _x11.XSetWindowBackground(self.d, self.root, DESKTOP)
        _x11.XClearWindow(self.d, self.root)
        _x11.XSync(self.d, 0)

    def pixel(self, x, y):
        image = _x11.XGetImage(self.d, self.root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            return _x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            _x11.XDestroyImage(image)

    def desktop_shows(self, points):
        return any(self.pixel(x, y) == DESKTOP for x, y in points)

    def input_free(self):
        """True when this program could take the keyboard or the pointer
        (it lets go again at once)."""
        keyboard = _x11.XGrabKeyboard(self.d, self.root, 0, _GRAB_ASYNC, _GRAB_ASYNC, 0) == _GRAB_SUCCESS
        if keyboard:
            _x11.XUngrabKeyboard(self.d, 0)
        pointer = _x11.XGrabPointer(self.d, self.root, 0, 0, _GRAB_ASYNC, _GRAB_ASYNC, 0, 0, 0) == _GRAB_SUCCESS
        if pointer:
            _x11.XUngrabPointer(self.d, 0)
        _x11.XSync(self.d, 0)
        return keyboard or pointer

    def hide_inside_unmapped(self, window):
        """Moves another client's window into a new, never mapped window of
        this one: it stays "mapped" but nothing of it shows."""
        box = _x11.XCreateSimpleWindow(self.d, self.root, 0, 0, 10, 10, 0, 0, 0)
        _x11.XReparentWindow(self.d, window, box, 0, 0)
        _x11.XSync(self.d, 0)

    def destroy(self, window):
        _x11.XDestroyWindow(self.d, window)
        _x11.XSync(self.d, 0)

    def hold_keyboard(self):
        """Takes the keyboard and keeps it; True when it got it."""
        ok = _x11.XGrabKeyboard(self.d, self.root, 0, _GRAB_ASYNC, _GRAB_ASYNC, 0) == _GRAB_SUCCESS
        _x11.XSync(self.d, 0)
        return ok

    def release_keyboard(self):
        _x11.XUngrabKeyboard(self.d, 0)
        _x11.XSync(self.d, 0)

    def close(self):
        if self.d:
            _x11.XCloseDisplay(self.d)
            self.d = None
