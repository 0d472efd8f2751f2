#!/usr/bin/env python3
"""Sees every press and release of one key on the X display, also while another client's grab takes the key, and
tells the X server's auto-repeats from real presses; for a test that must know a held key did repeat.

A passive grab (the shell's on Super+K) sends the master keyboard's events to the grabbing client alone, and raw
events carry no repeats. The slave keyboard that xdotool types on (the XTEST device) still reports its events to a
client that selects them on the root window through XInput 2, with the XIKeyRepeat flag on each repeat.

As a program:

    /usr/bin/python3 key_presses.py KEYSYM

it prints "listening KEYCODE" once it listens, then one line per event of that key: "press", "press repeat" or
"release". It runs until it is killed.

As a module: `watching(keysym)` is a context manager that runs it and stops it again, whatever happened.

Standard library only: libX11 and libXi (which GTK needs anyway) through ctypes.
"""

from __future__ import annotations

import contextlib
import ctypes
import os
import select
import subprocess
import sys
import time
from pathlib import Path

import harness

LISTENING = "listening"

# From X11/X.h and X11/extensions/XI2.h.
GENERIC_EVENT = 35
XI_KEY_PRESS, XI_KEY_RELEASE = 2, 3
XI_ALL_DEVICES = 0
XI_KEY_REPEAT = 1 << 16


# --- the listener ------------------------------------------------------------------------------------------------

class XIEventMask(ctypes.Structure):
    _fields_ = [("deviceid", ctypes.c_int), ("mask_len", ctypes.c_int), ("mask", ctypes.POINTER(ctypes.c_ubyte))]


class XGenericEventCookie(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                ("cookie", ctypes.c_uint), ("data", ctypes.c_void_p)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xcookie", XGenericEventCookie), ("pad", ctypes.c_long * 24)]


class XIDeviceEvent(ctypes.Structure):
    # Only the leading members that are read; the rest of the structure follows them.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                ("time", ctypes.c_ulong), ("deviceid", ctypes.c_int), ("sourceid", ctypes.c_int),
                ("detail", ctypes.c_int), ("root", ctypes.c_ulong), ("event", ctypes.c_ulong),
                ("child", ctypes.c_ulong), ("root_x", ctypes.c_double), ("root_y", ctypes.c_double),
                ("event_x", ctypes.c_double), ("event_y", ctypes.c_double), ("flags", ctypes.c_int)]


def listen(keysym: str) -> int:
    x11 = ctypes.CDLL("libX11.so.6")
    xi = ctypes.CDLL("libXi.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [ctypes.POINTER(ctypes.c_int)] * 3
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XGetEventData.argtypes = [ctypes.c_void_p, ctypes.POINTER(XGenericEventCookie)]
    x11.XFreeEventData.argtypes = [ctypes.c_void_p, ctypes.POINTER(XGenericEventCookie)]
    xi.XIQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xi.XISelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XIEventMask), ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        print("no display", flush=True)
        return 1
    opcode, first_event, first_error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    major, minor = ctypes.c_int(2), ctypes.c_int(0)
    if not x11.XQueryExtension(display, b"XInputExtension", ctypes.byref(opcode), ctypes.byref(first_event),
                               ctypes.byref(first_error)) or \
            xi.XIQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)) != 0:
        print("no XInput 2 on this display", flush=True)
        return 1
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym.encode()))
    if keycode == 0:
        print(f"no key for {keysym!r}", flush=True)
        return 1

    bits = (ctypes.c_ubyte * 1)((1 << XI_KEY_PRESS) | (1 << XI_KEY_RELEASE))
    mask = XIEventMask(XI_ALL_DEVICES, ctypes.sizeof(bits), ctypes.cast(bits, ctypes.POINTER(ctypes.c_ubyte)))
    xi.XISelectEvents(display, x11.XDefaultRootWindow(display), ctypes.byref(mask), 1)
    x11.XSync(display, 0)
    print(f"{LISTENING} {keycode}", flush=True)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        cookie = event.xcookie
        if cookie.type != GENERIC_EVENT or cookie.extension != opcode.value or \
                not x11.XGetEventData(display, ctypes.byref(cookie)):
            continue
        try:
            device_event = ctypes.cast(cookie.data, ctypes.POINTER(XIDeviceEvent)).contents
            # A master device passes on its slave's events; only the slave's own copy is counted, and it is the
            # one the grab does not take.
            if device_event.detail == keycode and device_event.deviceid == device_event.sourceid:
                if cookie.evtype == XI_KEY_PRESS:
                    print("press repeat" if device_event.flags & XI_KEY_REPEAT else "press", flush=True)
                elif cookie.evtype == XI_KEY_RELEASE:
                    print("release", flush=True)
        finally:
            x11.XFreeEventData(display, ctypes.byref(cookie))


# --- for the tests -----------------------------------------------------------------------------------------------

class KeyWatcher:
    def __init__(self, popen: subprocess.Popen) -> None:
        self.popen = popen
        self._pending = b""

    def line(self, timeout: float) -> str | None:
        """The next line the listener prints, or None when none comes in time."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self._pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.popen.stdout], [], [], remaining)[0]:
                return None
            chunk = os.read(self.popen.stdout.fileno(), 4096)
            if not chunk:
                return None
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def presses_until_release(self, timeout: float = harness.REPORT_TIMEOUT) -> list[str]:
        """The presses ("press", "press repeat") seen up to the key's next release."""
        presses = []
        while (line := self.line(timeout)) != "release":
            if line is None:
                raise AssertionError(f"the key was not seen released within {timeout:.0f} s; presses so far: "
                                     f"{presses}")
            presses.append(line)
        return presses


@contextlib.contextmanager
def watching(keysym: str, timeout: float = harness.START_TIMEOUT):
    """Runs the listener for keysym until the block ends; yields a KeyWatcher once it listens."""
    popen = subprocess.Popen([sys.executable, "-B", str(Path(__file__).resolve()), keysym],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
    try:
        watcher = KeyWatcher(popen)
        line = watcher.line(timeout)
        if line is None or not line.startswith(LISTENING + " "):
            raise RuntimeError(f"the key listener did not start (said {line!r})")
        yield watcher
    finally:
        harness.stop_process(popen, grace=1.0)
        popen.stdout.close()


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return listen(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
