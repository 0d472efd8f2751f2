#!/usr/bin/env python3
"""A stand-in for the desktop portal's network monitor (org.freedesktop.portal.NetworkMonitor, version 2), so that a
test decides when the network goes and comes back.

GIO's default network monitor is the portal's when the process runs with GTK_USE_PORTAL=1 (GIO_USE_PORTALS=1 from
GLib 2.84 on; GIO_USE_NETWORK_MONITOR=portal makes sure of it); it asks the portal for the state once and takes each "changed"
signal's value as the network's new state. With GTK_USE_PORTAL=1 GIO also asks the portal's proxy resolver for
every connection, so this portal answers that too: no proxy.

As a program:

    /usr/bin/python3 network_portal.py [--unavailable]

it owns org.freedesktop.portal.Desktop on the session bus (failing when someone else does), prints "portal ready"
on stdout, and reads commands from stdin, one a line: "available" or "unavailable" sets the state and emits
"changed" with it. It ends on SIGTERM, SIGINT or the end of its input.

As a module: `running(directory, bus_address, available=...)` is a context manager that starts it and stops it
again, whatever happened; its `set_available(bool)` sends a command.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import signal
import subprocess
import sys
from pathlib import Path

import harness

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MONITOR_INTERFACE = "org.freedesktop.portal.NetworkMonitor"
PROXY_INTERFACE = "org.freedesktop.portal.ProxyResolver"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
READY = "portal ready"
# What a shell needs in its environment to take this portal's word for the network.
# GLib 2.84 (Debian 13) reads GIO_USE_PORTALS; GLib 2.74 (Debian 12) only GTK_USE_PORTAL.
SHELL_ENVIRONMENT = {"GTK_USE_PORTAL": "1", "GIO_USE_PORTALS": "1", "GIO_USE_NETWORK_MONITOR": "portal"}
# GNetworkConnectivity: full.
FULL_CONNECTIVITY = 4


# --- the service -------------------------------------------------------------------------------------------------

def serve(available: bool) -> int:
    # Imported here so that a test importing this module for running() needs neither.
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()

    class NetworkMonitor(dbus.service.Object):
        def __init__(self) -> None:
            super().__init__(bus, PORTAL_PATH)
            self.available = available

        def _properties(self) -> dict:
            return {"version": dbus.UInt32(2)}

        def set_available(self, value: bool) -> None:
            self.available = value
            print(f"network {'available' if value else 'unavailable'}", file=sys.stderr, flush=True)
            self.changed(value)

        @dbus.service.signal(MONITOR_INTERFACE, signature="b")
        def changed(self, available):
            pass

        @dbus.service.method(MONITOR_INTERFACE, in_signature="", out_signature="b")
        def GetAvailable(self):
            return self.available

        @dbus.service.method(MONITOR_INTERFACE, in_signature="", out_signature="b")
        def GetMetered(self):
            return False

        @dbus.service.method(MONITOR_INTERFACE, in_signature="", out_signature="u")
        def GetConnectivity(self):
            return dbus.UInt32(FULL_CONNECTIVITY)

        @dbus.service.method(PROXY_INTERFACE, in_signature="s", out_signature="as")
        def Lookup(self, uri):
            return dbus.Array(["direct://"], signature="s")

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            properties = self._properties()
            if interface not in (MONITOR_INTERFACE, PROXY_INTERFACE) or name not in properties:
                raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                    name="org.freedesktop.DBus.Error.UnknownProperty")
            return properties[name]

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            if interface not in (MONITOR_INTERFACE, PROXY_INTERFACE):
                return dbus.Dictionary({}, signature="sv")
            return dbus.Dictionary(self._properties(), signature="sv")

    monitor = NetworkMonitor()
    reply = bus.request_name(PORTAL_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        owner = bus.get_name_owner(PORTAL_NAME)
        print(f"{PORTAL_NAME} is owned by {owner} already: a desktop's own portal? Run under dbus-run-session.",
              flush=True)
        return 1

    def on_command(channel, condition) -> bool:
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        command = line.strip()
        if command in ("available", "unavailable"):
            monitor.set_available(command == "available")
        else:
            print(f"unknown command {command!r}", file=sys.stderr, flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_command)
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    print(READY, flush=True)
    loop.run()
    monitor.remove_from_connection()
    return 0


# --- for the tests -----------------------------------------------------------------------------------------------

class RunningPortal:
    def __init__(self, popen: subprocess.Popen, log: Path) -> None:
        self.popen = popen
        self.log = log

    def set_available(self, available: bool) -> None:
        self.popen.stdin.write(("available" if available else "unavailable") + "\n")
        self.popen.stdin.flush()


@contextlib.contextmanager
def running(directory: Path, bus_address: str, *, available: bool, timeout: float = harness.START_TIMEOUT):
    """Runs the portal on the bus at bus_address with its log in directory, until the block ends."""
    log = directory / "network-portal.stderr"
    argv = [sys.executable, "-B", str(Path(__file__).resolve())] + ([] if available else ["--unavailable"])
    with open(log, "wb") as err:
        popen = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, text=True,
                                 start_new_session=True, env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus_address})
    try:
        line = harness.read_line(popen.stdout, timeout)
        if line != READY:
            raise RuntimeError(f"the network portal did not start (said {line!r}):\n{harness.tail(log)}")
        yield RunningPortal(popen, log)
    finally:
        harness.stop_process(popen)
        popen.stdin.close()
        popen.stdout.close()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--unavailable", action="store_true", help="start with the network unavailable")
    args = parser.parse_args()
    return serve(not args.unavailable)


if __name__ == "__main__":
    sys.exit(main())
