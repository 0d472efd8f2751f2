#!/usr/bin/env python3
"""The main window as the window manager sees it: title, client size, minimum size, placement."""

import harness

TITLE = "Larkmoor"
INNER_SIZE = (1280, 832)
MINIMUM_SIZE = (960, 640)
# The window manager may nudge a window by its decoration; a window that is not centred misses by hundreds.
CENTRE_TOLERANCE = 40


class MainWindowTests(harness.ShellTestCase):
    def open_main_window(self, session: harness.Session) -> harness.Window:
        session.start_stand_in()
        shell = session.start_shell()
        window = shell.wait_window()
        # Measured once the start page has loaded, when nothing about the window is still being settled.
        session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")
        return window

    def test_title_and_sizes(self):
        """The page itself gets the inner size; the window adds its menu bar above it, and so does its minimum."""
        with self.session() as session:
            session.start_stand_in()
            window = session.start_shell().wait_window()
            load = session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")
            self.assertEqual(list(INNER_SIZE), load.get("viewport"))
            if window is None:
                return  # Wayland: the compositor shows no client's title, size or hints to anyone else
            self.assertEqual(TITLE, window.title())
            geometry = window.geometry()
            menu_bar = geometry.height - INNER_SIZE[1]
            self.assertEqual(INNER_SIZE[0], geometry.width)
            self.assertGreater(menu_bar, 0, "the menu bar is part of the window")
            self.assertEqual((MINIMUM_SIZE[0], MINIMUM_SIZE[1] + menu_bar), window.minimum_size())

    def test_centred_on_the_screen(self):
        with self.session() as session:
            window = self.open_main_window(session)
            screen = harness.screen_geometry()
            x, y = window.geometry().centre
            screen_x, screen_y = screen.centre
            self.assertLessEqual(abs(x - screen_x), CENTRE_TOLERANCE,
                                 f"client centre {x, y}, screen centre {screen_x, screen_y}")
            self.assertLessEqual(abs(y - screen_y), CENTRE_TOLERANCE,
                                 f"client centre {x, y}, screen centre {screen_x, screen_y}")


if __name__ == "__main__":
    harness.main()
