#!/usr/bin/env python3
"""The window gets its page back: after its web process was killed, when the service does not answer (by itself,
ever less often, saying when), when there is no network (as soon as it comes back), and never past a certificate it
does not trust. Only the product's own pages get that: a page of another site that fails shows the engine's own
error page, from which Back (Alt+Left, the mouse's back button) returns to the product, and one whose process is
killed takes the window back to the product without being asked for again. What the window shows is read the way
assistive technology reads it (AT-SPI: the document's title and text, the object that has the focus), and its
buttons and links are pressed with the pointer or the keyboard (xdotool).

"No network" is the namespace's loopback made unreachable (every connection then fails as without a network)
together with the network portal's word; the service not answering is the stand-in not running (refused connections) or
answering 502 for the product's page."""

from __future__ import annotations

import contextlib
import hashlib
import os
import re
import signal
import socket
import ssl
import subprocess
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atspi, Gdk, GLib, Gtk  # noqa: E402

import harness  # noqa: E402
from accessibility import (FocusWatcher, accessible_application, inside, of_role,  # noqa: E402
                           require_accessibility_bus, same)
import network_portal  # noqa: E402

START_URL = "https://localhost/app"
START_TITLE = "The product's start page · Larkmoor stand-in"
SECOND_URL = f"https://localhost:{harness.SECOND_PORT}/second"
UNTRUSTED_URL = f"https://127.0.0.1:{harness.SECOND_PORT}/second"
CRASHED_TITLE = "Larkmoor stopped working"
UNREACHABLE_TITLE = "Larkmoor cannot be reached"
NO_NETWORK_TITLE = "No network connection"
NOT_SECURE_TITLE = "This connection is not private"
TRYING = "Trying to connect…"
NEXT_TRY = re.compile(r"Trying again in (\d+) seconds?\.")
GATEWAY_URL = "https://localhost/app/bad-gateway"
# /proc shows at most 15 characters of a process's name.
WEB_PROCESS_NAME = "WebKitWebProcess"[:15]


# --- what the window shows, through AT-SPI ------------------------------------------------------------------------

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
        documents = of_role(application, Atspi.Role.DOCUMENT_WEB) if application is not None else []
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

    def buttons(self, name: str) -> list:
        document = self.document()
        found = of_role(document, Atspi.Role.PUSH_BUTTON) if document is not None else []
        return [button for button in found if button.get_name() == name]

    def wait_button_focused(self, name: str) -> object:
        """The page's button of that name once it has the keyboard focus (its state, asked again each time)."""

        def focused():
            for button in self.buttons(name):
                button.clear_cache()
                if button.get_state_set().contains(Atspi.StateType.FOCUSED):
                    return button
            return None

        button = harness.wait_until(focused, harness.REPORT_TIMEOUT, self.shell.observe)
        if button is None:
            raise AssertionError(f"the {name!r} button never had the focus on {self.title()!r}")
        return button

    def click_try_again(self) -> None:
        self.click(self.buttons("Try again"), "'Try again' buttons")

    def click_link(self, name: str) -> None:
        """Clicks the page's link of that name where it is on the screen, with the pointer."""
        self.click([link for link in of_role(self.document(), Atspi.Role.LINK) if link.get_name() == name],
                   f"{name!r} links")

    def click(self, found: list, what: str) -> None:
        if len(found) != 1:
            raise AssertionError(f"{len(found)} {what} on {self.title()!r}")
        box = Atspi.Component.get_extents(found[0], Atspi.CoordType.SCREEN)
        if box.width <= 0 or box.height <= 0:
            raise AssertionError(f"{what}: no area on the screen: {box.x},{box.y} {box.width}x{box.height}")
        x, y = box.x + box.width // 2, box.y + box.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, timeout=10)


def next_try(document) -> int:
    """The seconds until the service page's next attempt, as the page says them."""
    match = NEXT_TRY.search(plain_text(document))
    if match is None:
        raise AssertionError(f"the page does not say when it tries again: {plain_text(document)!r}")
    return int(match.group(1))


def enabled(node) -> bool:
    return node.get_state_set().contains(Atspi.StateType.SENSITIVE)


def press(*keys: str) -> None:
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)


def set_network(up: bool) -> None:
    """Takes the namespace's one network, its loopback, away or gives it back: while it is away, every connection
    fails as it does without a network (unreachable). A routing rule ahead of the one that delivers locally does
    it (taking the link down makes the engine report a cancelled load instead)."""
    for family, loopback in (("-4", "127.0.0.0/8"), ("-6", "::1")):
        def ip(*args: str, check: bool = True) -> None:
            subprocess.run(["ip", family, "rule", *args], check=check, capture_output=True, timeout=10)

        if up:
            ip("del", "pref", "10", check=False)
        else:
            # Local delivery moves from the first rule to one behind the unreachable one (once).
            ip("add", "pref", "100", "table", "local", check=False)
            ip("del", "pref", "0", check=False)
            ip("add", "pref", "10", "unreachable", "to", loopback)


def clipboard_text() -> str | None:
    """What the display's clipboard holds now, asked the way any GTK application asks."""
    Gtk.init_check()
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


def untrusted_certificate(directory: Path) -> Path:
    """A certificate for localhost that nobody signed: the shell trusts only the stand-in's own."""
    folder = directory / "untrusted"
    folder.mkdir()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", str(folder / "localhost.key"), "-out", str(folder / "localhost.pem"),
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"],
                   check=True, capture_output=True, timeout=60)
    return folder


@contextlib.contextmanager
def silent_server():
    """Takes connections on the service's port and never answers: an attempt under way stays under way."""
    listeners = []
    for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        with contextlib.suppress(OSError):
            listeners.append(socket.create_server((address, harness.MAIN_PORT), family=family))
    if not listeners:
        raise AssertionError("nothing could listen on the service's port")
    try:
        yield
    finally:
        for listener in listeners:
            listener.close()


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
            self.assertIn("closed unexpectedly twice in a row", text_of(document))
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

    def test_a_service_that_does_not_answer_is_tried_again_by_itself_ever_later(self):
        with self.session() as session:
            shell, window, page = self.start_shell(session)
            first = page.wait_title(UNREACHABLE_TITLE)
            self.assertIn("is not answering", plain_text(first))
            first_wait = next_try(first)
            self.assertIn(first_wait, range(4, 6), "about 5 s, shortened by up to a fifth")

            # Nothing is pressed: the page tries by itself, and says that it waits longer now.
            second = page.wait_text("Still no answer.", replacing=first)
            second_wait = next_try(second)
            self.assertIn(second_wait, range(8, 11), f"twice as long as {first_wait} s, shortened by up to a fifth")

            session.start_stand_in()
            self.assertEqual([], loads_of(session, START_URL))
            record = session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == START_URL,
                                             "the start page's load report",
                                             timeout=second_wait + harness.REPORT_TIMEOUT)
            self.assertTrue(record["containerDefined"], record)
            # It asked once, when its time came.
            self.assertEqual(1, len(start_page_requests(session)), session.stand_in.reports())
            self.assertTrue(window.viewable())

    def test_try_again_says_at_once_that_it_is_trying_and_offers_nothing_to_press_meanwhile(self):
        with self.session() as session:
            shell, window, page = self.start_shell(session)
            document = page.wait_title(UNREACHABLE_TITLE)
            with silent_server():
                # The button has the keyboard: Return presses it.
                page.wait_button_focused("Try again")
                press("Return")
                trying = page.wait_text(TRYING, replacing=document)
                self.assertEqual(UNREACHABLE_TITLE, page.title())
                self.assertNotRegex(plain_text(trying), NEXT_TRY)
                buttons = page.buttons("Try again")
                self.assertEqual(1, len(buttons), plain_text(trying))
                self.assertFalse(enabled(buttons[0]), "'Try again' can be pressed while it is trying")
            self.assertTrue(window.viewable())

    def test_the_page_has_the_keyboard_at_start_and_again_after_try_again(self):
        watcher = FocusWatcher()
        self.addCleanup(watcher.close)
        with self.session() as session:
            shell, window, page = self.start_shell(session)
            local = page.wait_title(UNREACHABLE_TITLE)
            # The local page's button has the focus, inside its document.
            self.assertTrue(inside(page.wait_button_focused("Try again"), local))

            session.start_stand_in()
            press("Return")
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == START_URL,
                                    "the start page's load report")
            product = page.wait_title(START_TITLE, replacing=local)
            # A screen reader is told so, not left on the gone page's button: the focus comes to the web view
            # that holds the product's document, as at start...
            watcher.wait_for(lambda node: inside(product, node), "the web view that holds the product's document")
            # ... and the product's page has the keyboard back: Tab goes into its document, not to the menu bar.
            press("Tab")
            focused = watcher.wait_for(lambda node: inside(node, product) and not same(node, product),
                                       "an object inside the product's document")
            self.assertEqual(Atspi.Role.LINK, focused.get_role())
            self.assertTrue(window.viewable())

        with harness.Session(f"{self.id().split('.', 1)[-1]}.start") as session:
            session.start_stand_in()
            shell, window, page = self.start_shell(session)
            product = page.wait_title(START_TITLE)
            # At start the focus is on the web view, which holds the product's document...
            watcher.wait_for(lambda node: inside(product, node), "the web view that holds the product's document")
            # ... so the first Tab goes into the document.
            press("Tab")
            watcher.wait_for(lambda node: inside(node, product) and not same(node, product),
                             "an object inside the product's document")

    def test_no_network_gives_its_own_page_which_tries_again_as_soon_as_the_network_is_back(self):
        with self.session() as session, contextlib.ExitStack() as extras:
            # An accessible shell talks to the runner's session bus: the portal has to be there.
            portal = extras.enter_context(network_portal.running(
                session.directory, os.environ["DBUS_SESSION_BUS_ADDRESS"], available=False))
            set_network(False)
            extras.callback(set_network, True)
            shell, window, page = self.start_shell(session, env=network_portal.SHELL_ENVIRONMENT)
            offline = page.wait_title(NO_NETWORK_TITLE)
            self.assertIn("back online", plain_text(offline))
            self.assertNotRegex(plain_text(offline), NEXT_TRY)  # it waits for the network, not for a time

            set_network(True)
            session.start_stand_in()
            self.assertEqual([], loads_of(session, START_URL))
            portal.set_available(True)
            record = session.wait_for_report(
                lambda r: r.get("kind") == "load" and r.get("href") == START_URL, "the start page's load report")
            self.assertTrue(record["containerDefined"], record)
            product = page.wait_title(START_TITLE)

            # The service goes away, then the network: the service page gives way to the no-network page, and
            # that one to the service page again once the network is back and the service still does not answer.
            harness.stop_process(session.stand_in.popen)
            page.click_link("Sign in")
            service = page.wait_title(UNREACHABLE_TITLE, replacing=product)
            portal.set_available(False)
            offline = page.wait_title(NO_NETWORK_TITLE, replacing=service)
            portal.set_available(True)
            page.wait_title(UNREACHABLE_TITLE, replacing=offline)
            self.assertTrue(window.viewable())

    def test_a_gateway_error_for_the_products_page_gives_the_service_page(self):
        with self.session() as session:
            session.start_stand_in(scenario="bad-gateway")
            shell, window, page = self.start_shell(session)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 1)
            document = page.wait_text("HTTP status 502")
            self.assertEqual(UNREACHABLE_TITLE, page.title())
            self.assertIn(GATEWAY_URL, plain_text(document))
            next_try(document)
            self.assertNotIn("Bad Gateway", plain_text(document), "the gateway's own page was shown")
            self.assertTrue(window.viewable())

    def test_a_certificate_the_engine_refuses_gets_the_not_private_page_with_its_details_to_copy(self):
        with self.session() as session:
            certificates = untrusted_certificate(session.directory)
            session.start_stand_in(cert_dir=certificates)
            shell, window, page = self.start_shell(session)
            document = page.wait_title(NOT_SECURE_TITLE)
            self.assertIn("not signed by an authority this computer trusts", plain_text(document))
            # Trying again cannot get past the certificate: there is nothing that offers it.
            self.assertEqual([], page.buttons("Try again"))
            self.assertEqual(1, len(page.buttons("Copy details")))
            self.assertEqual([], loads_of(session, START_URL))

            page.wait_button_focused("Copy details")
            press("Return")
            page.wait_text("The details are copied.", replacing=document)
            copied = clipboard_text()
            der = ssl.PEM_cert_to_DER_cert((certificates / "localhost.pem").read_text())
            self.assertIsNotNone(copied)
            for line in ("Host: localhost", f"Address: {START_URL}",
                         f"Certificate fingerprint (SHA-256): {hashlib.sha256(der).hexdigest()}",
                         "Issued by: CN=localhost"):
                self.assertIn(line, copied.splitlines())
            self.assertEqual([], loads_of(session, START_URL))
            self.assertTrue(window.viewable())

    def test_an_untrusted_certificate_of_another_site_gets_the_engines_page_and_nothing_is_sent(self):
        with self.session() as session:
            session.start_stand_in(scenario="untrusted-second")
            shell, window, page = self.start_shell(session)
            self.wait_count("load reports of the start page", lambda: loads_of(session, START_URL), 1)

            document = page.wait_text("certificate")
            self.assertNotEqual(NOT_SECURE_TITLE, page.title())
            self.assertEqual([], of_role(document, Atspi.Role.LINK), "the engine's page offers no way past it")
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
