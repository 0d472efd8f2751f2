#!/usr/bin/env python3
"""Closing the window and quitting ask the page first, as a browser does: a page with unsaved work (a
`beforeunload` handler) has the shell ask "Leave this page?", Stay keeps everything as it was and Leave goes on
exactly as closing always has; a page without one closes at once. A quit while a download runs asks whether
to cancel it.

The stand-in's unsaved-notes page guards its text with a `beforeunload` handler once the user has typed some;
the tests type into it, ask to close or quit in every way a user can, and answer the shell's dialogs from the
keyboard (their buttons' mnemonics)."""

from __future__ import annotations

import contextlib
from pathlib import Path

import harness
import sni_watcher
from test_tray import TrayItem, session_bus

UNSAVED_PAGE = "https://localhost/app/unsaved"
LEAVE_TITLE, LEAVE, STAY = "Leave page", "alt+l", "alt+s"
DOWNLOADS_TITLE, QUIT, CANCEL = "Downloads in progress", "alt+q", "alt+c"
LINGER_TIMEOUT = 10.0


def dialogs(shell: harness.Shell, title: str) -> list[str]:
    out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(shell.pid), "--name",
                           f"^{title}$")
    return out.stdout.split()


def answer(shell: harness.Shell, title: str, key: str) -> None:
    """Waits for the shell's dialog of that title, answers it with `key` and waits until it has gone."""
    found = harness.wait_until(lambda: dialogs(shell, title), harness.REPORT_TIMEOUT, shell.observe)
    if not found:
        raise AssertionError(f"the shell asked nothing ({title!r}); stderr:\n{harness.tail(shell.stderr_path)}")
    harness.run_tool("xdotool", "windowactivate", "--sync", found[0])
    harness.run_tool("xdotool", "key", "--clearmodifiers", key)
    if not harness.wait_until(lambda: not dialogs(shell, title), harness.REPORT_TIMEOUT, shell.observe):
        raise AssertionError(f"the {title!r} dialog is still on the screen")


def press(window: harness.Window, keys: str) -> None:
    harness.run_tool("xdotool", "windowactivate", "--sync", str(window.id))
    harness.run_tool("xdotool", "key", "--clearmodifiers", keys)


class ClosingTests(harness.ShellTestCase):
    @contextlib.contextmanager
    def unsaved_work(self, *, typed: str = "draft", tray: bool = False):
        """A shell on the unsaved-notes page, with `typed` in its notes (nothing when empty); with `tray`, its
        tray item registered with a stand-in watcher. Yields (session, shell, window, tray item or None)."""
        with contextlib.ExitStack() as extras, self.session() as session:
            watcher = extras.enter_context(sni_watcher.running(session.directory, session.bus_address)) \
                if tray else None
            session.start_stand_in(scenario="unsaved")
            shell = session.start_shell()
            window = shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == UNSAVED_PAGE,
                                    "the unsaved-notes page's load report")
            if typed:
                harness.run_tool("xdotool", "windowactivate", "--sync", str(window.id))
                harness.run_tool("xdotool", "type", "--delay", "20", typed)
                session.wait_for_report(lambda r: r.get("kind") == "edit" and r.get("value") == typed,
                                        "the typed notes")
            item = None
            if watcher is not None:
                registrations = harness.wait_until(watcher.registrations, harness.START_TIMEOUT, shell.observe)
                self.assertTrue(registrations, "the shell registered no tray item")
                item = TrayItem(session_bus(session), registrations[0])
            yield session, shell, window, item

    def assert_ended(self, shell: harness.Shell) -> None:
        status = shell.wait_exit()
        self.assertEqual(0, status, f"stderr:\n{harness.tail(shell.stderr_path)}")
        self.assertTrue(harness.wait_until(lambda: not shell.leftovers(), LINGER_TIMEOUT),
                        f"still running after the shell ended: {shell.leftovers()}")

    def test_every_way_of_closing_asks_a_page_with_unsaved_work(self):
        ways = {
            "ctrl+w": lambda window, item: press(window, "ctrl+w"),
            "ctrl+q": lambda window, item: press(window, "ctrl+q"),
            "close button": lambda window, item: window.close(),
            "tray's Cerrar": lambda window, item: item.click("Cerrar"),
        }
        for way, ask in ways.items():
            with self.subTest(way=way), self.unsaved_work(tray=way.startswith("tray")) as (session, shell, window,
                                                                                           item):
                ask(window, item)
                answer(shell, LEAVE_TITLE, STAY)
                # Stay: the window, its page and what was typed are all still there.
                self.assertTrue(shell.running())
                self.assertTrue(window.viewable(), "the window went although the user chose to stay")
                harness.run_tool("xdotool", "windowactivate", "--sync", str(window.id))
                harness.run_tool("xdotool", "type", "--delay", "20", "!")
                session.wait_for_report(lambda r: r.get("kind") == "edit" and r.get("value") == "draft!",
                                        "the notes, still editable after Stay")

                ask(window, item)
                answer(shell, LEAVE_TITLE, LEAVE)
                self.assert_ended(shell)
                self.assertEqual([], harness.window_names("^Larkmoor$"))

    def test_the_question_comes_with_the_window_when_the_window_was_minimised(self):
        with self.unsaved_work(tray=True) as (session, shell, window, item):
            press(window, "ctrl+m")
            self.assertTrue(harness.wait_until(window.hidden, harness.REPORT_TIMEOUT), "ctrl+m minimised nothing")
            item.click("Cerrar")
            found = harness.wait_until(lambda: dialogs(shell, LEAVE_TITLE), harness.REPORT_TIMEOUT, shell.observe)
            self.assertTrue(found, "the shell asked nothing")
            self.assertTrue(harness.wait_until(window.viewable, harness.REPORT_TIMEOUT),
                            "the question came while its window stayed minimised")
            answer(shell, LEAVE_TITLE, LEAVE)
            self.assert_ended(shell)

    def test_a_page_without_unsaved_work_closes_at_once(self):
        ways = {
            "ctrl+w": lambda window: press(window, "ctrl+w"),
            "ctrl+q": lambda window: press(window, "ctrl+q"),
            "close button": lambda window: window.close(),
        }
        for way, ask in ways.items():
            with self.subTest(way=way), self.unsaved_work(typed="") as (session, shell, window, item):
                ask(window)
                # Nobody answers anything here: a question would keep the shell running.
                self.assert_ended(shell)

    def test_a_quit_while_a_download_runs_asks_first(self):
        with self.session() as session:
            folder = Path(session.user_environment()["HOME"]) / "Downloads"
            session.start_stand_in(scenario="download-stalled")
            shell = session.start_shell()
            window = shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "downloads", "the download page's report")
            underway = harness.wait_until(lambda: folder.is_dir() and sorted(entry.name for entry in folder.iterdir()),
                                          harness.REPORT_TIMEOUT, shell.observe)
            self.assertTrue(underway, "the stalled download never began")

            press(window, "ctrl+q")
            answer(shell, DOWNLOADS_TITLE, CANCEL)
            # Cancelling the quit cancels nothing: the shell and its download go on.
            self.assertTrue(shell.running())
            self.assertEqual(underway, sorted(entry.name for entry in folder.iterdir()))

            press(window, "ctrl+q")
            answer(shell, DOWNLOADS_TITLE, QUIT)
            self.assert_ended(shell)
            self.assertEqual([], sorted(entry.name for entry in folder.iterdir()))


if __name__ == "__main__":
    harness.main()
