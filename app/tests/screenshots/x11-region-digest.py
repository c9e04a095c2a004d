#!/usr/bin/env python3
"""Prints a digest of the pixels of a rectangle of an X11 window, so that a script can
tell whether what the window shows there changed (a click took effect, say).
Usage: x11-region-digest.py <id> <x> <y> <width> <height> (id decimal or 0x hex).
Needs DISPLAY; uses libX11 through ctypes, no extra packages."""
import ctypes
import ctypes.util
import hashlib
import sys


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def main() -> int:
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    x, y, width, height = (int(value) for value in sys.argv[2:])
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XGetImage.restype = ctypes.POINTER(Image)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    all_planes = ctypes.c_ulong(-1).value
    image = x11.XGetImage(display, window, x, y, width, height, all_planes, 2)  # ZPixmap
    if not image:
        print("cannot read the window", file=sys.stderr)
        return 1
    size = image.contents.bytes_per_line * image.contents.height
    print(hashlib.sha1(ctypes.string_at(image.contents.data, size)).hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
