#!/usr/bin/env python3
"""The product prints the way a browser tab does: window.print() is the engine's own and opens the engine's
print dialog over the window, which the user may cancel."""

import subprocess

import harness

PRINT_PAGE = "https://localhost/app/print"


def print_dialogs(pid: int) -> list[int]:
    out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Print$")
    return [int(line) for line in out.stdout.split()]


class PrintTests(harness.ShellTestCase):
    def test_window_print_opens_the_print_dialog(self):
        with self.session() as session:
            session.start_stand_in(scenario="print")
            shell = session.start_shell()
            shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == PRINT_PAGE,
                                    "the print page's load report")
            dialogs = harness.wait_until(lambda: print_dialogs(shell.pid), harness.START_TIMEOUT, shell.observe)
            if not dialogs:
                self.fail("no print dialog of the shell came up")
            subprocess.run(["xdotool", "windowactivate", "--sync", str(dialogs[0]), "key", "Escape"], check=True,
                           timeout=10)
            if harness.wait_until(lambda: not print_dialogs(shell.pid), harness.REPORT_TIMEOUT) is None:
                self.fail("the print dialog stayed after Escape")
            # window.print() returns while its dialog is up or once the dialog has gone, as the engine runs it:
            # its report is looked for once the dialog is gone, when it has come either way.
            printed = session.wait_for_report(lambda r: r.get("kind") == "printed", "window.print() returning")
            self.assertTrue(printed["native"], "window.print is not the engine's own")
            self.assertTrue(shell.running())


if __name__ == "__main__":
    harness.main()
