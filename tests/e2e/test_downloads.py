#!/usr/bin/env python3
"""Downloads the remote product page starts land in the user's download folder under safe, unique names, and
the desktop is told; frames of another origin and pages of another host save only what the user clicks.

The stand-in's downloads page starts four downloads at once, without a click: a link with a `download`
attribute and an attachment that both suggest "report.pdf", an attachment that suggests
"../.hidden-notes.txt", and one that announces more bytes than it sends before the connection breaks off. The
first is saved; the shell asks about the others ("several files"), and the tests answer from the keyboard. A
stand-in notification server (tests/support/notification_service.py) records every Notify call the shell
makes."""

from __future__ import annotations

import os
import re
import signal
import stat
import sys
from pathlib import Path

import harness

sys.path.insert(0, str(harness.HERE.parent / "support"))
import stand_in  # noqa: E402  (the page's downloads and their bytes)
from test_notifications import CONTROL_APP_NAME, notification_service  # noqa: E402
from test_opener import CATCH_ALL, DefaultApplications  # noqa: E402  (records what the desktop opens)

DOWNLOADS_PAGE = "https://localhost/app/downloads"
DESKTOP_ENTRY = "com.halvex.larkmoor"
# What the user had in the folder before: a file with the name the hidden download becomes.
USERS_FILE = "hidden-notes.txt"
USERS_BYTES = b"the user's own notes, not to be replaced\n"


def body_of(element_id: str) -> bytes:
    for name, _, url in stand_in.DOWNLOADS:
        if name == element_id:
            query = dict(part.split("=", 1) for part in url.split("?", 1)[1].split("&"))
            return stand_in.download_body(int(query["seed"]), int(query["size"]))
    raise KeyError(element_id)


# The shell's question about several downloads, and the keys that answer it (its buttons' mnemonics).
QUESTION_TITLE = "Downloads"
ALLOW, BLOCK = "alt+a", "alt+b"
# The answer to the question a quit asks while downloads run.
QUIT_ANYWAY = "alt+q"
# One line of a notice: a file named, or a count of files.
TOLD = re.compile(r"^(?:(?P<count>\d+) files|(?P<name>.+?)) (?:was|were) saved in (?P<folder>.+)\.$|"
                  r"^(?:(?P<failed_count>\d+) files|(?P<failed>.+?)) could not be downloaded\.$")


def told(calls: list[dict]) -> tuple[dict[str, int], list[str]]:
    """What the notices said, all together: how many files were saved in each folder, and which failed (a
    count of failures as that many "?")."""
    saved: dict[str, int] = {}
    failed: list[str] = []
    for call in calls:
        for line in call["body"].split("\n"):
            match = TOLD.match(line)
            if not match:
                continue  # an error's own words
            if match["folder"]:
                saved[match["folder"]] = saved.get(match["folder"], 0) + (int(match["count"] or 1))
            else:
                failed += [match["failed"]] if match["failed"] else ["?"] * int(match["failed_count"])
    return saved, failed


def answer_question(shell: harness.Shell, key: str, title: str = QUESTION_TITLE) -> None:
    """Answers the shell's question about downloads (by default the one about several) from the keyboard once it
    is on the screen."""
    def question():
        out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(shell.pid),
                               "--name", f"^{title}$")
        return out.stdout.split()
    windows = harness.wait_until(question, harness.REPORT_TIMEOUT, shell.observe)
    if not windows:
        raise AssertionError(f"the shell asked nothing ({title!r})")
    harness.run_tool("xdotool", "windowactivate", "--sync", windows[0])
    harness.run_tool("xdotool", "key", "--clearmodifiers", key)
    if not harness.wait_until(lambda: not question(), harness.REPORT_TIMEOUT, shell.observe):
        raise AssertionError("the question is still on the screen")


class DownloadTests(harness.ShellTestCase):
    def shell_calls(self, service) -> list[dict]:
        return [call for call in service.calls() if call["app_name"] != CONTROL_APP_NAME]

    def wait_told(self, session: harness.Session, service, files: int) -> list[dict]:
        """The notifications the shell sent, once they have told of `files` downloads."""
        def all_told():
            for shell in session.shells:
                if not shell.running():
                    raise AssertionError(f"the shell exited with {shell.popen.returncode}:\n"
                                         f"{harness.tail(shell.stderr_path)}")
            saved, failed = told(self.shell_calls(service))
            return sum(saved.values()) + len(failed) >= files

        if not harness.wait_until(all_told, harness.REPORT_TIMEOUT):
            self.fail(f"not told of {files} downloads; calls: {service.calls()}\n"
                      f"stand-in:\n{harness.tail(session.stand_in.log)}")
        return self.shell_calls(service)

    def download_all(self, session: harness.Session, service) -> list[dict]:
        """Runs the downloads page in the shell and allows the downloads it asks about; the notifications the
        shell sent, once they have told of each of the page's downloads."""
        session.start_stand_in(scenario="downloads")
        shell = session.start_shell()
        shell.wait_window()
        started = session.wait_for_report(lambda r: r.get("kind") == "downloads", "the downloads page's report")
        self.assertEqual(DOWNLOADS_PAGE, started["href"])
        self.assertEqual([name for name, _, _ in stand_in.DOWNLOADS], started["started"])
        answer_question(shell, ALLOW)
        return self.wait_told(session, service, len(stand_in.DOWNLOADS))

    def check_folder(self, folder: Path, expected: dict[str, bytes]) -> None:
        """The folder holds exactly these files with exactly these bytes: no partial file, nothing under the
        broken download's name; and none of them is executable."""
        present = {entry.name: entry for entry in folder.iterdir()}
        self.assertEqual(sorted(expected), sorted(present), f"the download folder {folder}")
        # The two "report.pdf" downloads ran side by side: which one got the number is theirs to race for.
        reports = sorted([present["report.pdf"].read_bytes(), present["report (1).pdf"].read_bytes()])
        self.assertEqual(sorted([body_of("link-report"), body_of("attachment-report")]), reports)
        for name, content in expected.items():
            if content is not None:
                self.assertEqual(content, present[name].read_bytes(), name)
        for entry in present.values():
            self.assertEqual(0, entry.stat().st_mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH), entry.name)

    def check_notifications(self, calls: list[dict], folder: Path, saved: list[str]) -> None:
        for call in calls:
            self.assertEqual(DESKTOP_ENTRY, call["hints"].get("desktop-entry"), call)
            self.assertEqual(DESKTOP_ENTRY, call["app_icon"], call)
        # The first download ends alone or with the others, which ended together after the answer: at most two
        # notices, which name the broken download and count the saved ones in their folder.
        self.assertLessEqual(len(calls), 2, calls)
        self.assertEqual(({folder.name: len(saved)}, ["broken.bin"]), told(calls), calls)

    def test_downloads_go_to_the_folder_the_user_dirs_name(self):
        # The notification server clicks every notification: a saved file's opens its folder.
        with self.session() as session, notification_service(session, "--click-all") as service:
            applications = DefaultApplications(session)
            user = session.user_environment()
            home = Path(user["HOME"])
            folder = home / "Fetched files"
            folder.mkdir(parents=True)
            (folder / USERS_FILE).write_bytes(USERS_BYTES)
            (Path(user["XDG_CONFIG_HOME"]) / "user-dirs.dirs").write_text(
                'XDG_DOWNLOAD_DIR="$HOME/Fetched files"\n', encoding="utf-8")

            calls = self.download_all(session, service)

            self.check_folder(folder, {"report.pdf": None, "report (1).pdf": None, USERS_FILE: USERS_BYTES,
                                       "hidden-notes (1).txt": body_of("attachment-hidden")})
            self.assertFalse((home / "Downloads").exists(), "something went to the fallback folder")
            self.check_notifications(calls, folder, ["report.pdf", "report (1).pdf", "hidden-notes (1).txt"])

            # GIO hands a local folder's file:// URI to the application as its path.
            opened = (CATCH_ALL, str(folder))
            applications.wait_for(session, opened)
            # Clicks are answered in any order, and the failed download's opens nothing: whatever opened so far
            # is the folder, never a file.
            self.assertEqual({opened}, set(applications.launches()))

    def test_without_a_download_folder_named_downloads_go_to_home_downloads(self):
        with self.session() as session, notification_service(session) as service:
            home = Path(session.user_environment()["HOME"])
            folder = home / "Downloads"
            self.assertFalse(folder.exists())

            calls = self.download_all(session, service)

            self.check_folder(folder, {"report.pdf": None, "report (1).pdf": None,
                                       "hidden-notes.txt": body_of("attachment-hidden")})
            self.check_notifications(calls, folder, ["report.pdf", "report (1).pdf", "hidden-notes.txt"])

    def test_a_flood_of_automatic_downloads_saves_one_and_asks_about_the_rest(self):
        flood = len(stand_in.FLOOD_DOWNLOADS)
        for key, saved in ((BLOCK, 1), (ALLOW, flood)):
            with self.subTest(key=key), self.session() as session, notification_service(session) as service:
                folder = Path(session.user_environment()["HOME"]) / "Downloads"
                session.start_stand_in(scenario="download-flood")
                shell = session.start_shell()
                shell.wait_window()
                session.wait_for_report(lambda r: r.get("kind") == "downloads", "the flood page's report")
                answer_question(shell, key)
                calls = self.wait_told(session, service, saved)
                self.assertEqual(({"Downloads": saved}, []), told(calls), calls)
                names = sorted(entry.name for entry in folder.iterdir())
                self.assertEqual(saved, len(names), names)
                for name in names:
                    number = int(name.removeprefix("flood-").removesuffix(".txt"))
                    self.assertEqual(stand_in.download_body(10 + number, 1000), (folder / name).read_bytes(), name)

    def click_and_keep_only_that(self, session: harness.Session, service, point: tuple[int, int]) -> None:
        """Clicks the foreign page's link at `point` and checks that the clicked download is all that was saved
        and told."""
        folder = Path(session.user_environment()["HOME"]) / "Downloads"
        harness.click_at(*point)
        calls = self.wait_told(session, service, 1)
        self.assertEqual(["clicked.txt was saved in Downloads."], [call["body"] for call in calls])
        # Everything the page started by itself was requested before the click's download: refused by now.
        self.assertEqual(["clicked.txt"], sorted(entry.name for entry in folder.iterdir()))
        self.assertEqual(stand_in.download_body(7, 2345), (folder / "clicked.txt").read_bytes())

    def test_a_cross_origin_frame_saves_only_what_the_user_clicks_in_it(self):
        with self.session() as session, notification_service(session) as service:
            session.start_stand_in(scenario="framed-downloads")
            window = session.start_shell().wait_window()
            top = session.wait_for_report(lambda r: r.get("kind") == "framed-downloads", "the framing page's report")
            session.wait_for_report(lambda r: r.get("kind") == "foreign-downloads", "the frame's report")
            self.assertEqual([], self.shell_calls(service))
            self.click_and_keep_only_that(session, service, harness.page_point(window, top["viewport"], top["frame"]))

    def test_a_page_of_another_host_saves_only_what_the_user_clicks(self):
        with self.session() as session, notification_service(session) as service:
            session.start_stand_in(scenario="second-downloads")
            window = session.start_shell().wait_window()
            page = session.wait_for_report(lambda r: r.get("kind") == "foreign-downloads", "the page's report")
            viewport = page["viewport"]
            self.click_and_keep_only_that(session, service,
                                          harness.page_point(window, viewport, [0, 0, viewport[0], viewport[1]]))

    def end_during_a_download(self, end_shell) -> None:
        """Starts a download that never ends, ends the shell with `end_shell(shell, window)` while it runs, and
        checks that nothing of the download stays and that nobody was told of it."""
        with self.session() as session, notification_service(session) as service:
            folder = Path(session.user_environment()["HOME"]) / "Downloads"
            session.start_stand_in(scenario="download-stalled")
            shell = session.start_shell()
            window = shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "downloads", "the download page's report")
            # The engine's files in the folder show that the download is under way.
            underway = harness.wait_until(lambda: folder.is_dir() and sorted(entry.name for entry in folder.iterdir()),
                                          harness.REPORT_TIMEOUT, shell.observe)
            self.assertTrue(underway, "the stalled download never began")
            self.assertTrue(all(name.startswith(".") for name in underway), f"a visible unfinished file: {underway}")

            end_shell(shell, window)
            self.assertIsNotNone(shell.wait_exit(), "the shell still runs")
            self.assertTrue(harness.wait_until(lambda: not shell.leftovers(), harness.EXIT_TIMEOUT),
                            f"still running after the shell ended: {shell.leftovers()}")

            self.assertEqual([], sorted(entry.name for entry in folder.iterdir()))
            # Ending the shell is no cancellation the user asked for: nothing to tell.
            self.assertEqual([], [call for call in service.calls() if call["app_name"] != CONTROL_APP_NAME])

    def test_a_download_still_running_when_the_window_closes_leaves_nothing_behind(self):
        def close_and_quit_anyway(shell, window):
            window.close()
            # The last window's close ends the shell, and so asks about the download first.
            answer_question(shell, QUIT_ANYWAY, "Downloads in progress")

        self.end_during_a_download(close_and_quit_anyway)

    def test_a_download_still_running_when_the_shell_is_killed_leaves_nothing_behind(self):
        # No code of the shell runs after SIGKILL: what is cleared then, the engine clears.
        self.end_during_a_download(lambda shell, window: os.kill(shell.pid, signal.SIGKILL))

if __name__ == "__main__":
    harness.main()
