#!/usr/bin/env python3
"""Closing the main window ends the shell cleanly, WebKit's helper processes included; a window put away is
never lost: a launch while the shell runs brings it back as it was."""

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

    def test_a_launch_while_it_runs_brings_the_hidden_window_back_as_it_was(self):
        notes_page = "https://localhost/app/notes"
        ways = {"Hide (ctrl+h)": "ctrl+h", "Minimize (ctrl+m)": "ctrl+m"}
        for way, key in ways.items():
            with self.subTest(way=way), self.session() as session:
                session.start_stand_in(scenario="notes")
                shell = session.start_shell()
                window = shell.wait_window()
                session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == notes_page,
                                        "the notes page's load report")
                harness.run_tool("xdotool", "windowactivate", "--sync", str(window.id))
                harness.run_tool("xdotool", "type", "--delay", "20", "kept")
                session.wait_for_report(lambda r: r.get("kind") == "edit" and r.get("value") == "kept", "the notes")

                harness.run_tool("xdotool", "key", "--clearmodifiers", key)
                self.assertTrue(harness.wait_until(window.hidden, harness.REPORT_TIMEOUT), f"{key} put nothing away")
                # Still there for the task bar: minimised, not withdrawn.
                iconic = lambda: "_NET_WM_STATE_HIDDEN" in harness.run_tool("xprop", "-id", window.hex_id,
                                                                            "_NET_WM_STATE").stdout
                self.assertTrue(harness.wait_until(iconic, harness.REPORT_TIMEOUT), "the window is not minimised")
                session.wait_for_report(lambda r: r.get("kind") == "blur", "the page's loss of the focus")
                before = len(session.stand_in.reports())

                # The desktop's launcher, or `larkmoor` typed again: no argument.
                second = session.start_shell(expect_exit=True)
                self.assertEqual(0, second.wait_exit(), harness.tail(second.stderr_path))
                self.assertTrue(harness.wait_until(window.viewable, harness.REPORT_TIMEOUT),
                                "the window did not come back")
                active = lambda: harness.run_tool("xdotool", "getactivewindow").stdout.strip() == str(window.id)
                self.assertTrue(harness.wait_until(active, harness.REPORT_TIMEOUT), "the window came back unfocused")
                # The same document, not loaded again: it has what was typed, and one load report.
                def focused_again():
                    return [r for r in session.stand_in.reports()[before:]
                            if r.get("kind") == "focus" and r.get("value") == "kept"]
                self.assertTrue(harness.wait_until(focused_again, harness.REPORT_TIMEOUT, shell.observe),
                                "the page was not focused again with what it held")
                loads = [r for r in session.stand_in.reports()
                         if r.get("kind") == "load" and r.get("href") == notes_page]
                self.assertEqual(1, len(loads), loads)
                self.assertTrue(shell.running())


if __name__ == "__main__":
    harness.main()
