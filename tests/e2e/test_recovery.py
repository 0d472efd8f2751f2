#!/usr/bin/env python3
"""The window gets its page back: after its web process was killed, when the product cannot be reached at start
(also by itself, once the network comes back), and never past a certificate it does not trust. What the window
shows is read the way assistive technology reads it (AT-SPI: the document's title and text), and its "Try again"
link is pressed with the pointer or the keyboard (xdotool)."""

from __future__ import annotations

import contextlib
import os
import signal
import subprocess

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, require_accessibility_bus  # noqa: E402
import network_portal  # noqa: E402

START_URL = "https://localhost/app"
UNTRUSTED_URL = f"https://127.0.0.1:{harness.SECOND_PORT}/second"
CRASHED_TITLE = "Larkmoor stopped working"
UNREACHABLE_TITLE = "Larkmoor cannot be reached"
NOT_SECURE_TITLE = "The connection is not secure"
# /proc shows at most 15 characters of a process's name.
WEB_PROCESS_NAME = "WebKitWebProcess"[:15]


# --- what the window shows, through AT-SPI ------------------------------------------------------------------------

def find(node, role: Atspi.Role):
    """Every accessible of that role below node, depth first; parts that go away while we look are passed over."""
    found = []
    try:
        count = node.get_child_count()
    except GLib.Error:
        return found
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
            child_role = child.get_role() if child is not None else None
        except GLib.Error:
            continue
        if child_role is None:
            continue
        if child_role == role:
            found.append(child)
        found.extend(find(child, role))
    return found


def text_of(node) -> str:
    """All text below node, as the document's paragraphs and headings give it."""
    parts = []
    try:
        if node.get_role() in (Atspi.Role.HEADING, Atspi.Role.PARAGRAPH, Atspi.Role.LINK):
            parts.append(Atspi.Text.get_text(node, 0, -1))
        for index in range(node.get_child_count()):
            parts.append(text_of(node.get_child_at_index(index)))
    except GLib.Error:
        pass
    return " ".join(part for part in parts if part)


class Page:
    """The document the shell's web view shows now."""

    def __init__(self, shell: harness.Shell) -> None:
        self.shell = shell

    def document(self):
        application = accessible_application(self.shell.pid)
        documents = find(application, Atspi.Role.DOCUMENT_WEB) if application is not None else []
        return documents[0] if documents else None

    def title(self) -> str | None:
        document = self.document()
        try:
            return document.get_name() if document is not None else None
        except GLib.Error:
            return None

    def wait_title(self, title: str, replacing=None) -> object:
        """The document once its title is `title` (and it is another document than `replacing`: each document has
        an accessible of its own); fails when it does not come in time or the shell dies."""

        def arrived():
            if not self.shell.running():
                raise AssertionError(f"the shell exited with {self.shell.popen.returncode}; stderr:\n"
                                     f"{harness.tail(self.shell.stderr_path)}")
            document = self.document()
            if document is None or self.title() != title:
                return None
            return document if replacing is None or document.path != replacing.path else None

        document = harness.wait_until(arrived, harness.REPORT_TIMEOUT, self.shell.observe)
        if document is None:
            which = "another document titled" if replacing is not None else "a document titled"
            raise AssertionError(f"the window never showed {which} {title!r}; it shows {self.title()!r}")
        return document

    def click_try_again(self) -> None:
        """Clicks the page's "Try again" link where it is on the screen, with the pointer."""
        links = [link for link in find(self.document(), Atspi.Role.LINK) if link.get_name() == "Try again"]
        if len(links) != 1:
            raise AssertionError(f"{len(links)} 'Try again' links on {self.title()!r}")
        box = Atspi.Component.get_extents(links[0], Atspi.CoordType.SCREEN)
        if box.width <= 0 or box.height <= 0:
            raise AssertionError(f"the 'Try again' link has no area on the screen: {box.x},{box.y} "
                                 f"{box.width}x{box.height}")
        x, y = box.x + box.width // 2, box.y + box.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, timeout=10)


# --- the stand-in's records -----------------------------------------------------------------------------------

def loads_of(session, url: str) -> list[dict]:
    return [r for r in session.stand_in.reports() if r.get("kind") == "load" and r.get("href") == url]


def start_page_requests(session) -> list[dict]:
    return [r for r in session.stand_in.reports() if r.get("kind") == "request" and r.get("path") == "/app"]


def untrusted_requests(session) -> list[dict]:
    return [r for r in session.stand_in.reports() if r.get("kind") == "http-request"
            and (r.get("host") or "").startswith("127.0.0.1")]


def failed_connections(session) -> list[dict]:
    return [r for r in session.stand_in.reports() if r.get("kind") == "connection-failed"
            and r.get("server") == f"https://localhost:{harness.SECOND_PORT}"]


def kill_web_processes(shell: harness.Shell) -> list[harness.Process]:
    """SIGKILLs every web process the shell has now (the web view's among them) and waits until they are gone."""
    shell.observe()
    victims = [p for p in harness.living(shell.descendants) if p.name == WEB_PROCESS_NAME]
    if not victims:
        raise AssertionError(f"no {WEB_PROCESS_NAME} among the shell's processes: {shell.descendants}")
    for victim in victims:
        os.kill(victim.pid, signal.SIGKILL)
    if not harness.wait_until(lambda: all(victim.gone for victim in victims), harness.EXIT_TIMEOUT):
        raise AssertionError(f"killed web processes still run: {victims}")
    return victims


class PageRecoveryTests(harness.ShellTestCase):
    def setUp(self) -> None:
        require_accessibility_bus()

    def start_shell(self, session, env: dict | None = None) -> tuple[harness.Shell, harness.Window, Page]:
        shell = session.start_shell(env=env, accessible=True)
        return shell, shell.wait_window(), Page(shell)

    def wait_count(self, what: str, records, count: int) -> list[dict]:
        found = harness.wait_until(lambda: len(records()) >= count and records(), harness.REPORT_TIMEOUT)
        self.assertIsNotNone(found, f"{what}: fewer than {count} within {harness.REPORT_TIMEOUT:.0f} s")
        return found

    def test_a_killed_web_process_is_reloaded_once_then_the_window_says_so(self):
        with self.session() as session:
            session.start_stand_in()
            shell, window, page = self.start_shell(session)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 1)

            first = kill_web_processes(shell)
            self.wait_count("load reports after the first kill", lambda: loads_of(session, START_URL), 2)

            # The second kill comes a few seconds after the reload: well within 30 s.
            second = kill_web_processes(shell)
            self.assertFalse({p.pid for p in first} & {p.pid for p in second}, "the same process was killed twice")
            document = page.wait_title(CRASHED_TITLE)
            self.assertIn("stopped working", text_of(document))
            self.assertIn(START_URL, text_of(document))
            # The window shows the local page instead of asking for the start page a third time.
            self.assertEqual(2, len(loads_of(session, START_URL)), session.stand_in.reports())
            self.assertEqual(2, len(start_page_requests(session)), session.stand_in.reports())
            self.assertTrue(window.viewable())

            page.click_try_again()
            self.wait_count("load reports after 'Try again'", lambda: loads_of(session, START_URL), 3)
            self.assertEqual(3, len(start_page_requests(session)))

            # "Try again" re-armed the rule: a crash still within 30 s of the first reload reloads once more.
            kill_web_processes(shell)
            self.wait_count("load reports after a kill past 'Try again'", lambda: loads_of(session, START_URL), 4)

    def test_a_start_without_the_product_shows_a_page_that_tries_again(self):
        with self.session() as session:
            shell, window, page = self.start_shell(session)
            document = page.wait_title(UNREACHABLE_TITLE)
            self.assertIn("Larkmoor cannot be reached", text_of(document))

            session.start_stand_in()
            self.assertEqual([], loads_of(session, START_URL))
            # The link has the focus: Return presses it.
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True, timeout=10)
            record = session.wait_for_report(
                lambda r: r.get("kind") == "load" and r.get("href") == START_URL, "the start page's load report")
            self.assertTrue(record["containerDefined"], record)
            self.assertTrue(window.viewable())

    def test_the_page_tries_again_by_itself_when_the_network_comes_back(self):
        with self.session() as session, contextlib.ExitStack() as extras:
            # An accessible shell talks to the runner's session bus: the portal has to be there.
            portal = extras.enter_context(network_portal.running(
                session.directory, os.environ["DBUS_SESSION_BUS_ADDRESS"], available=False))
            shell, window, page = self.start_shell(session, env=network_portal.SHELL_ENVIRONMENT)
            page.wait_title(UNREACHABLE_TITLE)

            session.start_stand_in()
            self.assertEqual([], loads_of(session, START_URL))
            portal.set_available(True)
            record = session.wait_for_report(
                lambda r: r.get("kind") == "load" and r.get("href") == START_URL, "the start page's load report")
            self.assertTrue(record["containerDefined"], record)
            self.assertTrue(window.viewable())

    def test_an_untrusted_certificate_shows_a_page_that_goes_no_further(self):
        with self.session() as session:
            session.start_stand_in(scenario="untrusted-second")
            shell, window, page = self.start_shell(session)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 1)

            document = page.wait_title(NOT_SECURE_TITLE)
            text = text_of(document)
            self.assertIn("The connection to 127.0.0.1 is not secure", text)
            self.assertIn(UNTRUSTED_URL, text)
            # The shell reached the server and gave up in the handshake: it sent no request.
            self.wait_count("failed connections", lambda: failed_connections(session), 1)
            self.assertEqual([], untrusted_requests(session))

            # Trying again loads the page again, which fails the same way: another document says so.
            page.click_try_again()
            page.wait_title(NOT_SECURE_TITLE, replacing=document)
            self.assertEqual([], untrusted_requests(session))
            self.assertEqual([], loads_of(session, UNTRUSTED_URL))
            self.assertTrue(window.viewable())


if __name__ == "__main__":
    harness.main()
