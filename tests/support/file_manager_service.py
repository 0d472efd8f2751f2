#!/usr/bin/env python3
"""A stand-in for the desktop's file manager (org.freedesktop.FileManager1) on the session bus.

    /usr/bin/python3 file_manager_service.py --record FILE

It owns org.freedesktop.FileManager1 (failing when someone else does), prints "file manager ready" on stdout,
and appends one JSON line per call of ShowItems, ShowFolders or ShowItemProperties to FILE: {"method", "uris",
"startup_id"}. It shows nothing. It ends on SIGTERM or SIGINT.
"""

from __future__ import annotations

import argparse
import json
import signal
import sys
from pathlib import Path

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE = "org.freedesktop.FileManager1"
READY = "file manager ready"


def serve(record: Path) -> int:
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()

    def write(method: str, uris, startup_id) -> None:
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"method": method, "uris": [str(uri) for uri in uris],
                                  "startup_id": str(startup_id)}, sort_keys=True) + "\n")

    class FileManager(dbus.service.Object):
        @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
        def ShowItems(self, uris, startup_id):
            write("ShowItems", uris, startup_id)

        @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
        def ShowFolders(self, uris, startup_id):
            write("ShowFolders", uris, startup_id)

        @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
        def ShowItemProperties(self, uris, startup_id):
            write("ShowItemProperties", uris, startup_id)

    manager = FileManager(bus, PATH)
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        print(f"{NAME} is owned by {bus.get_name_owner(NAME)} already: run on a bus of your own", flush=True)
        return 1
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    print(READY, flush=True)
    loop.run()
    manager.remove_from_connection()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--record", type=Path, required=True, help="append one JSON line per call here")
    args = parser.parse_args()
    args.record.touch()
    return serve(args.record)


if __name__ == "__main__":
    sys.exit(main())
