#!/usr/bin/env python3
"""The remote product page's web notifications reach the desktop through the engine's own Notification API: the
service host is allowed to notify from the start, its notifications come as the shell's own ("Larkmoor", its
icon and desktop entry), a click on one fires the page's onclick, and the page's close() takes it off the
desktop. A frame of another origin inside the product is denied and shows nothing.

A stand-in notification server (tests/support/notification_service.py) owns org.freedesktop.Notifications
on the session's bus and records every Notify and CloseNotification call; a Notify sent by the test itself
shows that any call would have been recorded."""

from __future__ import annotations

import contextlib
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import harness

NOTIFICATION_SERVICE = harness.HERE.parent / "support" / "notification_service.py"
READY = "notifications ready"
NOTIFICATIONS_PAGE = "https://localhost/app/notifications"
CONTROL_APP_NAME = "larkmoor-e2e-control"


class RunningService:
    def __init__(self, popen: subprocess.Popen, record: Path, closed: Path, log: Path, bus_address: str) -> None:
        self.popen = popen
        self.record = record
        self.closed_record = closed
        self.log = log
        self.bus_address = bus_address

    def calls(self) -> list[dict]:
        return harness.json_lines(self.record)

    def closed(self) -> list[int]:
        """The ids of the CloseNotification calls, in order."""
        text = self.closed_record.read_text(encoding="utf-8")
        return [int(line) for line in text[: text.rfind("\n") + 1].split()]

    def running(self) -> bool:
        return self.popen.poll() is None

    def notify_from_outside(self, summary: str) -> None:
        """A Notify call of the test's own, over the same bus the shell uses, as any application would send it."""
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                              "--object-path", "/org/freedesktop/Notifications",
                              "--method", "org.freedesktop.Notifications.Notify",
                              CONTROL_APP_NAME, "0", "", summary, "sent by the test", "[]", "{}", "5000"],
                             env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address},
                             capture_output=True, text=True, timeout=harness.EXIT_TIMEOUT, check=False)
        if out.returncode != 0:
            raise AssertionError(f"gdbus could not notify: {out.stderr.strip()}\nservice:\n{harness.tail(self.log)}")

    def wait_for_summary(self, summary: str) -> dict:
        found = harness.wait_until(lambda: next((call for call in self.calls() if call["summary"] == summary), None),
                                   harness.REPORT_TIMEOUT)
        if not found:
            raise AssertionError(f"the service recorded no notification {summary!r}; calls: {self.calls()}\n"
                                 f"service:\n{harness.tail(self.log)}")
        return found


@contextlib.contextmanager
def notification_service(session: harness.Session, *flags: str):
    """Runs the stand-in notification server on the session's bus until the block ends, with the given
    command-line flags ("--click-all")."""
    record = session.directory / "notifications.jsonl"
    closed = session.directory / "notifications-closed.txt"
    log = session.directory / "notification-service.stderr"
    with open(log, "wb") as err:
        popen = subprocess.Popen([sys.executable, "-B", str(NOTIFICATION_SERVICE), "--record", str(record),
                                  "--closed", str(closed), *flags],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                 start_new_session=True,
                                 env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": session.bus_address})
    try:
        line = harness.read_line(popen.stdout, harness.START_TIMEOUT)
        if line != READY:
            raise RuntimeError(f"the notification service did not start (said {line!r}):\n{harness.tail(log)}")
        yield RunningService(popen, record, closed, log, session.bus_address)
    finally:
        harness.stop_process(popen)
        popen.stdout.close()


class RemoteNotificationTests(harness.ShellTestCase):
    def test_the_product_notifies_through_the_engine_and_a_foreign_frame_does_not(self):
        if shutil.which("gdbus") is None:
            self.fail("gdbus is missing (package libglib2.0-bin)")
        with self.session() as session, notification_service(session) as service:
            service.notify_from_outside("before the shell")
            service.wait_for_summary("before the shell")

            session.start_stand_in(scenario="notifications")
            window = session.start_shell().wait_window()
            top = session.wait_for_report(lambda r: r.get("kind") == "notification" and not r.get("inFrame"),
                                          "the product page's notification report")
            self.assertEqual(NOTIFICATIONS_PAGE, top["href"])
            # Asked without a gesture, the permission it already has is what it gets.
            self.assertEqual({"native": True, "permissionAtOnce": "granted", "constructed": True,
                              "askedAtOnce": {"promise": "granted", "callback": "granted"}},
                             {key: top.get(key) for key in ("native", "permissionAtOnce", "constructed", "askedAtOnce")},
                             f"the page's report: {top}")

            hello = service.wait_for_summary("Hello from the product")
            # The stand-in server takes no markup: the page's text goes as it is.
            self.assertEqual({"app_name": "Larkmoor", "app_icon": "com.halvex.larkmoor",
                              "body": "World & <b>friends</b>", "hints": {"desktop-entry": "com.halvex.larkmoor"},
                              "actions": ["default", "Open"]},
                             {key: hello[key] for key in ("app_name", "app_icon", "body", "hints", "actions")})
            # The server clicks the one whose body asks for it: the page's onclick runs.
            session.wait_for_report(lambda r: r.get("kind") == "notification-click", "the page's onclick")
            withdrawn = service.wait_for_summary("Withdrawn by the page")
            if not harness.wait_until(lambda: withdrawn["id"] in service.closed(), harness.REPORT_TIMEOUT):
                self.fail(f"the page's close() withdrew nothing; closed: {service.closed()}")

            # Asked from a click, as the engine wants it: the product is granted, the foreign frame denied.
            harness.click_at(*harness.page_point(window, top["viewport"], [8, 8, 4, 4]))
            asked = session.wait_for_report(lambda r: r.get("kind") == "notification-request" and not r["inFrame"],
                                            "the product page's permission request")
            self.assertEqual(({"resolved": "granted"}, "granted"), (asked["requested"], asked["permission"]))
            frame = session.wait_for_report(lambda r: r.get("kind") == "notification" and r.get("inFrame"),
                                            "the cross-origin frame's notification report")
            self.assertEqual("https://localhost:8443/frame-notifications", frame["href"])
            self.assertEqual("default", frame["permissionAtOnce"])
            self.assertEqual({"promise": "denied", "callback": "denied"}, frame["askedAtOnce"])
            harness.click_at(*harness.page_point(window, top["viewport"], top["frameRect"]))
            asked = session.wait_for_report(lambda r: r.get("kind") == "notification-request" and r["inFrame"],
                                            "the frame's permission request")
            # The engine keeps a frame's refusal from its Notification.permission, which stays "default".
            self.assertEqual(({"resolved": "denied"}, "default"), (asked["requested"], asked["permission"]))

            # The server still takes calls after the pages' attempts: had the frame's been sent, it would be there.
            service.notify_from_outside("after the pages")
            service.wait_for_summary("after the pages")
            self.assertTrue(service.running(), harness.tail(service.log))
            summaries = [call["summary"] for call in service.calls()]
            self.assertNotIn("Hello from a frame", summaries)
            self.assertEqual(1, summaries.count("Hello from the product"), summaries)

    def test_a_server_that_reads_markup_gets_the_page_text_escaped(self):
        with self.session() as session, notification_service(session, "--markup") as service:
            session.start_stand_in(scenario="notifications")
            session.start_shell().wait_window()
            hello = service.wait_for_summary("Hello from the product")
            self.assertEqual("World &amp; &lt;b&gt;friends&lt;/b&gt;", hello["body"])


if __name__ == "__main__":
    harness.main()
