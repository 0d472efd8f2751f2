#!/usr/bin/env python3
"""A minimal org.kde.StatusNotifierWatcher for the session bus, and the means for a test to run one.

A tray icon made with an app indicator only shows itself over D-Bus when a watcher owns its well-known name;
otherwise it falls back to an XEmbed icon that no test can reach. The test runs this watcher before the shell
and learns from it where the shell's StatusNotifierItem lives.

As a program:

    /usr/bin/python3 sni_watcher.py --record FILE

it owns org.kde.StatusNotifierWatcher (failing when someone else does), prints "watcher ready" on stdout, and
appends one JSON line per registered item to FILE: {"sender", "service", "bus_name", "path"}. It ends on
SIGTERM or SIGINT.

As a module: `running(directory)` is a context manager that starts it and stops it again, whatever happened.
"""

from __future__ import annotations

import argparse
import contextlib
import dataclasses
import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import harness

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
# An item that registers with a bus name instead of a path is found at this path.
DEFAULT_ITEM_PATH = "/StatusNotifierItem"
READY = "watcher ready"


# --- the service -------------------------------------------------------------------------------------------------

def serve(record: Path) -> int:
    # Imported here so that a test importing this module for running() needs neither.
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()

    class Watcher(dbus.service.Object):
        def __init__(self) -> None:
            super().__init__(bus, WATCHER_PATH)
            self.items: list[str] = []
            self.hosts: list[str] = []
            self._watches = {}

        # -- org.kde.StatusNotifierWatcher --

        @dbus.service.method(WATCHER_INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # An item names either its object path (then it lives on the caller's connection) or a bus name.
            if service.startswith("/"):
                bus_name, path = sender, service
            else:
                bus_name, path = service, DEFAULT_ITEM_PATH
            item = f"{bus_name}{path}"
            entry = {"sender": str(sender), "service": str(service), "bus_name": str(bus_name), "path": str(path)}
            with open(record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry, sort_keys=True) + "\n")
            print(f"item registered: {entry}", file=sys.stderr, flush=True)
            if item in self.items:
                return
            self.items.append(item)
            if bus_name not in self._watches:
                self._watches[bus_name] = bus.watch_name_owner(
                    bus_name, lambda owner, name=bus_name: self._owner_changed(name, owner))
            self.StatusNotifierItemRegistered(item)
            self._changed("RegisteredStatusNotifierItems")

        @dbus.service.method(WATCHER_INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
        def RegisterStatusNotifierHost(self, service, sender=None):
            print(f"host registered: {service} from {sender}", file=sys.stderr, flush=True)
            if service not in self.hosts:
                self.hosts.append(str(service))
            self.StatusNotifierHostRegistered()

        @dbus.service.signal(WATCHER_INTERFACE, signature="s")
        def StatusNotifierItemRegistered(self, item):
            pass

        @dbus.service.signal(WATCHER_INTERFACE, signature="s")
        def StatusNotifierItemUnregistered(self, item):
            pass

        @dbus.service.signal(WATCHER_INTERFACE, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        def _owner_changed(self, bus_name: str, owner: str) -> None:
            if owner:
                return
            gone = [item for item in self.items if item.startswith(bus_name + "/")]
            for item in gone:
                self.items.remove(item)
                print(f"item gone: {item}", file=sys.stderr, flush=True)
                self.StatusNotifierItemUnregistered(item)
            if gone:
                self._changed("RegisteredStatusNotifierItems")

        # -- org.freedesktop.DBus.Properties --

        def _properties(self) -> dict:
            # Items and hosts ask whether a host shows icons; this watcher stands in for one, so the answer is
            # always yes.
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

        def _changed(self, name: str) -> None:
            self.PropertiesChanged(WATCHER_INTERFACE, {name: self._properties()[name]}, dbus.Array([], signature="s"))

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            properties = self._properties()
            if interface != WATCHER_INTERFACE or name not in properties:
                raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                    name="org.freedesktop.DBus.Error.UnknownProperty")
            return properties[name]

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            if interface not in (WATCHER_INTERFACE, ""):
                return dbus.Dictionary({}, signature="sv")
            return dbus.Dictionary(self._properties(), signature="sv")

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ssv", out_signature="")
        def Set(self, interface, name, value):
            raise dbus.exceptions.DBusException(f"{interface}.{name} is read-only",
                                                name="org.freedesktop.DBus.Error.PropertyReadOnly")

        @dbus.service.signal(PROPERTIES_INTERFACE, signature="sa{sv}as")
        def PropertiesChanged(self, interface, changed, invalidated):
            pass

    watcher = Watcher()
    reply = bus.request_name(WATCHER_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        owner = bus.get_name_owner(WATCHER_NAME)
        print(f"{WATCHER_NAME} is owned by {owner} already: a desktop's own tray? Run under dbus-run-session.",
              flush=True)
        return 1

    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    print(READY, flush=True)
    loop.run()
    watcher.remove_from_connection()
    return 0


# --- for the tests -----------------------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Registration:
    sender: str
    service: str
    bus_name: str
    path: str


class RunningWatcher:
    def __init__(self, popen: subprocess.Popen, record: Path, log: Path) -> None:
        self.popen = popen
        self.record = record
        self.log = log

    def registrations(self) -> list[Registration]:
        return [Registration(**record) for record in harness.json_lines(self.record)]

    def running(self) -> bool:
        return self.popen.poll() is None


@contextlib.contextmanager
def running(directory: Path, bus_address: str, timeout: float = harness.START_TIMEOUT):
    """Runs the watcher on the bus at bus_address with its record and log in directory, until the block ends."""
    record = directory / "sni-registrations.jsonl"
    log = directory / "sni-watcher.stderr"
    record.write_text("")
    with open(log, "wb") as err:
        popen = subprocess.Popen([sys.executable, "-B", str(Path(__file__).resolve()), "--record", str(record)],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                 start_new_session=True,
                                 env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus_address})
    try:
        line = harness.read_line(popen.stdout, timeout)
        if line != READY:
            raise RuntimeError(f"the StatusNotifierWatcher did not start (said {line!r}):\n{harness.tail(log)}")
        yield RunningWatcher(popen, record, log)
    finally:
        harness.stop_process(popen)
        popen.stdout.close()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True, type=Path)
    args = parser.parse_args()
    return serve(args.record)


if __name__ == "__main__":
    sys.exit(main())
