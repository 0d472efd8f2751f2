#!/usr/bin/env python3
"""A shell built with a start or panel URL that breaks the URL policy refuses to start, before any window."""

import harness


class BadBuildSettingsTests(harness.ShellTestCase):
    def assert_refuses(self, binary_name: str, message: str) -> None:
        with self.session() as session:
            self.assertEqual([], harness.window_names("^Larkmoor$"), "a Larkmoor window was open before the run")
            maps = session.watch_maps()
            shell = session.start_shell(harness.binary(binary_name))
            named = set()
            harness.wait_until(lambda: not shell.running(), harness.EXIT_TIMEOUT,
                               on_tick=lambda: named.update(harness.window_names("^Larkmoor$")))
            status = shell.popen.poll()
            self.assertIsNotNone(status, f"{binary_name} still runs")
            self.assertNotEqual(0, status)
            self.assertIn(message, shell.stderr())
            self.assertEqual(set(), named, "a window named Larkmoor appeared")
            self.assertEqual([], maps.events("MapNotify"), "a window was shown on the screen")

    def test_plain_http_start_page(self):
        self.assert_refuses("bad_main_url", "desktop URL must use https")

    def test_panel_path_outside_the_allowlist(self):
        self.assert_refuses("bad_panel_url", "desktop URL path must be allowlisted")


if __name__ == "__main__":
    harness.main()
