#!/usr/bin/env python3
"""Page zoom as in a browser: Ctrl+plus (Ctrl+equal, the keypad's plus), Ctrl+minus, Ctrl+0 and Ctrl+wheel, in
the browser's steps, unless the page keeps the key or the wheel turn for itself. The page tells the zoom by its
layout viewport: at a zoom of z, a view 1280 pixels wide is 1280 / z CSS pixels wide."""

from __future__ import annotations

import subprocess

import harness

ZOOM_PATH = "/app/zoom"


def press(*keys: str) -> None:
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def control_wheel(button: int) -> None:
    subprocess.run(["xdotool", "keydown", "ctrl", "click", str(button), "keyup", "ctrl"], check=True)


class ZoomTests(harness.ShellTestCase):
    def start(self, session):
        session.start_stand_in("zoom")
        shell = session.start_shell()
        window = shell.wait_window()
        page = session.wait_for_report(lambda r: r.get("kind") == "zoom-page" and r.get("path") == ZOOM_PATH,
                                       "the zoom page's first report")
        # The wheel acts where the pointer is: over the page, below its text, where nothing scrolls.
        geometry = window.geometry()
        subprocess.run(["xdotool", "mousemove", str(geometry.x + geometry.width // 2),
                        str(geometry.y + geometry.height - 40)], check=True)
        return shell, page["innerWidth"]

    def expect_zoom(self, session, width: int, zoom: float, after: str, resizes: list) -> None:
        """Waits for the page's next resize and checks its viewport against the zoom."""
        resizes[0] += 1
        count = resizes[0]
        record = session.wait_for_report(lambda r: r.get("kind") == "viewport" and r.get("resizes") == count,
                                         f"a resize after {after}")
        self.assertAlmostEqual(width / zoom, record["innerWidth"], delta=1.5,
                               msg=f"after {after} the page is {record['innerWidth']} px wide, not the "
                                   f"{width / zoom:.0f} of {zoom:.0%}")

    def test_keys_and_wheel_zoom_in_steps(self):
        with self.session() as session:
            _shell, width = self.start(session)
            resizes = [0]
            steps = [
                ("ctrl+plus", lambda: press("ctrl+plus"), 1.10),
                ("ctrl+equal", lambda: press("ctrl+equal"), 1.20),
                ("the keypad's ctrl+plus", lambda: press("ctrl+KP_Add"), 1.33),
                ("ctrl+minus", lambda: press("ctrl+minus"), 1.20),
                ("ctrl+0", lambda: press("ctrl+0"), 1.00),
                ("ctrl+minus from 100 %", lambda: press("ctrl+minus"), 0.90),
                ("ctrl+minus again", lambda: press("ctrl+minus"), 0.80),
                ("ctrl+0 again", lambda: press("ctrl+0"), 1.00),
                ("ctrl+wheel up", lambda: control_wheel(4), 1.10),
                ("ctrl+wheel up again", lambda: control_wheel(4), 1.20),
                ("ctrl+wheel down", lambda: control_wheel(5), 1.10),
            ]
            for name, act, zoom in steps:
                act()
                self.expect_zoom(session, width, zoom, name, resizes)

    def test_a_page_that_keeps_the_keys_and_the_wheel_keeps_its_zoom(self):
        with self.session() as session:
            _shell, width = self.start(session)
            resizes = [0]
            press("ctrl+plus")
            self.expect_zoom(session, width, 1.10, "ctrl+plus", resizes)
            # The page's box, the first thing Tab reaches, makes it keep Ctrl+plus and Ctrl+wheel.
            press("Tab", "space")
            session.wait_for_report(lambda r: r.get("kind") == "keep-plus" and r.get("checked") is True,
                                    "the page's report that it keeps Ctrl+plus")
            press("ctrl+plus")
            session.wait_for_report(lambda r: r.get("kind") == "zoom-key" and r.get("kept") is True,
                                    "the page's report that it kept Ctrl+plus")
            control_wheel(4)
            session.wait_for_report(lambda r: r.get("kind") == "zoom-wheel", "the page's report that it kept the wheel")
            # Had either zoomed, Ctrl+minus would now come back to 110 % or above; from 110 % it goes to 100 %.
            press("ctrl+minus")
            self.expect_zoom(session, width, 1.00, "ctrl+minus after the kept ones", resizes)


if __name__ == "__main__":
    harness.main()
