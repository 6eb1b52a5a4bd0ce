#!/usr/bin/env python3
"""Another program's window on the X server in DISPLAY, for the tests that take the focus from
zarn's window and give it back: maps a plain window at the given place and size, prints its id,
and keeps it until the program is ended.

usage: other_window.py <x> <y> <width> <height>
"""

import ctypes
import ctypes.util
import sys
import time


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                         ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    xlib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    xlib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("other_window.py: no X server")
    window = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), x, y, width, height, 0, 0, 0xFFFFFF)
    xlib.XStoreName(display, window, b"other window")
    xlib.XMapRaised(display, window)
    xlib.XSync(display, 0)
    print(window, flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
