#!/usr/bin/env python3
"""Links the remote product page asks to show outside itself (a target="_blank" link to another origin, a click
with Control or Shift held) open in the desktop's default application for http, https, mailto and tel, and
nowhere at all for any other scheme; the shell never opens a second window for them and its page stays.

The desktop's default applications are stand-ins of the session's user: a "browser" entry for the schemes that
should reach one, and a catch-all entry for the schemes, and the file types, that should reach nothing, so that
a wrong launch is recorded instead of failing unseen. Each records what it was given. Clicks are real pointer
clicks (xdotool) at the places the page reports for its elements."""

from __future__ import annotations

import dataclasses
import os
import shutil
import subprocess
import unittest
from pathlib import Path

import harness

ORIGIN = "https://localhost"
SECOND = "https://localhost:8443"
START_PAGE = f"{ORIGIN}/app"
LINKS_PAGE = f"{ORIGIN}/app/outside-links"
PLAIN_TARGET = f"{LINKS_PAGE}?from=plain"
CONTROL = ("blank-control", f"{SECOND}/second?from=control")

BROWSER, CATCH_ALL = "larkmoor-e2e-browser", "larkmoor-e2e-catch-all"
BROWSER_TYPES = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
                 "x-scheme-handler/tel"]
# What GIO would look a handler up by for the URLs that must open nothing: their schemes, and the types of the
# file: URL's target and of anything it cannot tell.
CAUGHT_TYPES = ["x-scheme-handler/ftp", "x-scheme-handler/larkmoor-e2e-made-up", "x-scheme-handler/javascript",
                "x-scheme-handler/data", "x-scheme-handler/blob", "x-scheme-handler/file", "inode/directory",
                "text/plain", "application/octet-stream"]
# Long enough for a launch the shell should not have made, or a second launch of one it should, to show itself
# on a loaded machine. A wait, not a goal.
LINGER = 3.0

# A target="_blank" link to the product's own origin, window.open of a web page, and window.open of one of the
# product's blobs open windows of the shell instead (test_page_windows).
OPENED = [
    # (element of /app/outside-links, keys held during the click, what the default application is given)
    ("blank-second-origin", (), f"{SECOND}/second?from=blank"),
    ("blank-http", (), "http://localhost:8443/second?from=blank"),
    ("blank-mailto", (), "mailto:someone@example.com"),
    ("blank-tel", (), "tel:+15550100"),
    ("ctrl-link", ("ctrl",), f"{SECOND}/second?from=ctrl"),
    ("shift-link", ("shift",), f"{SECOND}/second?from=shift"),
    # Both a new-window link and a modifier click: still one launch.
    ("blank-ctrl", ("ctrl",), f"{SECOND}/second?from=blank-ctrl"),
]

OPENS_NOTHING = [
    # (element of /app/outside-links, a URL of the kind it asks for: the page's own, or for a blob one alike)
    ("blank-javascript", "javascript:void(0)"),
    ("blank-file", "file:///tmp/"),
    ("blank-ftp", "ftp://localhost/pub/file.txt"),
    ("blank-made-up", "larkmoor-e2e-made-up:thing"),
    ("open-data", "data:text/plain,larkmoor"),
]


# --- the desktop's default applications --------------------------------------------------------------------------

class DefaultApplications:
    """The session user's default applications: each a desktop entry whose program appends a line to one file,
    the entry's name and then the arguments, tab-separated, and the XDG_CACHE_HOME it was started with to
    another."""

    def __init__(self, session: harness.Session) -> None:
        user = session.user_environment()
        self.record = session.directory / "launches.tsv"
        self.record.write_text("")
        self.cache_record = session.directory / "launch-caches.txt"
        self.cache_record.write_text("")
        program = session.directory / "record-launch"
        # One printf, one write: two launches at once do not mix their lines.
        program.write_text("#!/bin/sh\nIFS='\t'\n"
                           f"printf '%s\\n' \"${{XDG_CACHE_HOME-unset}}\" >> '{self.cache_record}'\n"
                           f"printf '%s\\n' \"$*\" >> '{self.record}'\n", encoding="utf-8")
        program.chmod(0o755)
        program = session.exec_path(program)

        applications = Path(user["XDG_DATA_HOME"]) / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        defaults = []
        for name, types in ((BROWSER, BROWSER_TYPES), (CATCH_ALL, CAUGHT_TYPES)):
            (applications / f"{name}.desktop").write_text(
                "[Desktop Entry]\nType=Application\nVersion=1.0\n"
                f"Name={name}\nExec={program} {name} %u\nMimeType={';'.join(types)};\nNoDisplay=true\n",
                encoding="utf-8")
            defaults += [f"{kind}={name}.desktop" for kind in types]
        (Path(user["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
            "[Default Applications]\n" + "\n".join(defaults) + "\n", encoding="utf-8")

    def assert_caught(self, test: unittest.TestCase, session: harness.Session, urls) -> None:
        """Each URL, opened the way the shell opens one (GIO's default application for it), reaches the
        catch-all entry: so a refused URL the shell did hand over would be recorded. Clears the record."""
        if shutil.which("gio") is None:
            test.fail("gio is missing (package libglib2.0-bin)")
        environment = {**os.environ, **session.user_environment()}
        for url in urls:
            count = len(self.launches())
            out = subprocess.run(["gio", "open", url], env=environment, capture_output=True, text=True,
                                 timeout=harness.EXIT_TIMEOUT, check=False)
            test.assertEqual(0, out.returncode, f"gio open {url}: {out.stderr}")
            test.assertTrue(harness.wait_until(lambda: len(self.launches()) > count, harness.REPORT_TIMEOUT),
                            f"gio open {url} launched nothing")
            test.assertEqual(CATCH_ALL, self.launches()[count][0], f"gio open {url}: {self.launches()}")
        self.record.write_text("")

    def launches(self) -> list[tuple[str, ...]]:
        text = self.record.read_text(encoding="utf-8")
        complete = text[: text.rfind("\n") + 1]
        return [tuple(line.split("\t")) for line in complete.splitlines()]

    def wait_for(self, session: harness.Session, launch: tuple[str, ...]) -> None:
        def arrived():
            for shell in session.shells:
                if not shell.running():
                    raise AssertionError(f"the shell exited with {shell.popen.returncode}; stderr:\n"
                                         f"{harness.tail(shell.stderr_path)}")
            return launch in self.launches()

        if not harness.wait_until(arrived, harness.REPORT_TIMEOUT, lambda: observe(session)):
            raise AssertionError(f"no launch {launch} within {harness.REPORT_TIMEOUT:.0f} s; launches: "
                                 f"{self.launches()}")


def observe(session) -> None:
    for shell in session.shells:
        shell.observe()


def linger(session) -> None:
    """Gives a launch that should not come (a second one, or one for a refused URL) the time to come."""
    harness.wait_until(lambda: False, LINGER, lambda: observe(session))


# --- the page ----------------------------------------------------------------------------------------------------

def top_loads(session) -> list[str]:
    return [r["href"] for r in session.stand_in.reports() if r.get("kind") == "load" and r.get("inFrame") is False]


def requested_paths(session) -> list[str]:
    """The product's /app pages the stand-in was asked for, in order (it records no other requests)."""
    return [r["path"] for r in session.stand_in.reports() if r.get("kind") == "request"]


@dataclasses.dataclass(frozen=True)
class Page:
    """A loaded /app/outside-links document: where its elements are, in CSS pixels of its viewport."""

    href: str
    document: str
    rects: dict
    viewport: tuple[int, int]
    scale: float


def wait_for_page(session, href: str) -> Page:
    session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == href and not r.get("inFrame"),
                            f"the load report of {href}")
    layout = session.wait_for_report(lambda r: r.get("kind") == "layout" and r.get("href") == href,
                                     f"the layout report of {href}")
    return Page(href, layout["documentId"], layout["rects"], tuple(layout["viewport"]), layout["scale"])


def screen_point(window: harness.Window, page: Page, element: str) -> tuple[int, int]:
    """The centre of the element on the screen."""
    return harness.page_point(window, page.viewport, page.rects[element], page.scale)


def visible_windows_of(pid: int) -> list[int]:
    out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid))
    return sorted(int(line) for line in out.stdout.split())


class OpenerTests(harness.ShellTestCase):
    def start(self, session, caught=()):
        applications = DefaultApplications(session)
        applications.assert_caught(self, session, caught)
        session.start_stand_in(scenario="outside-links")
        shell = session.start_shell()
        window = shell.wait_window()
        page = wait_for_page(session, LINKS_PAGE)
        self.assertEqual([START_PAGE, LINKS_PAGE], top_loads(session))
        # Any window shown from here on, even for an instant, is one too many.
        maps = session.watch_maps()
        return applications, shell, window, page, maps

    def click(self, session, window, page: Page, element: str, keys=()) -> None:
        """A primary-button click on the element with the keys held, and the page's word that the click
        reached that element with those keys: a click that missed would make a "nothing opened" pass."""
        harness.click_at(*screen_point(window, page, element), keys)
        seen = session.wait_for_report(
            lambda r: r.get("kind") == "click" and r.get("documentId") == page.document and r.get("id") == element,
            f"the page's report of the click on {element}")
        self.assertEqual({"button": 0, "ctrl": "ctrl" in keys, "shift": "shift" in keys, "alt": False,
                          "meta": False},
                         {key: seen[key] for key in ("button", "ctrl", "shift", "alt", "meta")},
                         f"the click on {element} as the page saw it")

    def assert_still_on_page(self, session, shell, window, page: Page, maps, loads_before: list[str]) -> None:
        """After everything: the same document still answers a click in the one window, nothing else loaded
        or was asked of the stand-in, and no window was ever shown."""
        self.click(session, window, page, "probe")
        self.assertEqual(loads_before, top_loads(session))
        self.assertEqual([], [path for path in requested_paths(session) if path not in ("/app", "/app/outside-links")])
        self.assertEqual([window.id], visible_windows_of(shell.pid))
        self.assertEqual([], maps.events("MapNotify"), "a window was shown on the screen")

    def test_outside_links_open_once_in_the_default_application(self):
        with self.session() as session:
            applications, shell, window, page, maps = self.start(session)
            loads = top_loads(session)
            for element, keys, url in OPENED:
                with self.subTest(element=element, keys=keys):
                    self.click(session, window, page, element, keys)
                    applications.wait_for(session, (BROWSER, url))
            linger(session)
            self.assertEqual([(BROWSER, url) for _, _, url in OPENED], applications.launches())
            # The user's cache folder, not the one the shell gives its own processes.
            self.assertEqual([session.user_environment()["XDG_CACHE_HOME"]] * len(OPENED),
                             applications.cache_record.read_text(encoding="utf-8").splitlines())
            self.assert_still_on_page(session, shell, window, page, maps, loads)

    def test_other_schemes_open_nothing(self):
        with self.session() as session:
            applications, shell, window, page, maps = self.start(session, [url for _, url in OPENS_NOTHING])
            loads = top_loads(session)
            for element, _ in OPENS_NOTHING:
                with self.subTest(element=element):
                    self.click(session, window, page, element)
            # The shell was asked about every earlier click before this one: once the control link's launch has
            # come, and a while after, a launch for any of them would have too.
            element, url = CONTROL
            self.click(session, window, page, element)
            applications.wait_for(session, (BROWSER, url))
            linger(session)
            self.assertEqual([(BROWSER, url)], applications.launches())
            self.assert_still_on_page(session, shell, window, page, maps, loads)

    def test_a_plain_click_on_a_link_navigates_the_window(self):
        with self.session() as session:
            applications, shell, window, page, maps = self.start(session)
            self.click(session, window, page, "plain-link")
            moved_to = wait_for_page(session, PLAIN_TARGET)
            self.assertNotEqual(page.document, moved_to.document)
            self.assertEqual([START_PAGE, LINKS_PAGE, PLAIN_TARGET], top_loads(session))
            # The new document still hands outside links to the desktop, and nothing went there before.
            element, url = CONTROL
            self.click(session, window, moved_to, element)
            applications.wait_for(session, (BROWSER, url))
            linger(session)
            self.assertEqual([(BROWSER, url)], applications.launches())
            self.assert_still_on_page(session, shell, window, moved_to, maps, top_loads(session))


if __name__ == "__main__":
    harness.main()
