#!/usr/bin/env python3
"""Links handed to the shell from outside: a later launch of the same binary passes its arguments to the
running shell and exits, and the shell opens each link it accepts in its main window, or only brings the
window forward for one it refuses."""

import re
import shutil
import time

import harness

ORIGIN = "https://localhost"
START_PAGE = f"{ORIGIN}/app"
DESKTOP_ENTRY = harness.HERE.parent.parent / "packaging" / "linux" / "com.halvex.larkmoor.desktop"
# Sent after a link that must load nothing: links are handled in order, so once this one has loaded, a page
# the earlier link opened would have reported before it.
CONTROL_LINK, CONTROL_PAGE = "larkmoor://app/control", f"{ORIGIN}/app/control"

ACCEPTED = [
    # (arguments of the second launch, pages the window is sent to, in order; the last one stays)
    (["larkmoor://app/x?tab=2#top"], [f"{ORIGIN}/app/x?tab=2#top"]),
    (["larkmoor://app/first", "larkmoor://signin"], [f"{ORIGIN}/app/first", f"{ORIGIN}/signin"]),
    # Arguments that are not URLs are no part of the batch; a link to the product's own https origin is.
    (["not a url", f"{ORIGIN}/owner-portal/settings"], [f"{ORIGIN}/owner-portal/settings"]),
]

REFUSED = [
    ["larkmoor://elsewhere/app"],
    # Passes the allowlist as larkmoor: text, but as an https URL it would be /elsewhere.
    ["larkmoor://app/..\\..\\elsewhere?x=1"],
    ["http://localhost/app", "https://elsewhere.example/app"],
]


def top_loads(session) -> list[str]:
    return [r["href"] for r in session.stand_in.reports() if r.get("kind") == "load" and r.get("inFrame") is False]


def load_of(href: str):
    return lambda r: r.get("kind") == "load" and r.get("inFrame") is False and r.get("href") == href


class IncomingLinkTests(harness.ShellTestCase):
    def case_session(self, index: int) -> harness.Session:
        # One directory per case, so that a later case does not wipe the evidence of a failed one.
        return harness.Session(f"{self.id().split('.', 1)[-1]}.{index}")

    def start(self, session, args=()) -> tuple[harness.Shell, harness.Window]:
        session.start_stand_in()
        shell = session.start_shell(args=args)
        window = shell.wait_window()
        return shell, window

    def start_at_start_page(self, session) -> harness.Window:
        _, window = self.start(session)
        session.wait_for_report(load_of(START_PAGE), "the start page's load report")
        return window

    def launch_again(self, session, args) -> None:
        second = session.start_shell(args=args, expect_exit=True)
        status = second.wait_exit()
        self.assertEqual(0, status, f"the second launch with {args} did not exit 0 in time; stderr:\n"
                                    f"{harness.tail(second.stderr_path)}")

    def loads_until_control(self, session) -> list[str]:
        """The top-level loads so far, made certain by a control link sent after them and loaded; the
        control's own load is left out."""
        self.launch_again(session, [CONTROL_LINK])
        session.wait_for_report(load_of(CONTROL_PAGE), "the load report of the control link")
        loads = top_loads(session)
        self.assertEqual(CONTROL_PAGE, loads[-1], loads)
        return loads[:-1]

    def test_accepted_links_open_in_order(self):
        for index, (args, expected) in enumerate(ACCEPTED):
            with self.subTest(args=args), self.case_session(index) as session:
                self.start_at_start_page(session)
                before = len(top_loads(session))
                self.launch_again(session, args)
                session.wait_for_report(load_of(expected[-1]), f"the load report of {expected[-1]}")
                loads = self.loads_until_control(session)[before:]
                # The window is sent to each target in turn; a target may be superseded by the next one
                # before its page finishes loading, but nothing else loads, nothing loads out of order, and
                # the batch ends on its last link.
                self.assertEqual(expected[-1], loads[-1] if loads else None, loads)
                remaining = iter(expected)
                self.assertTrue(all(load in remaining for load in loads), f"{loads} is not in the order {expected}")

    def test_refused_links_change_no_page_but_bring_the_window_forward(self):
        for index, args in enumerate(REFUSED):
            with self.subTest(args=args), self.case_session(index) as session:
                window = self.start_at_start_page(session)
                harness.run_tool("xdotool", "windowminimize", "--sync", str(window.id))
                self.assertTrue(harness.wait_until(lambda: window.hidden(), harness.START_TIMEOUT),
                                "the window could not be minimised")
                before = len(top_loads(session))
                self.launch_again(session, args)
                self.assertTrue(harness.wait_until(lambda: window.viewable(), harness.REPORT_TIMEOUT),
                                "the minimised window did not come back")
                self.assertEqual([], self.loads_until_control(session)[before:])

    def test_the_first_launch_opens_its_own_link(self):
        with self.session() as session:
            self.start(session, args=["larkmoor://app/started"])
            session.wait_for_report(load_of(f"{ORIGIN}/app/started"), "the link's load report")
            loads = self.loads_until_control(session)
            self.assertEqual(f"{ORIGIN}/app/started", loads[-1], loads)
            self.assertLessEqual(set(loads), {START_PAGE, f"{ORIGIN}/app/started"}, loads)

    def test_a_later_launch_hands_over_the_startup_id_its_launcher_gave(self):
        # A desktop that prevents focus stealing raises the window only for the launch's own startup id; the
        # running shell takes it over for the window it brings forward (X11 keeps it on the client leader).
        with self.session() as session:
            window = self.start_at_start_page(session)
            startup_id = f"larkmoor-e2e-{session.name.split('.')[-1]}_TIME{int(time.time())}"
            second = session.start_shell(args=[CONTROL_LINK], env={"DESKTOP_STARTUP_ID": startup_id},
                                         expect_exit=True)
            self.assertEqual(0, second.wait_exit())
            session.wait_for_report(load_of(CONTROL_PAGE), "the load report of the control link")
            leader = re.search(r"window id # (0x[0-9a-f]+)",
                               harness.run_tool("xprop", "-id", window.hex_id, "WM_CLIENT_LEADER").stdout)
            self.assertIsNotNone(leader, "the window names no client leader")
            out = harness.run_tool("xprop", "-id", leader.group(1), "_NET_STARTUP_ID").stdout
            self.assertIn(f'"{startup_id}"', out)

    def test_desktop_entry_is_valid(self):
        if shutil.which("desktop-file-validate") is None:
            self.fail("desktop-file-validate is missing; scripts/setup installs it")
        out = harness.run_tool("desktop-file-validate", str(DESKTOP_ENTRY))
        # It exits 0 after mere hints too; those are worth fixing, so any output fails.
        self.assertEqual((0, ""), (out.returncode, (out.stdout + out.stderr).strip()))

    def test_xdg_open_hands_the_link_to_the_running_shell(self):
        if shutil.which("xdg-open") is None:
            self.fail("xdg-open is missing; scripts/setup installs it")
        with self.session() as session:
            window = self.start_at_start_page(session)
            binary = session.exec_path(harness.config().shell.resolve())

            entry = DESKTOP_ENTRY.read_text(encoding="utf-8")
            entry, replaced = re.subn(r"^Exec=larkmoor ", f"Exec={binary} ", entry, flags=re.MULTILINE)
            self.assertEqual(1, replaced, "the desktop entry has no 'Exec=larkmoor ...' line")
            session.xdg_open("larkmoor://app/via-xdg", DESKTOP_ENTRY.name, entry)
            session.wait_for_report(load_of(f"{ORIGIN}/app/via-xdg"), "the load report of /app/via-xdg")

            # The entry promises the window's class, so that a desktop ties the window to the entry.
            wm_class = window.wm_class()
            startup_class = re.search(r"^StartupWMClass=(.*)$", entry, re.MULTILINE)
            self.assertIsNotNone(startup_class, "the desktop entry names no StartupWMClass")
            self.assertIn(startup_class.group(1), wm_class)


if __name__ == "__main__":
    harness.main()
