#!/usr/bin/env python3
"""A file or a link dragged onto the product never replaces it: what the page does not take (a drop outside
any drop target), the engine would load in the page's place, and the shell lets it load only a product page.
What the engine gives the page of a drop it takes, the page still gets.

The drags are real XDND drags between two X clients: a small GTK drag source (drag_source.cpp) offers one URI,
and xdotool presses the button on it, moves the pointer onto the shell's page and releases it there. The
stand-in's drop page has a box that takes drops and reports what it was given; the rest of the page takes
none."""

from __future__ import annotations

import subprocess

import harness

DROP_PAGE = "https://localhost/app/drop"
PRODUCT_LINK = "https://localhost/app/notes"
FOREIGN_LINK = "https://localhost:8443/second"
# What a dropped HTML file would tell if the engine showed it in the product's place.
DROPPED_FILE = """<!doctype html><title>dropped</title><script>
fetch("https://localhost/report", { method: "POST", headers: { "Content-Type": "text/plain" },
  body: JSON.stringify({ kind: "dropped-file-shown", href: location.href }) });
</script>
"""
# Pointer steps from the source to the target, so that both see the drag move.
STEPS = 12


def loads(session: harness.Session) -> list[str]:
    return [r["href"] for r in session.stand_in.reports() if r.get("kind") == "load" and not r.get("inFrame")]


class DropTests(harness.ShellTestCase):
    def drag(self, session: harness.Session, uri: str, target: tuple[int, int]) -> None:
        """Drags `uri` from a fresh drag source onto the screen point `target` and waits until the source hears
        that the drag has ended."""
        source = subprocess.Popen([str(harness.binary("drag_source")), uri], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.assertEqual("ready", harness.read_line(source.stdout, harness.START_TIMEOUT))
            found = harness.wait_until(lambda: harness.window_names("^drag source$", visible_only=True),
                                       harness.START_TIMEOUT)
            self.assertTrue(found, "the drag source shows no window")
            start_x, start_y = harness.Window(found[0]).geometry().centre
            harness.run_tool("xdotool", "mousemove", "--sync", str(round(start_x)), str(round(start_y)))
            harness.run_tool("xdotool", "mousedown", "1")
            for step in range(1, STEPS + 1):
                x = start_x + (target[0] - start_x) * step / STEPS
                y = start_y + (target[1] - start_y) * step / STEPS
                harness.run_tool("xdotool", "mousemove", "--sync", str(round(x)), str(round(y)))
            harness.run_tool("xdotool", "mouseup", "1")
            self.assertEqual("drag-end", harness.read_line(source.stdout, harness.REPORT_TIMEOUT),
                             f"the drag of {uri} did not end")
        finally:
            harness.stop_process(source)
            source.stdout.close()

    def test_a_drop_loads_nothing_in_the_products_place_but_a_product_page(self):
        with self.session() as session:
            dropped = session.directory / "dropped.html"
            dropped.write_text(DROPPED_FILE, encoding="utf-8")
            session.start_stand_in(scenario="drop")
            shell = session.start_shell()
            window = shell.wait_window()
            page = session.wait_for_report(lambda r: r.get("kind") == "drop-page", "the drop page's report")
            viewport = page["viewport"]
            zone = harness.page_point(window, viewport, page["zone"])
            elsewhere = harness.page_point(window, viewport, [viewport[0] - 60, viewport[1] - 60, 20, 20])
            notes = harness.page_point(window, viewport, page["notes"])

            # Taken by the page: it gets the drop, with what the engine gives of it. WebKitGTK 2.50 gives a link that
            # names the file (text/html); 2.54 gives only an empty uri-list, so the page sees a drop of that type.
            self.drag(session, dropped.as_uri(), zone)
            taken = session.wait_for_report(lambda r: r.get("kind") == "dropped", "the page's drop report")
            self.assertTrue(taken["files"] or taken["data"], taken)
            if taken["data"].get("text/html"):
                self.assertIn(dropped.name, taken["data"]["text/html"], taken)
            self.assertEqual([], loads(session)[2:], "the drop the page took loaded something")

            # Not taken: neither a file nor another site's page replaces the product.
            for uri in (dropped.as_uri(), FOREIGN_LINK):
                self.drag(session, uri, elsewhere)
                # The product is still there, and still the user's to type in.
                harness.click_at(*notes)
                harness.run_tool("xdotool", "type", "--delay", "20", uri[-4:])
                session.wait_for_report(lambda r: r.get("kind") == "edit" and r.get("href") == DROP_PAGE
                                        and r.get("value", "").endswith(uri[-4:]), f"an edit after {uri} was dropped")
            # A product page may: its load is also the mark that everything dropped before has been decided.
            self.drag(session, PRODUCT_LINK, elsewhere)
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == PRODUCT_LINK,
                                    "the dropped product link's load")

            self.assertEqual(["https://localhost/app", DROP_PAGE, PRODUCT_LINK], loads(session))
            self.assertEqual([], [r for r in session.stand_in.reports() if r.get("kind") == "dropped-file-shown"])
            self.assertTrue(shell.running())


if __name__ == "__main__":
    harness.main()
