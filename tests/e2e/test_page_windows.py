#!/usr/bin/env python3
"""Windows the product opens for itself open in the shell, as a browser opens them: window.open of a page of the
product or of another host (a sign-in provider), window.open of nothing, and target="_blank" links to the
product. Such a window shares the product's session (its cookie, its local storage), keeps its opener, and has
neither the container descriptor nor the bridge; it goes when its page closes it and when the main window closes.
Links to other hosts, and whatever a frame asks for, still go to the desktop's default browser.

Clicks are real pointer clicks (xdotool) at the places the page reports for its elements; windows are seen from
outside, as X windows of the shell's process."""

from __future__ import annotations

import harness
from test_opener import BROWSER, DefaultApplications, linger, observe, screen_point, visible_windows_of, wait_for_page

ORIGIN = "https://localhost"
SECOND = "https://localhost:8443"
WINDOWS_PAGE = f"{ORIGIN}/app/windows"
CHILD_TITLE = "Opened window · Larkmoor stand-in"


def three_quarters(viewport) -> list[int]:
    """A page window's page: three quarters of its opener's."""
    return [viewport[0] * 3 // 4, viewport[1] * 3 // 4]


def raise_window(window: harness.Window) -> None:
    out = harness.run_tool("xdotool", "windowactivate", "--sync", str(window.id))
    if out.returncode != 0:
        raise AssertionError(f"xdotool windowactivate {window.id}: {out.stderr}")


class PageWindowTests(harness.ShellTestCase):
    def start(self, session):
        applications = DefaultApplications(session)
        session.start_stand_in(scenario="windows")
        shell = session.start_shell()
        window = shell.wait_window()
        page = wait_for_page(session, WINDOWS_PAGE)
        layout = session.wait_for_report(lambda r: r.get("kind") == "layout" and r.get("documentId") == page.document)
        # The main window's page has the bridge: its absence in the other windows is no accident of the page.
        self.assertTrue(layout["internals"])
        return applications, shell, window, page, layout

    def click(self, session, window, page, element: str) -> None:
        """A click on the element, with the main window raised above the windows it opened, and the page's word
        that it landed there."""
        raise_window(window)
        harness.click_at(*screen_point(window, page, element))
        session.wait_for_report(
            lambda r: r.get("kind") == "click" and r.get("documentId") == page.document and r.get("id") == element,
            f"the page's report of the click on {element}")

    def wait_windows(self, session, shell, count: int) -> list[int]:
        """The shell's visible windows once there are `count` of them."""
        found = harness.wait_until(lambda: (lambda ids: ids if len(ids) == count else None)(visible_windows_of(shell.pid)),
                                   harness.REPORT_TIMEOUT, lambda: observe(session))
        if found is None:
            raise AssertionError(f"not {count} visible windows of the shell: {visible_windows_of(shell.pid)}")
        return found

    def wait_titled(self, session, shell, title: str) -> harness.Window:
        def find():
            ids = [id for id in visible_windows_of(shell.pid) if harness.Window(id).title() == title]
            return ids[0] if len(ids) == 1 else None

        found = harness.wait_until(find, harness.REPORT_TIMEOUT, lambda: observe(session))
        if found is None:
            titles = [harness.Window(id).title() for id in visible_windows_of(shell.pid)]
            raise AssertionError(f"no one visible window titled {title!r}; titles: {titles}")
        return harness.Window(found)

    def child_report(self, session, source: str) -> dict:
        return session.wait_for_report(lambda r: r.get("kind") == "child" and r.get("from") == source,
                                       f"the report of the window opened by {source}")

    def test_window_open_of_product_pages_shares_the_session_and_closes_with_the_main_window(self):
        with self.session() as session:
            _, shell, window, page, layout = self.start(session)
            issued = session.wait_for_report(lambda r: r.get("kind") == "request" and r.get("path") == "/app"
                                             and "issued" in r, "the start page's sign-in")["issued"]
            opened = []
            # window.open's width and height are not taken (see the report): the sized window is as large.
            for element, source in (("open-same", "open"), ("open-sized", "sized")):
                with self.subTest(element=element):
                    self.click(session, window, page, element)
                    child = self.child_report(session, source)
                    self.assertEqual({"hasOpener": True, "openerHref": WINDOWS_PAGE, "mark": layout["mark"],
                                      "internals": False},
                                     {key: child[key] for key in ("hasOpener", "openerHref", "mark", "internals")})
                    load = session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == child["href"],
                                                   "the opened page's load report")
                    self.assertFalse(load["containerDefined"], "the container descriptor reached the opened window")
                    # Asked for with the cookie the start page was given, and given none of its own.
                    requests = [r for r in session.stand_in.reports()
                                if r.get("kind") == "request" and r.get("path") == "/app/window-child"]
                    self.assertEqual(len(opened) + 1, len(requests))
                    self.assertIn(f"stand_in_session={issued}", requests[-1]["cookie"])
                    self.assertNotIn("issued", requests[-1])
                    message = session.wait_for_report(lambda r: r.get("kind") == "message"
                                                      and r.get("data", {}).get("from") == source,
                                                      "the opened window's message to its opener")
                    self.assertEqual(ORIGIN, message["messageOrigin"])
                    self.assertEqual(three_quarters(page.viewport), child["viewport"])
                    opened.append(source)
                    ids = self.wait_windows(session, shell, len(opened) + 1)
                    self.assertIn(window.id, ids)
            titles = sorted(harness.Window(id).title() for id in visible_windows_of(shell.pid) if id != window.id)
            self.assertEqual([CHILD_TITLE, CHILD_TITLE], titles)
            # The main window closes, and the windows it opened with it: the shell ends.
            window.close()
            self.assertEqual(0, shell.wait_exit(), harness.tail(shell.stderr_path))

    def test_window_open_of_nothing_gives_a_window_its_opener_writes_to(self):
        with self.session() as session:
            _, shell, window, page, _ = self.start(session)
            self.click(session, window, page, "open-empty")
            opened = session.wait_for_report(lambda r: r.get("kind") == "opened" and r.get("id") == "open-empty")
            self.assertTrue(opened["returned"], "window.open('') gave no window")
            written = session.wait_for_report(lambda r: r.get("kind") == "written")
            self.assertEqual({"text": "hello", "title": "Written by the opener", "sameOrigin": True},
                             {key: written[key] for key in ("text", "title", "sameOrigin")})
            self.wait_titled(session, shell, "Written by the opener")
            self.assertEqual(2, len(visible_windows_of(shell.pid)))

    def test_a_sign_in_window_of_another_origin_answers_its_opener_and_closes_itself(self):
        with self.session() as session:
            _, shell, window, page, _ = self.start(session)
            maps = session.watch_maps()
            self.click(session, window, page, "open-provider")
            provider = session.wait_for_report(lambda r: r.get("kind") == "provider", "the provider's report")
            self.assertEqual(SECOND, provider["server"])
            self.assertTrue(provider["hasOpener"])
            self.assertEqual(three_quarters(page.viewport), provider["viewport"])
            message = session.wait_for_report(lambda r: r.get("kind") == "message"
                                              and r.get("data", {}).get("kind") == "signed-in",
                                              "the provider's answer to its opener")
            self.assertEqual({"origin": SECOND, "token": "token-from-the-provider"},
                             {"origin": message["messageOrigin"], "token": message["data"]["token"]})
            # It was on the screen, and it is gone again; the main window stays.
            self.assertNotEqual([], [id for id in maps.events("MapNotify") if id != window.id])
            self.assertEqual([window.id], self.wait_windows(session, shell, 1))
            self.click(session, window, page, "probe")
            self.assertTrue(shell.running())

    def test_blank_links_to_the_product_open_in_a_window_others_and_frames_in_the_browser(self):
        with self.session() as session:
            applications, shell, window, page, layout = self.start(session)
            self.click(session, window, page, "blank-same")
            child = self.child_report(session, "link")
            # A target="_blank" link opens without an opener, as in a browser; the session is the product's.
            self.assertEqual({"hasOpener": False, "mark": layout["mark"], "internals": False},
                             {key: child[key] for key in ("hasOpener", "mark", "internals")})
            self.wait_titled(session, shell, CHILD_TITLE)
            for element, url in (("blank-other", f"{SECOND}/second?from=windows"),
                                 ("opening-frame", f"{SECOND}/second?from=frame")):
                with self.subTest(element=element):
                    raise_window(window)
                    harness.click_at(*screen_point(window, page, element))
                    applications.wait_for(session, (BROWSER, url))
            frame = session.wait_for_report(lambda r: r.get("kind") == "frame-opened", "the frame's report")
            self.assertFalse(frame["returned"])
            linger(session)
            self.assertEqual([(BROWSER, f"{SECOND}/second?from=windows"), (BROWSER, f"{SECOND}/second?from=frame")],
                             applications.launches())
            self.assertEqual(2, len(visible_windows_of(shell.pid)))


if __name__ == "__main__":
    harness.main()
