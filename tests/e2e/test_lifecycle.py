#!/usr/bin/env python3
"""Closing the main window ends the shell cleanly, WebKit's helper processes included."""

import harness

LINGER_TIMEOUT = 10.0


class LifecycleTests(harness.ShellTestCase):
    def test_closing_the_window_ends_every_process(self):
        with self.session() as session:
            session.start_stand_in()
            shell = session.start_shell()
            window = shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")
            shell.observe()
            helpers = sorted({p.name for p in shell.descendants if p.name.startswith("WebKit")})
            # Without the helpers in the record, the check below could not notice one that stays behind.
            self.assertTrue(helpers, f"no WebKit helper among the shell's processes: {shell.descendants}")

            window.close()
            status = shell.wait_exit()
            self.assertIsNotNone(status, "the shell still runs after its window was closed")
            self.assertEqual(0, status, f"stderr:\n{harness.tail(shell.stderr_path)}")

            leftovers = harness.wait_until(lambda: not shell.leftovers(), LINGER_TIMEOUT)
            self.assertTrue(leftovers, f"still running after the shell ended: {shell.leftovers()}")
            self.assertEqual([], harness.window_names("^Larkmoor$"))


if __name__ == "__main__":
    harness.main()
