"""Whether another client holds a key combination grabbed on the root window."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                          ctypes.c_int, ctypes.c_int]
_x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_errors = []


@_ERROR_HANDLER
def _on_error(_display, event):
    # XErrorEvent: int type; Display*; XID resourceid; unsigned long serial;
    # unsigned char error_code; ...
    error_code = ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))[ctypes.sizeof(ctypes.c_void_p) * 4]
    _errors.append(error_code)
    return 0


_x11.XSetErrorHandler(_on_error)

SHIFT, CONTROL, MOD1 = 1, 4, 8
BAD_ACCESS = 10


def key_grabbed_elsewhere(display_name, key, modifiers):
    """True when grabbing `key` with `modifiers` on the root window fails
    because another client already holds it."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    try:
        code = _x11.XKeysymToKeycode(display, _x11.XStringToKeysym(key.encode()))
        root = _x11.XDefaultRootWindow(display)
        del _errors[:]
        _x11.XGrabKey(display, code, modifiers, root, 1, 1, 1)
        _x11.XSync(display, 0)
        grabbed = BAD_ACCESS in _errors
        if not grabbed:
            _x11.XUngrabKey(display, code, modifiers, root)
            _x11.XSync(display, 0)
        return grabbed
    finally:
        _x11.XCloseDisplay(display)
