#!/usr/bin/env python3
"""The window gets its page back: after its web process was killed, when the product cannot be reached at start
(also by itself, once the network comes back), and never past a certificate it does not trust. Only the
product's own pages get that: a page of another site that fails shows the engine's own error page, from which
Back (Alt+Left, the mouse's back button) returns to the product, and one whose process is killed takes the window
back to the product without being asked for again. What the window shows is read the way assistive technology
reads it (AT-SPI: the document's title and text), and its links are pressed with the pointer or the keyboard
(xdotool)."""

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
START_TITLE = "The product's start page · Larkmoor stand-in"
SECOND_URL = f"https://localhost:{harness.SECOND_PORT}/second"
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


def plain_text(node) -> str:
    """Every text below node, whatever its role (the engine's own error page is a bare section of text)."""
    parts = []
    try:
        with contextlib.suppress(GLib.Error, NotImplementedError, TypeError):
            parts.append(Atspi.Text.get_text(node, 0, -1).replace("\ufffc", " "))
        for index in range(node.get_child_count()):
            parts.append(plain_text(node.get_child_at_index(index)))
    except GLib.Error:
        pass
    return " ".join(part for part in parts if part and part.strip())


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

    def wait_text(self, words: str, replacing=None) -> object:
        """The document once its text has `words` in it (and it is another document than `replacing`)."""

        def arrived():
            if not self.shell.running():
                raise AssertionError(f"the shell exited with {self.shell.popen.returncode}; stderr:\n"
                                     f"{harness.tail(self.shell.stderr_path)}")
            document = self.document()
            if document is None or (replacing is not None and document.path == replacing.path):
                return None
            return document if words in plain_text(document) else None

        document = harness.wait_until(arrived, harness.REPORT_TIMEOUT, self.shell.observe)
        if document is None:
            raise AssertionError(f"the window never showed {words!r}; it shows {self.title()!r}: "
                                 f"{plain_text(self.document()) if self.document() else None!r}")
        return document

    def click_try_again(self) -> None:
        self.click_link("Try again")

    def click_link(self, name: str) -> None:
        """Clicks the page's link of that name where it is on the screen, with the pointer."""
        links = [link for link in find(self.document(), Atspi.Role.LINK) if link.get_name() == name]
        if len(links) != 1:
            raise AssertionError(f"{len(links)} {name!r} links on {self.title()!r}")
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

    def test_an_untrusted_certificate_of_another_site_gets_the_engines_page_and_nothing_is_sent(self):
        with self.session() as session:
            session.start_stand_in(scenario="untrusted-second")
            shell, window, page = self.start_shell(session)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 1)

            document = page.wait_text("certificate")
            self.assertNotEqual(NOT_SECURE_TITLE, page.title())
            self.assertEqual([], find(document, Atspi.Role.LINK), "the engine's page offers no way past it")
            # The shell reached the server and gave up in the handshake: it sent no request.
            self.wait_count("failed connections", lambda: failed_connections(session), 1)
            self.assertEqual([], untrusted_requests(session))
            self.assertEqual([], loads_of(session, UNTRUSTED_URL))

            # Back loads the start page again (which then walks on to the same failure by itself).
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+Left"], check=True, timeout=10)
            self.wait_count("load reports after Back", lambda: loads_of(session, START_URL), 2)
            self.assertEqual([], untrusted_requests(session))
            self.assertTrue(window.viewable())

    def test_a_page_of_another_site_that_cannot_be_reached_gets_the_engines_page_and_back_returns(self):
        # The dead port is the service host's, and the path an allowlisted one: only the origin makes it
        # another site's page.
        backs = [
            ("Alt+Left", ["xdotool", "key", "--clearmodifiers", "alt+Left"]),
            ("the mouse's back button", ["xdotool", "click", "8"]),
        ]
        with self.session() as session:
            session.start_stand_in()
            shell, window, page = self.start_shell(session)
            document = page.wait_title(START_TITLE)
            for name, back in backs:
                with self.subTest(name):
                    page.click_link("A port of this host where nothing answers")
                    failed = page.wait_text("Connection refused", replacing=document)
                    self.assertIn("Could not connect to localhost", plain_text(failed))
                    self.assertNotIn(page.title(), (UNREACHABLE_TITLE, CRASHED_TITLE, NOT_SECURE_TITLE))
                    self.assertNotIn("Larkmoor", plain_text(failed))

                    subprocess.run(back, check=True, timeout=10)
                    document = page.wait_title(START_TITLE, replacing=failed)
                    self.assertTrue(window.viewable())

    def test_a_killed_page_of_another_site_is_not_loaded_again_the_window_returns_to_the_product(self):
        with self.session() as session:
            session.start_stand_in()
            shell, window, page = self.start_shell(session)
            page.wait_title(START_TITLE)
            page.click_link("The second origin")
            self.wait_count("load reports of the second origin", lambda: loads_of(session, SECOND_URL), 1)

            kill_web_processes(shell)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 2)
            page.wait_title(START_TITLE)
            self.assertEqual(1, len(loads_of(session, SECOND_URL)), session.stand_in.reports())
            self.assertTrue(window.viewable())

    def test_the_products_own_page_that_cannot_be_reached_still_gets_the_shells_page(self):
        with self.session() as session:
            session.start_stand_in()
            shell, window, page = self.start_shell(session)
            page.wait_title(START_TITLE)
            harness.stop_process(session.stand_in.popen)
            page.click_link("Sign in")
            document = page.wait_title(UNREACHABLE_TITLE)
            self.assertIn("https://localhost/signin", text_of(document))

if __name__ == "__main__":
    harness.main()
