#!/usr/bin/env python3
"""Native Wayland: under a headless weston with the desktop portal's GlobalShortcuts (tests/support's stand-in),
the shell connects to the compositor, not to the X server, loads the product, and binds Super+K through the
portal, whose activation gives the page its "halvex:command-palette" event; without the portal, or when the user
names a backend, it stays where it was (X11 first)."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import json

import harness

PORTAL = harness.HERE.parent / "support" / "global_shortcuts_portal.py"
SOCKET = "wayland-larkmoor"


def connected_peers(socket_path: Path) -> set[int]:
    """Inodes of the client ends of every connection the compositor accepted on its socket, from ss: the
    compositor's end carries the socket's path, the client's end only the inode that ss gives as its peer."""
    out = subprocess.run(["ss", "-x", "-n", "-a"], capture_output=True, text=True, check=True).stdout
    peers = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[1] == "ESTAB" and fields[4] == str(socket_path):
            peers.add(int(fields[7]))
    return peers


def json_lines(path: Path) -> list[dict]:
    text = path.read_text(encoding="utf-8")
    # Only whole lines: the portal may be halfway through writing the last one.
    return [json.loads(line) for line in text[: text.rfind("\n") + 1].splitlines() if line.strip()]


def socket_inodes(pid: int) -> set[int]:
    inodes = set()
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        target = os.readlink(fd) if fd.is_symlink() else ""
        if target.startswith("socket:["):
            inodes.add(int(target[len("socket:["):-1]))
    return inodes


class WaylandSession(harness.Session):
    """A session whose desktop also has a headless weston, on a socket in the session's runtime directory."""

    def _ensure_window_manager(self) -> None:
        super()._ensure_window_manager()
        runtime = Path(self.user_environment()["XDG_RUNTIME_DIR"])
        self.wayland_socket = runtime / SOCKET
        log = open(self.directory / "weston.log", "wb")
        self._stack.callback(log.close)
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        environment["XDG_RUNTIME_DIR"] = str(runtime)
        popen = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={SOCKET}", "--idle-time=0",
                                  "--use-pixman"], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 env=environment, start_new_session=True)
        self._stack.callback(harness.stop_process, popen)
        if not harness.wait_until(lambda: popen.poll() is not None or self.wayland_socket.is_socket(),
                                  harness.START_TIMEOUT) or popen.poll() is not None:
            raise RuntimeError(f"weston did not start:\n{harness.tail(self.directory / 'weston.log')}")

    def start_portal(self) -> subprocess.Popen:
        self.portal_record = self.directory / "portal.jsonl"
        self.portal_record.write_text("")
        self.portal_settings = self.directory / "portal-settings.json"
        log = open(self.directory / "portal.stderr", "wb")
        self._stack.callback(log.close)
        popen = subprocess.Popen(["/usr/bin/python3", "-B", str(PORTAL), "--record", str(self.portal_record),
                                  "--settings", str(self.portal_settings)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                 env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address},
                                 start_new_session=True)
        self._stack.callback(harness.stop_process, popen)
        self._stack.callback(popen.stdout.close)
        self._stack.callback(popen.stdin.close)
        line = harness.read_line(popen.stdout, harness.START_TIMEOUT)
        if line != "portal ready":
            raise RuntimeError(f"the portal did not start (said {line!r}):\n{harness.tail(self.directory / 'portal.stderr')}")
        self.portal = popen
        return popen

    def portal_calls(self, method: str) -> list[dict]:
        return [c for c in json_lines(self.portal_record) if c["method"] == method]

    def tell_portal(self, command: str) -> None:
        """One command of the stand-in portal's, once it has carried it out."""
        done = len(self.portal_calls(f"({command.split()[0]})")) + 1
        self.portal.stdin.write(command + "\n")
        self.portal.stdin.flush()
        if not harness.wait_until(lambda: len(self.portal_calls(f"({command.split()[0]})")) >= done,
                                  harness.REPORT_TIMEOUT, self._observe_shells):
            raise AssertionError(f"the portal did not carry out {command!r}")

    def wait_for_bound(self, shell: harness.Shell, calls: int = 1) -> list[dict]:
        """The portal's answer to the shell's question about its shortcut: BindShortcuts or ListShortcuts."""
        def asked():
            return len(self.portal_calls("ListShortcuts")) >= calls and self.portal_calls("ListShortcuts")
        if not harness.wait_until(asked, harness.REPORT_TIMEOUT, shell.observe):
            raise AssertionError(f"the shell did not list its shortcuts; stderr:\n{harness.tail(shell.stderr_path)}")
        return self.portal_calls("BindShortcuts")

    def start_shell_on_desktop(self, *, x11: bool, env: dict | None = None, args=(),
                               expect_exit: bool = False) -> harness.Shell:
        """The shell with the compositor's WAYLAND_DISPLAY, and the X server's DISPLAY only when `x11`."""
        environment = {**os.environ, "NO_AT_BRIDGE": "1", **self.user_environment(), "WAYLAND_DISPLAY": SOCKET,
                       **(env or {})}
        if not x11:
            environment.pop("DISPLAY", None)
        binary = harness.config().shell
        runs = sum(1 for shell in self.shells if shell.binary == binary)
        stem = binary.name if runs == 0 else f"{binary.name}.{runs + 1}"
        shell = harness.Shell(binary, list(args), self.directory / stem, environment, expect_exit=expect_exit)
        self._stack.callback(shell.stop)
        self.shells.append(shell)
        return shell

    def is_wayland_client(self, shell: harness.Shell) -> bool:
        return bool(connected_peers(self.wayland_socket) & socket_inodes(shell.pid))


class WaylandTests(harness.ShellTestCase):
    def session(self) -> WaylandSession:
        return WaylandSession(self.id().split(".", 1)[-1])

    def load(self, session):
        session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")

    def loads(self, session) -> list[dict]:
        return [r for r in session.stand_in.reports() if r.get("kind") == "load"]

    def palette_counts(self, session) -> list[int]:
        return [r["count"] for r in session.stand_in.reports() if r.get("kind") == "command-palette"]

    def test_with_the_portal_the_shell_runs_on_wayland_and_binds_super_k_there(self):
        with self.session() as session:
            session.start_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=False)
            self.load(session)
            self.assertTrue(session.is_wayland_client(shell), "the shell has no connection to the compositor")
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
            session.start_portal()
            session.start_stand_in()
            first = session.start_shell_on_desktop(x11=False)
            self.load(session)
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
            session.start_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=False)
            self.load(session)
            session.wait_for_bound(shell)
            for command, said in (("remove command-palette", "the desktop took away the shortcut"),
                                  ("close", "the desktop portal ended the shortcut session")):
                session.tell_portal(command)
                self.assertTrue(harness.wait_until(lambda: said in shell.stderr(), harness.REPORT_TIMEOUT,
                                                   shell.observe), f"the shell did not take in {command!r}")
            # Nothing asks the portal again, now or a moment later, and the shell goes on.
            self.assertFalse(harness.wait_until(
                lambda: len(session.portal_calls("CreateSession")) > 1 or len(session.portal_calls("BindShortcuts")) > 1,
                2.0, shell.observe), json_lines(session.portal_record))
            self.assertTrue(shell.running())
            second = session.start_shell_on_desktop(x11=False, args=["larkmoor://app/after-close"],
                                                    expect_exit=True)
            self.assertEqual(0, second.wait_exit())
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href", "").endswith("/after-close"),
                                    "the page of a link handed over after the session ended")

    def test_with_xwayland_too_the_portal_makes_it_wayland(self):
        # A Wayland desktop usually offers XWayland as well: with the portal, native Wayland still comes first.
        with self.session() as session:
            session.start_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True)
            self.load(session)
            self.assertTrue(session.is_wayland_client(shell), "the shell has no connection to the compositor")
            self.assertEqual([], harness.window_names("^Larkmoor$"))

    def test_without_the_portal_the_shell_stays_on_x11(self):
        with self.session() as session:
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True)
            shell.wait_window()
            self.load(session)
            self.assertFalse(session.is_wayland_client(shell), "the shell connected to the compositor")

    def test_a_backend_the_user_named_is_kept_even_with_the_portal(self):
        with self.session() as session:
            session.start_portal()
            session.start_stand_in()
            shell = session.start_shell_on_desktop(x11=True, env={"GDK_BACKEND": "x11"})
            shell.wait_window()
            self.load(session)
            self.assertFalse(session.is_wayland_client(shell), "the shell connected to the compositor")
            self.assertEqual([], session.portal_calls("CreateSession"))


if __name__ == "__main__":
    harness.main()
