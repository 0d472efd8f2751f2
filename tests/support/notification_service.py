#!/usr/bin/env python3
"""A stand-in for the desktop's notification server (org.freedesktop.Notifications) on the session bus.

    /usr/bin/python3 notification_service.py --record FILE [--closed FILE] [--markup] [--silent | --click-all]

It owns org.freedesktop.Notifications (failing when someone else does), prints "notifications ready" on
stdout, and appends one JSON line per Notify call to FILE:
{"id", "app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout"}, where
"hints" holds the hints' plain values. Ids count up from 41, so an id the shell never got is easy to make.
With --closed, each CloseNotification call appends its id there, one line each. With --markup it says it
takes markup in bodies ("body-markup" among its capabilities).

With --silent it records each call but never answers it, as a hung server would. With --click-all it emits
ActionInvoked(id, "default") for every notification a moment after answering, as a user who clicks each one.
With --press LABEL it emits ActionInvoked(id, KEY) instead for every notification that offers an action (a
button) labelled LABEL, KEY being that action's key, as a user who presses that button.

A few bodies make it act after answering, for tests of what a click does:
- "activate: this" emits ActionInvoked(id, "default") for that notification itself, a moment later;
- "activate: foreign" emits ActionInvoked for an id it never gave out, and NotificationClosed for it.

It ends on SIGTERM or SIGINT.
"""

from __future__ import annotations

import argparse
import json
import signal
import sys
from pathlib import Path

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
READY = "notifications ready"
FIRST_ID = 41
# Long enough for the shell to have taken in the answer to Notify before the click arrives.
ACTIVATION_DELAY_MS = 300


def plain(value):
    """A D-Bus value as JSON can hold it."""
    import dbus

    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Array, list, tuple, dbus.Struct)):
        return [plain(item) for item in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(key): plain(item) for key, item in value.items()}
    return str(value)


def pressed_action(actions, label: str | None) -> str | None:
    """The key of the action labelled `label` among Notify's actions (key, label, key, label, ...)."""
    pairs = list(zip(actions[0::2], actions[1::2]))
    return next((str(key) for key, shown in pairs if label is not None and str(shown) == label), None)


def serve(record: Path, closed: Path | None, silent: bool, click_all: bool = False, markup: bool = False,
          press: str | None = None) -> int:
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    held = []  # the replies a silent server never sends

    class Server(dbus.service.Object):
        def __init__(self) -> None:
            super().__init__(bus, PATH)
            self.next_id = FIRST_ID

        @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                             async_callbacks=("reply", "error"))
        def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
                   reply, error):
            given = self.next_id
            self.next_id += 1
            entry = {"id": given, "app_name": str(app_name), "replaces_id": int(replaces_id),
                     "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                     "actions": plain(actions), "hints": plain(hints), "expire_timeout": int(expire_timeout)}
            with open(record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry, sort_keys=True) + "\n")
            if silent:
                held.append((reply, error))
                return
            reply(dbus.UInt32(given))
            button = pressed_action(list(actions), press)
            if button is not None:
                GLib.timeout_add(ACTIVATION_DELAY_MS, self._emit_activation, given, button)
            elif body == "activate: this" or click_all:
                GLib.timeout_add(ACTIVATION_DELAY_MS, self._emit_activation, given)
            elif body == "activate: foreign":
                stranger = given + 1000
                GLib.timeout_add(ACTIVATION_DELAY_MS, self._emit_activation, stranger)
                GLib.timeout_add(ACTIVATION_DELAY_MS, self._emit_closed, stranger)

        def _emit_activation(self, given: int, action: str = "default") -> bool:
            self.ActionInvoked(dbus.UInt32(given), action)
            return False

        def _emit_closed(self, given: int) -> bool:
            self.NotificationClosed(dbus.UInt32(given), dbus.UInt32(2))
            return False

        @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
        def CloseNotification(self, given):
            if closed is not None:
                with open(closed, "a", encoding="utf-8") as out:
                    out.write(f"{int(given)}\n")
            self.NotificationClosed(given, dbus.UInt32(3))

        @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
        def GetCapabilities(self):
            return ["actions", "body", "sound"] + (["body-markup"] if markup else [])

        @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
        def GetServerInformation(self):
            return ("larkmoor-test", "larkmoor", "1", "1.2")

        @dbus.service.signal(INTERFACE, signature="us")
        def ActionInvoked(self, given, action_key):
            pass

        @dbus.service.signal(INTERFACE, signature="uu")
        def NotificationClosed(self, given, reason):
            pass

    server = Server()
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        print(f"{NAME} is owned by {bus.get_name_owner(NAME)} already: run on a bus of your own", flush=True)
        return 1
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    print(READY, flush=True)
    loop.run()
    server.remove_from_connection()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--record", type=Path, required=True, help="append one JSON line per Notify call here")
    parser.add_argument("--closed", type=Path, help="append the id of each CloseNotification call here")
    parser.add_argument("--silent", action="store_true", help="never answer Notify")
    parser.add_argument("--click-all", action="store_true", help="click every notification after answering")
    parser.add_argument("--markup", action="store_true", help="say that bodies may hold markup")
    parser.add_argument("--press", metavar="LABEL", help="press the button of this label on every notification")
    args = parser.parse_args()
    args.record.touch()
    if args.closed is not None:
        args.closed.touch()
    return serve(args.record, args.closed, args.silent, args.click_all, args.markup, args.press)


if __name__ == "__main__":
    sys.exit(main())
