#!/usr/bin/env python3
"""The remote product page's web notifications go nowhere: its Notification is the shell's page script, whose
calls the bridge refuses for that page, so nothing reaches the desktop's notification server and the
permission never leaves "default".

A stand-in notification server (tests/support/notification_service.py) owns org.freedesktop.Notifications
on the session's bus and records every Notify call; a Notify sent by the test itself shows that a call would
have been recorded."""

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
# The refusal the bridge gives the remote product for any command (as in test_bridge_refusals).
REFUSED = "Command plugin:notification|request_permission not allowed by ACL"


class RunningService:
    def __init__(self, popen: subprocess.Popen, record: Path, log: Path, bus_address: str) -> None:
        self.popen = popen
        self.record = record
        self.log = log
        self.bus_address = bus_address

    def calls(self) -> list[dict]:
        text = self.record.read_text(encoding="utf-8")
        complete = text[: text.rfind("\n") + 1]
        return [json.loads(line) for line in complete.splitlines() if line.strip()]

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

    def wait_for_summary(self, summary: str) -> None:
        if not harness.wait_until(lambda: any(call["summary"] == summary for call in self.calls()),
                                  harness.REPORT_TIMEOUT):
            raise AssertionError(f"the service recorded no notification {summary!r}; calls: {self.calls()}\n"
                                 f"service:\n{harness.tail(self.log)}")


@contextlib.contextmanager
def notification_service(session: harness.Session, *flags: str):
    """Runs the stand-in notification server on the session's bus until the block ends, with the given
    command-line flags ("--click-all")."""
    record = session.directory / "notifications.jsonl"
    log = session.directory / "notification-service.stderr"
    with open(log, "wb") as err:
        popen = subprocess.Popen([sys.executable, "-B", str(NOTIFICATION_SERVICE), "--record", str(record), *flags],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                 start_new_session=True,
                                 env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": session.bus_address})
    try:
        line = harness.read_line(popen.stdout, harness.START_TIMEOUT)
        if line != READY:
            raise RuntimeError(f"the notification service did not start (said {line!r}):\n{harness.tail(log)}")
        yield RunningService(popen, record, log, session.bus_address)
    finally:
        harness.stop_process(popen)
        popen.stdout.close()


class RemoteNotificationTests(harness.ShellTestCase):
    def test_the_remote_product_reaches_no_notification_server(self):
        if shutil.which("gdbus") is None:
            self.fail("gdbus is missing (package libglib2.0-bin)")
        with self.session() as session, notification_service(session) as service:
            service.notify_from_outside("before the shell")
            service.wait_for_summary("before the shell")

            session.start_stand_in(scenario="notifications")
            session.start_shell().wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == NOTIFICATIONS_PAGE,
                                    "the notifications page's load report")
            outcome = session.wait_for_report(lambda r: r.get("kind") == "notification",
                                              "the notifications page's report")

            # The server still takes calls after the page's attempts: had the shell sent one, it would be there.
            service.notify_from_outside("after the page")
            service.wait_for_summary("after the page")
            self.assertTrue(service.running(), harness.tail(service.log))

            self.assertEqual([(CONTROL_APP_NAME, "before the shell"), (CONTROL_APP_NAME, "after the page")],
                             [(call["app_name"], call["summary"]) for call in service.calls()])
            self.assertEqual(NOTIFICATIONS_PAGE, outcome["href"])
            self.assertFalse(outcome["native"], "the page still has the engine's own Notification")
            self.assertEqual({"permissionAtOnce": "default", "permissionLater": "default",
                              "requested": {"rejected": REFUSED}},
                             {key: outcome.get(key) for key in ("permissionAtOnce", "permissionLater", "requested")},
                             f"the page's report: {outcome}")


if __name__ == "__main__":
    harness.main()
