#!/usr/bin/env python3
"""Presses and releases the left mouse button on the X display now and then (XTest, through ctypes: no
packages needed), at moments that fall anywhere within a frame. tools/perf.sh runs it beside the game to
measure how long a press waits for a frame: it prints the steady clock's time of each press, one a line,
which the game's "press shown at" log lines (with CANNONHOLD_PRESS_TIMES set) answer.
Usage: presses.py SECONDS [POINT_X POINT_Y] (DISPLAY from the environment)"""
import ctypes
import ctypes.util
import random
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

seconds = float(sys.argv[1])
px, py = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (900, 420)
d = x11.XOpenDisplay(None)
if not d:
    sys.exit("presses: no display")
rng = random.Random(1)
end = time.monotonic() + seconds
while time.monotonic() < end:
    xtst.XTestFakeMotionEvent(d, -1, px + rng.randint(-40, 40), py + rng.randint(-40, 40), 0)
    x11.XFlush(d)
    time.sleep(0.05)
    t = time.monotonic()
    xtst.XTestFakeButtonEvent(d, 1, 1, 0)
    x11.XFlush(d)
    print(f"{t:.4f}", flush=True)
    time.sleep(0.15 + rng.random() * 0.1)
    xtst.XTestFakeButtonEvent(d, 1, 0, 0)
    x11.XFlush(d)
    time.sleep(0.3 + rng.random() * 0.2)
x11.XCloseDisplay(d)
