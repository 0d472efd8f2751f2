#!/usr/bin/env python3
"""A download the user can follow: while it runs, the window shows it below the page (its name, a progress bar,
how far it has come, and a button that cancels it), read here as assistive technology reads it (AT-SPI); once it
ends the bar goes. A failed download's notice offers "Try again", which downloads the same URL once more; a saved
one's notice, clicked, asks the desktop's file manager to show the file.

The stand-in's gated download (tests/support/stand_in.py, GATED_DOWNLOADS) sends half of its body at once and
the rest only when the test opens its gate, or breaks off when the test says so: the test, not the clock, decides
when the download moves on. A stand-in file manager (tests/support/file_manager_service.py) records what it is
asked to show."""

from __future__ import annotations

import contextlib
import re
import subprocess
import sys
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, require_accessibility_bus  # noqa: E402
from test_menu import descendants  # noqa: E402
from test_notifications import notification_service  # noqa: E402
from test_opener import DefaultApplications  # noqa: E402

sys.path.insert(0, str(harness.HERE.parent / "support"))
import stand_in  # noqa: E402

FILE_MANAGER = harness.HERE.parent / "support" / "file_manager_service.py"
NAME = "slow.bin"
GATE = "slow"
CANCEL = "Cancel download"
# Half of the body has come: the status names both sizes, and a time left once the rate is known.
HALF_WAY = re.compile(r"^100\.0 kB of 200\.0 kB(, \d+ (second|seconds|minute|minutes|hour|hours) left)?$")


@contextlib.contextmanager
def file_manager(session: harness.Session):
    """The stand-in file manager on the session's bus until the block ends; yields a function that lists the
    calls it took."""
    record = session.directory / "file-manager.jsonl"
    log = session.directory / "file-manager.stderr"
    with open(log, "wb") as err:
        popen = subprocess.Popen([sys.executable, "-B", str(FILE_MANAGER), "--record", str(record)],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, start_new_session=True,
                                 env={**harness.os.environ, "DBUS_SESSION_BUS_ADDRESS": session.bus_address})
    try:
        line = harness.read_line(popen.stdout, harness.START_TIMEOUT)
        if line != "file manager ready":
            raise RuntimeError(f"the file manager did not start (said {line!r}):\n{harness.tail(log)}")
        yield lambda: harness.json_lines(record)
    finally:
        harness.stop_process(popen)
        popen.stdout.close()


def progress_bars(shell: harness.Shell) -> list:
    application = accessible_application(shell.pid)
    return descendants(application, Atspi.Role.PROGRESS_BAR) if application is not None else []


def bar_of(shell: harness.Shell, name: str):
    """The progress bar of the download `name`, once the window shows it."""
    for bar in progress_bars(shell):
        with contextlib.suppress(GLib.Error):
            if bar.get_name() == name:
                return bar
    return None


def row_parts(bar) -> tuple[list[str], object | None]:
    """The texts of the row a progress bar is in, and its cancel button."""
    row = bar.get_parent()
    texts = [label.get_name() for label in descendants(row, Atspi.Role.LABEL)]
    buttons = [button for button in descendants(row, Atspi.Role.PUSH_BUTTON) if button.get_name() == CANCEL]
    return texts, buttons[0] if buttons else None


def gate_reached(session: harness.Session, attempt: int) -> dict:
    return session.wait_for_report(lambda r: r.get("kind") == "download-gate" and r["gate"] == GATE
                                   and r["attempt"] == attempt, f"attempt {attempt} of the gated download")


class DownloadProgressTests(harness.ShellTestCase):
    def test_a_running_download_shows_in_the_window_and_cancelling_it_leaves_nothing(self):
        require_accessibility_bus()
        with self.session() as session:
            folder = Path(session.user_environment()["HOME"]) / "Downloads"
            session.start_stand_in(scenario="download-gated")
            shell = session.start_shell(accessible=True)
            shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")
            gate_reached(session, 1)

            # Half of it has come, and the rest waits: the row says so, and stays so.
            def half_way():
                bar = bar_of(shell, NAME)
                if bar is None or Atspi.Value.get_current_value(bar) != 0.5:
                    return None
                texts, button = row_parts(bar)
                return (bar, texts, button) if any(HALF_WAY.match(text) for text in texts) else None

            shown = harness.wait_until(half_way, harness.REPORT_TIMEOUT, shell.observe)
            if not shown:
                bar = bar_of(shell, NAME)
                self.fail(f"the window shows no download half way: "
                          f"{row_parts(bar)[0] if bar is not None else [b.get_name() for b in progress_bars(shell)]}")
            bar, texts, button = shown
            self.assertIn(NAME, texts)
            self.assertIsNotNone(button, "the row has no cancel button")
            self.assertTrue(all(entry.name.startswith(".") for entry in folder.iterdir()),
                            "an unfinished file under a visible name")

            self.assertTrue(Atspi.Action.do_action(button, 0), "the cancel button refused its action")
            self.assertTrue(harness.wait_until(lambda: bar_of(shell, NAME) is None, harness.REPORT_TIMEOUT,
                                               shell.observe), "the row stayed after the cancel")
            self.assertEqual([], progress_bars(shell), "the bar still shows a download")
            self.assertTrue(harness.wait_until(lambda: not any(folder.iterdir()), harness.REPORT_TIMEOUT),
                            f"the cancelled download left {sorted(entry.name for entry in folder.iterdir())}")
            self.assertTrue(shell.running(), harness.tail(shell.stderr_path))

    def test_a_failed_download_is_tried_again_and_the_saved_file_shown_in_the_file_manager(self):
        with self.session() as session, notification_service(session, "--press", "Try again", "--click-all") \
                as service, file_manager(session) as shown:
            applications = DefaultApplications(session)
            folder = Path(session.user_environment()["HOME"]) / "Downloads"
            session.start_stand_in(scenario="download-gated")
            shell = session.start_shell()
            shell.wait_window()
            gate_reached(session, 1)
            session.open_gate(GATE, 1, "break")

            # The notice of the failure offers to try again; the service presses it, and the same URL comes again.
            failed = service.wait_for_summary("Download failed")
            self.assertEqual(f"{NAME} could not be downloaded.", failed["body"].split("\n")[0])
            labels = failed["actions"][1::2]
            self.assertEqual(["Open", "Try again"], labels, failed["actions"])
            again = gate_reached(session, 2)
            self.assertEqual("https://localhost", again["server"])
            session.open_gate(GATE, 2, "finish")

            saved = service.wait_for_summary("Download complete")
            self.assertEqual(f"{NAME} was saved in Downloads.", saved["body"])
            self.assertEqual(["Open"], saved["actions"][1::2], "a saved file has nothing to try again")
            self.assertEqual(stand_in.download_body(stand_in.GATED_SEED, 2 * stand_in.GATED_HALF),
                             (folder / NAME).read_bytes())
            self.assertEqual([NAME], sorted(entry.name for entry in folder.iterdir()))

            # The service clicked the saved one's notice: the file manager is asked to show the file.
            calls = harness.wait_until(shown, harness.REPORT_TIMEOUT, shell.observe)
            self.assertEqual([{"method": "ShowItems", "uris": [(folder / NAME).as_uri()], "startup_id": ""}], calls)
            # The file manager answered: nothing was opened besides.
            self.assertEqual([], applications.launches())
            # Two attempts in all: the failure was tried again once, and the saved one never.
            self.assertEqual([1, 2], [r["attempt"] for r in session.stand_in.reports()
                                      if r.get("kind") == "download-gate"])


if __name__ == "__main__":
    harness.main()
