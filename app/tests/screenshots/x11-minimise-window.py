#!/usr/bin/env python3
"""Minimises an X11 window the way a window manager does when its minimise button is
pressed (ICCCM iconify): the window is unmapped and its WM_STATE set to IconicState; with
"restore" it is mapped again and WM_STATE set to NormalState. Xvfb runs no window manager,
so this stands in for one. Usage: x11-minimise-window.py <id> [restore] (decimal or 0x
hex). Needs DISPLAY; uses libX11 through ctypes, no extra packages."""
import ctypes
import ctypes.util
import sys

NORMAL_STATE = 1
ICONIC_STATE = 3


def main() -> int:
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "restore"):
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    restore = len(sys.argv) == 3
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    wm_state = x11.XInternAtom(display, b"WM_STATE", 0)
    # WM_STATE: the state and the icon window (none), as 32-bit items (longs for Xlib).
    state = (ctypes.c_long * 2)(NORMAL_STATE if restore else ICONIC_STATE, 0)
    x11.XChangeProperty(display, window, wm_state, wm_state, 32, 0, ctypes.byref(state), 2)  # PropModeReplace
    if restore:
        x11.XMapWindow(display, window)
    else:
        x11.XUnmapWindow(display, window)
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
