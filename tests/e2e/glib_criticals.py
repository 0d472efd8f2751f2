"""GLib criticals in a shell's output. A critical is a failed precondition: some caller handed a GLib, GTK or
WebKit function what it cannot take. One that the shell's UI process prints fails the test that made it, so a
fault of the shell's own cannot hide in a passing test's log.

A few come from the libraries themselves, in the environments the tests make. Each was traced with a backtrace
(G_DEBUG=fatal-criticals and the core, or gdb on g_logv) to a stack with no frame of the shell's between the
main loop and the failing check, and is tolerated only where it was traced."""

from __future__ import annotations

import dataclasses
import re
from pathlib import Path

# "(larkmoor:1234): Gtk-CRITICAL **: 12:34:56.789: gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed"
LINE = re.compile(r"^\((?P<program>[^:()]+):\d+\): (?P<domain>[\w.-]+)-CRITICAL \*\*: (?:[\d:.]+: )?(?P<text>.*)$")


@dataclasses.dataclass(frozen=True)
class Known:
    text: re.Pattern
    wayland_only: bool
    source: str


KNOWN = (
    Known(re.compile(r"gdk_seat_get_(keyboard|pointer): assertion 'GDK_IS_SEAT \(seat\)' failed"), True,
          "weston's headless back end offers no seat: gtk_init's accelerator mask and GTK's pointer queries ask "
          "the display's default seat for its devices"),
    Known(re.compile(r"gdk_device_get_position_double: assertion 'GDK_IS_DEVICE \(device\)' failed"), True,
          "the same missing seat, through GTK's own pointer query"),
    Known(re.compile(r"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET \(widget\)' failed"), True,
          "libayatana-appindicator's idle icon update on Wayland, from its own main-loop source"),
    Known(re.compile(r"g_object_notify: object class 'GNetworkMonitorPortal' has no property"),
          False, "GLib's own portal network monitor, when the portal says the network changed: it notifies a "
          "property its class does not have (a warning before GLib 2.84, a critical since). Matched by "
          "its start: the web process prints it at the same moment, and the two lines can interleave"),
    Known(re.compile(r"gtk_accessible_get_widget: assertion 'GTK_IS_ACCESSIBLE \(accessible\)' failed"), False,
          "GTK's menu accessibility, when an assistive technology performs a menu item's action over atk-bridge"),
    Known(re.compile(r"gdk_window_get_window_type: assertion 'GDK_IS_WINDOW \(window\)' failed"), False,
          "the same action: GTK's menu item accessible grabs for a menu whose window is not realised yet"),
)


# The engine's own processes write to the same output; what they print is the engine's.
ENGINE_PROCESSES = re.compile(r"WebKit\w*Process")


def unexplained(output: str, wayland: bool) -> list[str]:
    """The critical lines in `output` of processes other than the engine's that no known library source
    explains."""
    found = []
    for line in output.splitlines():
        match = LINE.match(line)
        if not match or ENGINE_PROCESSES.fullmatch(match["program"]):
            continue
        if any(known.text.search(match["text"]) and (wayland or not known.wayland_only) for known in KNOWN):
            continue
        found.append(line)
    return found


def check(path: Path, wayland: bool) -> None:
    lines = unexplained(path.read_text(encoding="utf-8", errors="replace"), wayland)
    if lines:
        raise AssertionError(f"the shell printed GLib criticals of its own ({path}):\n" + "\n".join(lines))
