#!/usr/bin/env python3
"""A stand-in for the desktop portal's GlobalShortcuts interface (org.freedesktop.portal.GlobalShortcuts, version 2)
on the session bus; Debian 12's own portal has none.

    /usr/bin/python3 global_shortcuts_portal.py --record FILE --settings FILE

It owns org.freedesktop.portal.Desktop (failing when someone else does) with the object
/org/freedesktop/portal/desktop, prints "portal ready" on stdout, and appends one JSON line per method call to
FILE: {"method", "sender", "args"} with the arguments' plain values (property reads too, as "Get").

The settings file stands for the desktop's settings: the application's shortcuts as the user last saw them,
{id: {"description", "trigger_description"}}, kept from one run to the next (a missing file is none). A test
may write it between runs, as a user who changes a trigger. ListShortcuts lists them; BindShortcuts takes each
preferred trigger at its word, over what the user had set, as a portal that shows the preference first.

CreateSession, ListShortcuts and BindShortcuts answer as the portal does: with a Request object path at once,
then the org.freedesktop.portal.Request::Response signal on that path (0 and the results), sent to the caller.
Sessions are the caller's: another peer's BindShortcuts or ListShortcuts is refused, and each session has an
org.freedesktop.portal.Session object at its handle. org.freedesktop.portal.Settings is there too, empty.

It reads commands from stdin, one a line:
- "press": for every shortcut of every session, Activated(session, id, timestamp, {}) and a moment later
  Deactivated, as one press of the key would;
- "activate": Activated alone, as a portal that never says a press ended;
- "activate-with-token TOKEN": Activated with {"activation_token": TOKEN};
- "remove ID": the user takes the shortcut away: it leaves the settings, and each session gets
  ShortcutsChanged with the rest;
- "close": every session gets org.freedesktop.portal.Session::Closed and is gone.
After each command it appends {"method": "(COMMAND)", ...} to the record. It ends on SIGTERM or SIGINT, or
at the end of stdin.
"""

from __future__ import annotations

import argparse
import json
import signal
import sys
import time
from pathlib import Path

from notification_service import plain  # a D-Bus value as JSON can hold it

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
SETTINGS = "org.freedesktop.portal.Settings"
READY = "portal ready"
VERSION = 2
# How long the stand-in "holds" the key between Activated and Deactivated.
PRESS_MS = 50


def serve(record: Path, settings: Path) -> int:
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()

    def write(entry: dict) -> None:
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, sort_keys=True) + "\n")

    def saved() -> dict:
        return json.loads(settings.read_text(encoding="utf-8")) if settings.exists() else {}

    def save(shortcuts: dict) -> None:
        settings.write_text(json.dumps(shortcuts, sort_keys=True), encoding="utf-8")

    def listing(shortcuts: dict):
        return dbus.Array([dbus.Struct((i, dbus.Dictionary({k: dbus.String(v) for k, v in props.items()},
                                                            signature="sv")), signature="sa{sv}")
                           for i, props in sorted(shortcuts.items())], signature="(sa{sv})")

    def sender_part(sender: str) -> str:
        return sender.lstrip(":").replace(".", "_")

    class Request(dbus.service.Object):
        """org.freedesktop.portal.Request: answers once, then goes."""

        def __init__(self, path: str) -> None:
            super().__init__(bus, path)

        @dbus.service.method(REQUEST, in_signature="", out_signature="")
        def Close(self):
            self.remove_from_connection()

        @dbus.service.signal(REQUEST, signature="ua{sv}")
        def Response(self, response, results):
            pass

    class Session(dbus.service.Object):
        """org.freedesktop.portal.Session of one CreateSession."""

        def __init__(self, path: str) -> None:
            super().__init__(bus, path)

        @dbus.service.method(SESSION, in_signature="", out_signature="")
        def Close(self):
            portal.sessions.pop(self.__dbus_object_path__, None)
            self.remove_from_connection()

        @dbus.service.signal(SESSION, signature="a{sv}")
        def Closed(self, details):
            pass

    class Portal(dbus.service.Object):
        def __init__(self) -> None:
            super().__init__(bus, PATH)
            self.sessions: dict[str, dict] = {}  # handle -> {"owner", "object", "shortcuts": [id]}
            self.requests = 0

        def _answer(self, sender: str, options, results: dict) -> str:
            self.requests += 1
            token = str(options.get("handle_token", f"t{self.requests}"))
            path = f"{PATH}/request/{sender_part(sender)}/{token}"
            request = Request(path)

            def respond():
                request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
                request.remove_from_connection()
                return False

            GLib.idle_add(respond)
            return path

        def _owned(self, session, sender: str) -> dict:
            entry = self.sessions.get(str(session))
            if entry is None or entry["owner"] != sender:
                raise dbus.exceptions.DBusException("no such session", name="org.freedesktop.DBus.Error.AccessDenied")
            return entry

        @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
        def CreateSession(self, options, sender=None):
            write({"method": "CreateSession", "sender": str(sender), "args": [plain(options)]})
            token = str(options.get("session_handle_token", f"s{len(self.sessions) + 1}"))
            handle = f"{PATH}/session/{sender_part(sender)}/{token}"
            self.sessions[handle] = {"owner": str(sender), "object": Session(handle), "shortcuts": []}
            return dbus.ObjectPath(self._answer(sender, options, {"session_handle": dbus.String(handle)}))

        @dbus.service.method(INTERFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
        def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
            write({"method": "BindShortcuts", "sender": str(sender),
                   "args": [str(session), plain(shortcuts), str(parent_window), plain(options)]})
            entry = self._owned(session, str(sender))
            known = saved()
            bound = {}
            for shortcut_id, props in shortcuts:
                bound[str(shortcut_id)] = {"description": str(props.get("description", "")),
                                           "trigger_description": str(props.get("preferred_trigger", ""))}
                if str(shortcut_id) not in entry["shortcuts"]:
                    entry["shortcuts"].append(str(shortcut_id))
            save({**known, **bound})
            return dbus.ObjectPath(self._answer(sender, options, {"shortcuts": listing(bound)}))

        @dbus.service.method(INTERFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
        def ListShortcuts(self, session, options, sender=None):
            write({"method": "ListShortcuts", "sender": str(sender), "args": [str(session), plain(options)]})
            entry = self._owned(session, str(sender))
            known = saved()
            # What the desktop has for the application is the session's too: it activates them.
            for shortcut_id in known:
                if shortcut_id not in entry["shortcuts"]:
                    entry["shortcuts"].append(shortcut_id)
            return dbus.ObjectPath(self._answer(sender, options, {"shortcuts": listing(known)}))

        @dbus.service.signal(INTERFACE, signature="osta{sv}")
        def Activated(self, session_handle, shortcut_id, timestamp, options):
            pass

        @dbus.service.signal(INTERFACE, signature="osta{sv}")
        def Deactivated(self, session_handle, shortcut_id, timestamp, options):
            pass

        @dbus.service.signal(INTERFACE, signature="oa(sa{sv})")
        def ShortcutsChanged(self, session_handle, shortcuts):
            pass

        # org.freedesktop.portal.Settings, which every portal has and GTK reads at start: no settings here.
        @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
        def ReadAll(self, namespaces):
            return dbus.Dictionary({}, signature="sa{sv}")

        @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
        def Read(self, namespace, key):
            raise dbus.exceptions.DBusException(f"no setting {namespace}.{key}",
                                                name="org.freedesktop.portal.Error.NotFound")

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v", sender_keyword="sender")
        def Get(self, interface, prop, sender=None):
            write({"method": "Get", "sender": str(sender), "args": [str(interface), str(prop)]})
            if interface == INTERFACE and prop == "version":
                return dbus.UInt32(VERSION)
            raise dbus.exceptions.DBusException(f"no property {interface}.{prop}",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            if interface == INTERFACE:
                return {"version": dbus.UInt32(VERSION)}
            return {}

        def press(self, release: bool = True, token: str | None = None) -> list:
            stamp = dbus.UInt64(int(time.monotonic() * 1000))
            pressed = [(handle, i) for handle, entry in self.sessions.items() for i in entry["shortcuts"]]
            options = {"activation_token": dbus.String(token)} if token is not None else {}
            for handle, shortcut_id in pressed:
                self.Activated(dbus.ObjectPath(handle), shortcut_id, stamp,
                               dbus.Dictionary(options, signature="sv"))

            def release_all():
                for handle, shortcut_id in pressed:
                    self.Deactivated(dbus.ObjectPath(handle), shortcut_id, stamp,
                                     dbus.Dictionary({}, signature="sv"))
                return False

            if release:
                GLib.timeout_add(PRESS_MS, release_all)
            return [list(p) for p in pressed]

        def remove(self, shortcut_id: str) -> list:
            save({i: props for i, props in saved().items() if i != shortcut_id})
            for handle, entry in self.sessions.items():
                entry["shortcuts"] = [i for i in entry["shortcuts"] if i != shortcut_id]
                self.ShortcutsChanged(dbus.ObjectPath(handle),
                                      listing({i: saved().get(i, {}) for i in entry["shortcuts"]}))
            return list(self.sessions)

        def close(self) -> list:
            closed = list(self.sessions)
            for entry in self.sessions.values():
                entry["object"].Closed(dbus.Dictionary({}, signature="sv"))
                entry["object"].remove_from_connection()
            self.sessions.clear()
            return closed

    def command(line: str) -> None:
        word, _, argument = line.strip().partition(" ")
        actions = {"press": lambda: portal.press(),
                   "activate": lambda: portal.press(release=False),
                   "activate-with-token": lambda: portal.press(token=argument),
                   "remove": lambda: portal.remove(argument),
                   "close": lambda: portal.close()}
        if word not in actions:
            print(f"global_shortcuts_portal: no command {word!r}", file=sys.stderr, flush=True)
            return
        write({"method": f"({word})", "sender": "", "args": actions[word]()})

    def on_stdin(channel, condition) -> bool:
        line = sys.stdin.readline() if condition & GLib.IOCondition.IN else ""
        if not line:
            loop.quit()
            return False
        command(line)
        return True

    portal = Portal()
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        print(f"global_shortcuts_portal: {NAME} is owned by someone else", file=sys.stderr)
        return 1

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda: loop.quit() or False)
    print(READY, flush=True)
    loop.run()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--record", required=True, type=Path)
    parser.add_argument("--settings", required=True, type=Path)
    args = parser.parse_args()
    return serve(args.record, args.settings)


if __name__ == "__main__":
    sys.exit(main())
