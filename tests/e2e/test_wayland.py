#!/usr/bin/env python3
"""Native Wayland: under a headless weston with the desktop portal's GlobalShortcuts (tests/support's stand-in),
the shell connects to the compositor, not to the X server, loads the product, and binds Super+K through the
portal, whose activation gives the page its "halvex:command-palette" event. It lists the shortcuts first, so a
trigger the user changed between launches stays; a shortcut the user removes or a session the portal ends
breaks nothing and is not asked for again. Without the portal, or when the user names a backend, it stays where
it was (X11 first). The other e2e tests that can run on Wayland do so as e2e_*_on_wayland (harness --display)."""

from __future__ import annotations

import json

import harness


class WaylandSession(harness.Session):
    """A session whose desktop also has a headless weston; a test starts the stand-in portal where it wants one."""

    def _ensure_window_manager(self) -> None:
        super()._ensure_window_manager()
        self.start_compositor()

    def wait_for_bound(self, shell: harness.Shell, calls: int = 1) -> list[dict]:
        """The BindShortcuts calls so far, once the shell has asked the portal for its shortcuts `calls` times
        in all (ListShortcuts, which comes before any binding)."""
        if not harness.wait_until(lambda: len(self.portal_calls("ListShortcuts")) >= calls, harness.REPORT_TIMEOUT,
                                  shell.observe):
            raise AssertionError(f"the shell did not list its shortcuts; stderr:\n{harness.tail(shell.stderr_path)}")
        return self.portal_calls("BindShortcuts")


class WaylandTests(harness.ShellTestCase):
    def session(self) -> WaylandSession:
        return WaylandSession(self.id().split(".", 1)[-1])

    def load(self, session):
        session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")

    def start_native(self, session) -> harness.Shell:
        """The portal, the stand-in and a shell on Wayland alone, at its start page."""
        session.start_shortcuts_portal()
        session.start_stand_in()
        shell = session.start_shell_on_desktop(x11=False)
        self.load(session)
        return shell

    def loads(self, session) -> list[dict]:
        return [r for r in session.stand_in.reports() if r.get("kind") == "load"]

    def palette_counts(self, session) -> list[int]:
        return [r["count"] for r in session.stand_in.reports() if r.get("kind") == "command-palette"]

    def test_with_the_portal_the_shell_runs_on_wayland_and_binds_super_k_there(self):
        with self.session() as session:
            shell = self.start_native(session)
            self.assertTrue(shell.is_wayland_client(), "the shell has no connection to the compositor")
            session.wait_for_bound(shell)
            bound = harness.wait_until(lambda: session.portal_calls("BindShortcuts"), harness.REPORT_TIMEOUT,
                                       shell.observe)
            self.assertEqual(1, len(session.portal_calls("CreateSession")))
            self.assertEqual(1, len(bound), bound)
            session_handle, shortcuts, _parent, _options = bound[0]["args"]
            self.assertTrue(session_handle.startswith("/org/freedesktop/portal/desktop/session/"))
            self.assertEqual([["command-palette", {"description": "Open the Larkmoor command palette",
                                                   "preferred_trigger": "LOGO+k"}]], shortcuts)
            # Each activation is one event; the second press is the control that the first gave no more.
            # A portal that never says a press ended still gets one event per activation, and so does one
            # that gives the desktop's leave to raise the window (a token GTK hands the compositor).
            commands = ["press", "press", "activate", "activate", "activate-with-token larkmoor-test-token",
                        "press"]
            for press, command in enumerate(commands, start=1):
                session.tell_portal(command)
                session.wait_for_report(lambda r: r.get("kind") == "command-palette" and r.get("count") == press,
                                        f"command-palette event number {press}")
            self.assertEqual(list(range(1, len(commands) + 1)), self.palette_counts(session))

    def test_a_later_launch_keeps_the_trigger_the_user_chose(self):
        with self.session() as session:
            first = self.start_native(session)
            self.assertEqual(1, len(session.wait_for_bound(first)))
            harness.wait_until(lambda: session.portal_settings.exists(), harness.REPORT_TIMEOUT)
            first.expect_exit = True
            first.stop()
            # The user gives the palette Super+J in the desktop's settings while the shell is not running.
            settings = json.loads(session.portal_settings.read_text(encoding="utf-8"))
            self.assertEqual("LOGO+k", settings["command-palette"]["trigger_description"])
            settings["command-palette"]["trigger_description"] = "LOGO+j"
            session.portal_settings.write_text(json.dumps(settings), encoding="utf-8")

            loads = len(self.loads(session))
            second = session.start_shell_on_desktop(x11=False)
            self.assertTrue(harness.wait_until(lambda: len(self.loads(session)) > loads, harness.REPORT_TIMEOUT,
                                               second.observe), "the second launch loaded no page")
            self.assertEqual(1, len(session.wait_for_bound(second, calls=2)), "the second launch bound it again")
            settings = json.loads(session.portal_settings.read_text(encoding="utf-8"))
            self.assertEqual("LOGO+j", settings["command-palette"]["trigger_description"])
            # The kept binding is the shell's all the same: the desktop's key still opens the palette.
            session.tell_portal("press")
            session.wait_for_report(lambda r: r.get("kind") == "command-palette", "a command-palette event")

    def test_an_ended_session_or_a_removed_shortcut_breaks_nothing_and_is_not_retried(self):
        with self.session() as session:
            shell = self.start_native(session)
            session.wait_for_bound(shell)
            for command, said in (("remove command-palette", "the desktop took away the shortcut"),
                                  ("close", "the desktop portal ended the shortcut session")):
                session.tell_portal(command)
                self.assertTrue(harness.wait_until(lambda: said in shell.stderr(), harness.REPORT_TIMEOUT,
                                                   shell.observe), f"the shell did not take in {command!r}")
            # The shell goes on: a link handed over afterwards is opened. The main thread took it in after the
            # session's end, so anything the end made the shell ask the portal would be on record by now.
            second = session.start_shell_on_desktop(x11=False, args=["larkmoor://app/after-close"],
                                                    expect_exit=True)
            self.assertEqual(0, second.wait_exit())
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href", "").endswith("/after-close"),
                                    "the page of a link handed over after the session ended")
            record = harness.json_lines(session.portal_record)
            self.assertEqual(1, len(session.portal_calls("CreateSession")), record)
            self.assertEqual(1, len(session.portal_calls("BindShortcuts")), record)
            # Only the first launch asked whether the portal binds shortcuts: the later one opens no display. The
            # sandboxed engine asks the portal about other interfaces (Realtime) on its own; those do not count.
            asked = [c for c in session.portal_calls("Get") if c["args"][0] == "org.freedesktop.portal.GlobalShortcuts"]
            self.assertEqual(1, len(asked), session.portal_calls("Get"))

    def test_with_xwayland_too_the_portal_makes_it_wayland(self):
        # A Wayland desktop usually offers XWayland as well: with the portal, native Wayland still comes first.
        with self.session() as session:
            session.start_shortcuts_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True)
            self.load(session)
            self.assertTrue(shell.is_wayland_client(), "the shell has no connection to the compositor")
            self.assertEqual([], harness.window_names("^Larkmoor$"))

    def test_without_the_portal_the_shell_stays_on_x11(self):
        with self.session() as session:
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True)
            shell.wait_window()
            self.load(session)
            self.assertFalse(shell.is_wayland_client(), "the shell connected to the compositor")

    def test_a_backend_the_user_named_is_kept_even_with_the_portal(self):
        with self.session() as session:
            session.start_shortcuts_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True, env={"GDK_BACKEND": "x11"})
            shell.wait_window()
            self.load(session)
            self.assertFalse(shell.is_wayland_client(), "the shell connected to the compositor")
            self.assertEqual([], session.portal_calls("CreateSession"))


if __name__ == "__main__":
    harness.main()
