#!/usr/bin/env python3
"""The browser's keys, after the page: F5 and Ctrl+R reload, Shift+F5, Ctrl+F5 and Ctrl+Shift+R reload past the
cache, Alt+Left and Alt+Right and the mouse's back and forward buttons walk the history, Escape stops a load and
Ctrl+F opens the find bar, each only when the page does not keep the press for itself (preventDefault).

The stand-in's keys page (tests/support/pages/keys.js) reports every load, every browser key it sees and whether
it kept it; the stand-in reports each request of the page with the headers by which a reload asks past the cache,
and holds back a load until the page lets it go, or reports that the shell gave it up. A mark (M, which the page
answers itself) tells that the page still has the keyboard, and that the shell is done with every press before
it. The find bar's count is read the way assistive technology reads it (AT-SPI)."""

from __future__ import annotations

import dataclasses
import re
import subprocess

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, of_role, require_accessibility_bus  # noqa: E402


@dataclasses.dataclass(frozen=True)
class Case:
    name: str          # as the page names what it saw
    xdotool: tuple     # how the user gives it
    effect: str        # what the shell does with it when the page leaves it alone


def key(keys: str) -> tuple:
    return ("key", "--clearmodifiers", keys)


# In this order each case finds the page as the one before it left it; Escape and Ctrl+F go last.
CASES = [
    Case("F5", key("F5"), "reload"),
    Case("Ctrl+R", key("ctrl+r"), "reload"),
    Case("Shift+F5", key("shift+F5"), "reload-past-cache"),
    Case("Ctrl+F5", key("ctrl+F5"), "reload-past-cache"),
    Case("Ctrl+Shift+R", key("ctrl+shift+r"), "reload-past-cache"),
    Case("Alt+ArrowLeft", key("alt+Left"), "back"),
    Case("Alt+ArrowRight", key("alt+Right"), "forward"),
    Case("BackOrForwardButton", ("click", "8"), "back"),
    Case("BackOrForwardButton", ("click", "9"), "forward"),
    Case("Escape", key("Escape"), "stop"),
    Case("Ctrl+F", key("ctrl+f"), "find"),
]


def past_cache(request: dict) -> bool:
    return "no-cache" in (request.get("cacheControl") or "") or request.get("pragma") == "no-cache"


class KeysPage:
    """The keys page in the shell's window, and what the test expects of it so far: every load, request, mark,
    press and change of focus is counted, so each wait is for the next one of its kind."""

    def __init__(self, test: harness.ShellTestCase, session: harness.Session) -> None:
        self.test = test
        self.session = session
        self.n = "1"
        self.forward = False  # whether the history has a page after this one
        self.loads = 0
        self.requests = 0
        self.marks = 0
        self.presses = 0
        self.focus_changes = 0
        self.slow_requests = 0
        self.abandoned = 0

    def reports(self, kind: str) -> list[dict]:
        return [r for r in self.session.stand_in.reports() if r.get("kind") == kind]

    def wait(self, kind: str, what: str, **fields) -> dict:
        return self.session.wait_for_report(
            lambda r: r.get("kind") == kind and all(r.get(k) == v for k, v in fields.items()), what)

    def wait_count(self, kind: str, count: int, what: str) -> list[dict]:
        found = harness.wait_until(lambda: len(self.reports(kind)) >= count and self.reports(kind),
                                   harness.REPORT_TIMEOUT, self.session._observe_shells)
        if not found:
            raise AssertionError(f"no {what} within {harness.REPORT_TIMEOUT:.0f} s: {self.reports(kind)}")
        return found

    # -- what the page does for the test --

    def letter(self, letter: str) -> None:
        subprocess.run(["xdotool", "key", "--clearmodifiers", letter], check=True, timeout=10)

    def expect_load(self, n: str, what: str) -> dict:
        """The next load, of page n. The stand-in's pages are never kept (no-store): one that the back-forward
        cache does not give back is asked for again, and the held-back page is counted apart."""
        self.loads += 1
        record = self.wait("keys-load", what, loads=self.loads)
        self.test.assertEqual(n, record["n"], f"{what}: {record}")
        if n != "slow" and not record["persisted"]:
            self.requests += 1
            record["request"] = self.wait_count("keys-request", self.requests, f"the request of {what}")[self.requests - 1]
        self.n = n
        return record

    def start(self) -> None:
        self.expect_load("1", "the first keys page")

    def mark(self) -> None:
        """The page still has the keyboard, and saw the mark after every press before it."""
        self.marks += 1
        self.letter("m")
        self.wait("keys-mark", f"mark {self.marks} on page {self.n}", mark=self.marks, n=self.n)

    def set_keep(self, on: bool) -> None:
        self.letter("k")
        self.wait("keys-keep", f"the page's report that it keeps the keys: {on}", on=on)

    def next_page(self) -> None:
        self.letter("n")
        self.expect_load(str(int(self.n) + 1), "the next page")
        self.forward = False

    def back_by_script(self) -> None:
        self.letter("b")
        self.expect_load(str(int(self.n) - 1), "the page before, by the page's history.back()")
        self.forward = True

    def start_held_load(self) -> None:
        self.letter("s")
        self.slow_requests += 1
        self.wait_count("keys-slow-request", self.slow_requests, "the request of the held-back page")

    def focus_change(self, focused: bool, what: str) -> None:
        self.focus_changes += 1
        self.wait("keys-focus", what, change=self.focus_changes, focused=focused)

    # -- the cases --

    def prepare(self, case: Case) -> None:
        """Brings the page where the case's effect can be seen: a page to go back or forward to, a load."""
        if case.effect == "back" and self.n == "1":
            self.next_page()
        elif case.effect == "forward" and not self.forward:
            self.back_by_script()
        elif case.effect == "stop":
            self.start_held_load()

    def press(self, case: Case, kept: bool) -> None:
        subprocess.run(["xdotool", *case.xdotool], check=True, timeout=10)
        self.presses += 1
        self.wait("keys-key", f"the page's report of {case.name} (press {self.presses})", press=self.presses,
                  key=case.name, kept=kept)

    def expect_effect(self, case: Case) -> None:
        if case.effect in ("reload", "reload-past-cache"):
            record = self.expect_load(self.n, f"the reload on {case.name}")
            self.test.assertEqual(case.effect == "reload-past-cache", past_cache(record["request"]), record)
        elif case.effect == "back":
            self.expect_load(str(int(self.n) - 1), f"the page before, on {case.name}")
            self.forward = True
        elif case.effect == "forward":
            self.expect_load(str(int(self.n) + 1), f"the page after, on {case.name}")
            self.forward = False
        elif case.effect == "stop":
            self.abandoned += 1
            self.wait_count("keys-slow-abandoned", self.abandoned, f"the held-back load given up on {case.name}")
            self.mark()
        elif case.effect == "find":
            self.focus_change(False, "the page's loss of the keyboard to the find bar")
            # The mark goes into the find bar, not to the page; Escape closes the bar and the page has the keys.
            self.letter("m")
            self.letter("Escape")
            self.focus_change(True, "the page's keyboard back from the find bar")
            self.mark()
            self.test.assertEqual(self.marks, len(self.reports("keys-mark")), "the page saw the mark typed into the find bar")

    def expect_nothing(self, case: Case) -> None:
        """The press changed nothing the mark could not pass: the page has the keyboard and is where it was. A
        reload or a step in the history would show up as a request or a load that check_settled counts."""
        self.mark()
        if case.effect == "stop":
            self.letter("u")
            self.expect_load("slow", f"the held-back page, which {case.name} did not stop")

    def check_settled(self) -> None:
        self.test.assertEqual(self.requests, len(self.reports("keys-request")), self.reports("keys-request"))
        self.test.assertEqual(self.loads, len(self.reports("keys-load")), self.reports("keys-load"))
        self.test.assertEqual(self.abandoned, len(self.reports("keys-slow-abandoned")))


class BrowserKeysTests(harness.ShellTestCase):
    def start(self, session: harness.Session, **shell_options) -> tuple[harness.Shell, KeysPage]:
        session.start_stand_in("keys")
        shell = session.start_shell(**shell_options)
        window = shell.wait_window()
        page = KeysPage(self, session)
        page.start()
        # The mouse's buttons act where the pointer is: over the page's text, away from its links.
        geometry = window.geometry()
        subprocess.run(["xdotool", "mousemove", str(geometry.x + geometry.width // 2),
                        str(geometry.y + geometry.height - 40)], check=True, timeout=10)
        return shell, page

    def test_each_key_the_page_leaves_alone_acts(self):
        with self.session() as session:
            _shell, page = self.start(session)
            for case in CASES:
                with self.subTest(f"{case.name} ({' '.join(case.xdotool)})"):
                    page.prepare(case)
                    page.press(case, kept=False)
                    page.expect_effect(case)
            page.check_settled()

    def test_a_page_that_keeps_each_key_keeps_it(self):
        with self.session() as session:
            _shell, page = self.start(session)
            page.set_keep(True)
            for case in CASES:
                with self.subTest(f"{case.name} ({' '.join(case.xdotool)})"):
                    page.prepare(case)
                    page.press(case, kept=True)
                    page.expect_nothing(case)
            page.check_settled()

    def test_the_find_bar_counts_steps_and_gives_the_keyboard_back(self):
        require_accessibility_bus()
        with self.session() as session:
            shell, page = self.start(session, accessible=True)

            def count_label():
                application = accessible_application(shell.pid)
                labels = of_role(application, Atspi.Role.LABEL) if application is not None else []
                for label in labels:
                    with_count = label.get_name()
                    if re.fullmatch(r"\d+ match(es)?|No matches", with_count or ""):
                        return with_count
                return None

            def expect_count(text: str, after: str) -> None:
                if not harness.wait_until(lambda: count_label() == text, harness.REPORT_TIMEOUT, shell.observe):
                    raise AssertionError(f"after {after} the find bar says {count_label()!r}, not {text!r}")

            def expect_match(match: int, after: str) -> None:
                def selected():
                    selections = page.reports("keys-selection")
                    return selections and selections[-1]["match"] == match and selections[-1]["text"] == "plover"

                if not harness.wait_until(selected, harness.REPORT_TIMEOUT, shell.observe):
                    raise AssertionError(f"after {after} the selection is not on match {match}: "
                                         f"{page.reports('keys-selection')[-3:]}")

            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+f"], check=True, timeout=10)
            page.focus_change(False, "the page's loss of the keyboard to the find bar")
            subprocess.run(["xdotool", "type", "--delay", "20", "Plover"], check=True, timeout=10)
            expect_count("3 matches", "typing")
            expect_match(1, "typing")
            steps = [("Return", 2), ("Return", 3), ("Return", 1), ("shift+Return", 3), ("shift+Return", 2)]
            for keys, match in steps:
                subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True, timeout=10)
                expect_match(match, keys)
            subprocess.run(["xdotool", "type", "s"], check=True, timeout=10)
            expect_count("No matches", "typing a word the page does not have")

            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True, timeout=10)
            page.focus_change(True, "the page's keyboard back from the find bar")
            page.mark()
            self.assertEqual(1, len(page.reports("keys-mark")), "the page saw what was typed into the find bar")


if __name__ == "__main__":
    harness.main()
