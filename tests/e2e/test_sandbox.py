#!/usr/bin/env python3
"""The engine's web-process sandbox (bubblewrap): on where the machine can run it, with the product page and its
website data intact across a relaunch, and the web process seeing only the shell's own cache folder of the
user's caches; and where it cannot start (bubblewrap fails, or the runtime directory leaves no room for its
sockets' paths), the shell says so in one line and in a bar above the page (read and closed through AT-SPI), and
runs without it, where WebKit alone would abort."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, require_accessibility_bus  # noqa: E402

START_PAGE = "https://localhost/app"
NOTICE = "web pages run without the engine's sandbox"
BWRAP = "/usr/bin/bwrap"
# The namespaces and mounts WebKit asks bubblewrap for, as the shell's own check does.
PROBE = [BWRAP, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp", "--unshare-uts",
         "--unshare-pid", "--unshare-ipc", "--unshare-net", "--die-with-parent", "--", "/usr/bin/true"]


def machine_runs_bubblewrap() -> str:
    """Why this machine cannot sandbox web processes, or "" when it can."""
    for helper in (BWRAP, "/usr/bin/xdg-dbus-proxy"):
        if not os.access(helper, os.X_OK):
            return f"{helper} is missing (scripts/setup installs bubblewrap and xdg-dbus-proxy)"
    probe = harness.run_tool(*PROBE)
    if probe.returncode != 0:
        return f"bwrap cannot make the namespaces WebKit needs here: {probe.stderr.strip()}"
    return ""


def start_page_load(r: dict) -> bool:
    return r.get("kind") == "load" and r.get("inFrame") is False and r.get("href") == START_PAGE


def start_page_request(r: dict) -> bool:
    return r.get("kind") == "request" and r.get("path") == "/app"


def mount_namespace(pid: int) -> str:
    return os.readlink(f"/proc/{pid}/ns/mnt")


def cache_view(page: harness.Process, cache: Path) -> Path:
    """The user's cache folder as the web process sees it, through its own mount namespace."""
    return Path(f"/proc/{page.pid}/root") / cache.relative_to("/")


def info_bars(shell: harness.Shell) -> list:
    """The info bars of the shell's windows, as AT-SPI shows them; none while the shell has not joined the bus."""
    def below(node) -> list:
        found = []
        try:
            children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
        except GLib.Error:
            return found
        for child in children:
            if child is None:
                continue
            # The web view's document is the page's, never the bar's: not walked.
            role = child.get_role()
            if role == Atspi.Role.INFO_BAR:
                found.append(child)
            elif role not in (Atspi.Role.DOCUMENT_WEB, Atspi.Role.SCROLL_PANE):
                found.extend(below(child))
        return found

    application = accessible_application(shell.pid)
    return below(application) if application is not None else []


def texts_and_buttons(node) -> tuple[str, list]:
    """The text of the labels below node, and its push buttons."""
    texts, buttons = [], []
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        role = child.get_role()
        if role == Atspi.Role.LABEL:
            texts.append(child.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            buttons.append(child)
        else:
            more_texts, more_buttons = texts_and_buttons(child)
            texts.append(more_texts)
            buttons += more_buttons
    return " ".join(t for t in texts if t), buttons


def web_processes(shell: harness.Shell) -> list[harness.Process]:
    shell.observe()
    return [p for p in harness.living(shell.descendants) if p.name.startswith("WebKitWebProces")]


class SandboxTests(harness.ShellTestCase):
    def test_web_process_is_sandboxed_and_website_data_survives_a_relaunch(self):
        why_not = machine_runs_bubblewrap()
        # A machine that cannot run bubblewrap cannot show the sandbox at work; saying so is the only honest end.
        self.assertEqual("", why_not, "this machine cannot run the engine's sandbox, so it cannot be tested here")
        with self.session() as session:
            stand_in = session.start_stand_in("storage")
            cache = Path(session.user_environment()["XDG_CACHE_HOME"])
            other = cache / "otherapp"
            other.mkdir()
            (other / "secret").write_text("another application's\n")
            shell = session.start_shell()
            window = shell.wait_window()
            first = session.wait_for_report(start_page_request, "the start page's request")
            issued = first.get("issued")
            self.assertTrue(issued, first)
            found = session.wait_for_report(lambda r: r.get("kind") == "storage", "the storage page's report")
            self.assertEqual((None, None), (found["localStorage"], found["indexedDB"]), found)
            mark = session.wait_for_report(lambda r: r.get("kind") == "stored", "the storage page's mark")["mark"]

            pages = web_processes(shell)
            self.assertTrue(pages, f"no web process among the shell's: {shell.descendants}")
            shell_namespace = mount_namespace(shell.pid)
            for page in pages:
                self.assertNotEqual(shell_namespace, mount_namespace(page.pid),
                                    f"web process {page.pid} shares the shell's mount namespace")
            self.assertNotIn(NOTICE, shell.stderr())
            for page in pages:
                self.assert_sees_only_its_own_cache(page, cache)
            # The caches of the shell's processes (fonts, shaders) went into its own folder too.
            self.assertEqual({"com.halvex.larkmoor", "otherapp"}, {p.name for p in cache.iterdir()})
            self.assertEqual(["secret"], [p.name for p in other.iterdir()])

            window.close()
            self.assertEqual(0, shell.wait_exit(), f"stderr:\n{harness.tail(shell.stderr_path)}")
            shell.expect_exit = True  # its end is no failure of what follows
            session.start_shell().wait_window()
            requests = lambda: [r for r in stand_in.reports() if start_page_request(r)]  # noqa: E731
            self.assertTrue(harness.wait_until(lambda: len(requests()) >= 2, harness.REPORT_TIMEOUT),
                            "the relaunched shell did not ask for the start page")
            self.assertIn(f"stand_in_session={issued}", requests()[1]["cookie"])
            again = session.wait_for_report(lambda r: r.get("kind") == "storage" and r["time"] != found["time"],
                                            "the relaunched storage page's report")
            self.assertEqual((mark, mark), (again["localStorage"], again["indexedDB"]), again)

    def assert_sees_only_its_own_cache(self, page: harness.Process, cache: Path) -> None:
        view = cache_view(page, cache)
        self.assertEqual(["com.halvex.larkmoor"], sorted(p.name for p in view.iterdir()), f"web process {page.pid}")
        # Of the shell's folder only the engine's: the web cache beside it is the network process's.
        self.assertEqual(["engine"], sorted(p.name for p in (view / "com.halvex.larkmoor").iterdir()))
        environment = Path(f"/proc/{page.pid}/environ").read_bytes().split(b"\0")
        self.assertIn(f"XDG_CACHE_HOME={cache / 'com.halvex.larkmoor' / 'engine'}".encode(), environment)
        # What the web process writes there is the real folder's.
        planted = view / "com.halvex.larkmoor" / "engine" / "planted"
        planted.write_text("through the sandbox\n")
        self.assertTrue((cache / "com.halvex.larkmoor" / "engine" / "planted").exists())
        self.assertFalse((view / "otherapp" / "secret").exists())
        with self.assertRaises(FileNotFoundError):
            (view / "otherapp" / "planted").write_text("through the sandbox\n")

    def test_where_the_sandbox_cannot_start_the_shell_says_so_and_runs_without_it(self):
        require_accessibility_bus()
        cases = [
            # (name, how the shell is started, what the one line and the bar say: the reason, the fix)
            ("a failing bwrap", self.start_with_failing_bwrap,
             ("No permissions to create new namespace", "sysctl kernel.unprivileged_userns_clone=1")),
            ("a runtime directory too long for sockets", self.start_with_long_runtime_directory,
             ("too long a path", "XDG_RUNTIME_DIR) of at most 79 characters")),
        ]
        for index, (name, start, words) in enumerate(cases):
            with self.subTest(name), harness.Session(f"{self.id().split('.', 1)[-1]}.{index}") as session:
                session.start_stand_in()
                shell = start(session)
                session.wait_for_report(start_page_load, "the start page's load report")
                notices = [line for line in shell.stderr().splitlines() if NOTICE in line]
                self.assertEqual(1, len(notices), shell.stderr())
                for word in words:
                    self.assertIn(word, notices[0])
                self.assert_bar_tells_and_closes(shell, words)
                pages = web_processes(shell)
                self.assertTrue(pages, f"no web process among the shell's: {shell.descendants}")
                self.assertEqual("larkmoor", harness.read_process(shell.pid).name)
                for page in pages:
                    self.assertEqual(mount_namespace(shell.pid), mount_namespace(page.pid))

    def assert_bar_tells_and_closes(self, shell: harness.Shell, words: tuple[str, ...]) -> None:
        bars = harness.wait_until(lambda: info_bars(shell), harness.REPORT_TIMEOUT, shell.observe)
        self.assertTrue(bars, "no info bar in the shell's window")
        self.assertEqual(1, len(bars))
        text, buttons = texts_and_buttons(bars[0])
        self.assertIn("Web pages run without the engine's sandbox", text)
        for word in words:
            self.assertIn(word, text)
        self.assertEqual(1, len(buttons), text)
        self.assertTrue(buttons[0].get_action_iface().do_action(0))
        self.assertTrue(harness.wait_until(lambda: not info_bars(shell), harness.REPORT_TIMEOUT, shell.observe),
                        "the info bar stayed after its close button was pressed")

    def start_with_failing_bwrap(self, session: harness.Session) -> harness.Shell:
        """The shell in a mount namespace of its own in which bwrap is a program that fails, as it does where a
        kernel or container refuses the namespaces; nothing outside the test sees the change. unshare and the
        wrapper exec the shell, so the process started is the shell itself."""
        unshare = shutil.which("unshare")
        self.assertIsNotNone(unshare, "unshare (util-linux) is needed to give the shell a failing bwrap")
        failing = session.directory / "bwrap"
        failing.write_text("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n")
        failing.chmod(0o755)
        wrapper = session.directory / "with-failing-bwrap"
        wrapper.write_text(f'#!/bin/sh\nmount --bind "{failing}" {BWRAP} && exec "$@"\n')
        wrapper.chmod(0o755)
        own_namespace = [unshare, "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            own_namespace.insert(1, "--map-root-user")
        if harness.run_tool(*own_namespace, str(wrapper), "/usr/bin/true").returncode != 0:
            self.fail("this machine cannot give a process a mount namespace of its own, so the shell's fallback "
                      "cannot be tested here")
        return session.start_shell(binary=Path(unshare), accessible=True,
                                   args=[*own_namespace[1:], str(wrapper), str(harness.config().shell)])

    def start_with_long_runtime_directory(self, session: harness.Session) -> harness.Shell:
        runtime = session.directory / ("r" * 100)
        runtime.mkdir(mode=0o700)
        return session.start_shell(env={"XDG_RUNTIME_DIR": str(runtime)}, accessible=True)


if __name__ == "__main__":
    harness.main()
