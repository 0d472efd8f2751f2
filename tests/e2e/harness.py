"""Runs the real larkmoor binary on an X display against the loopback stand-in, and looks at it from outside.

A test file is a unittest module that ends with `harness.main()`; CTest starts it as

    /usr/bin/python3 test_x.py --shell BINARY --stand-in-dir DIR --artifacts DIR [--binary NAME=PATH ...]
                               [--display wayland] [TEST NAMES ...]

Each test opens a `Session`, a context manager that owns everything the test starts (window manager, stand-in,
shell processes, X event watchers) and stops all of it on the way out, whatever happened; when the test fails
inside it, it first saves a screenshot of the whole screen and the logs in the artifacts directory.

    class Example(harness.ShellTestCase):
        def test_start_page(self):
            with self.session() as session:
                session.start_stand_in()
                session.start_shell()
                record = session.wait_for_report(lambda r: r["kind"] == "load")
                self.assertFalse(record["inFrame"])

With --display wayland every session also has a headless weston and a stand-in of the desktop portal's
GlobalShortcuts, and its shells get the compositor and no X display: they run as native Wayland clients, as on
a desktop whose portal binds shortcuts. The harness sees no Wayland window from outside (weston has no
protocol for that), so there `Shell.wait_window` waits for the shell's connection to the compositor and gives
no window; the tests that run on both displays look at the page and at D-Bus, not at X windows.

Without a display nothing can be tested, and that is a failure, never a skip: the module prints why and exits
with status 1, so that a runner without Xvfb cannot pass by testing nothing.

Standard library only; it drives X through the command-line tools that scripts/setup installs.
"""

from __future__ import annotations

import argparse
import contextlib
import dataclasses
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable, Sequence

import glib_criticals

HERE = Path(__file__).resolve().parent
STAND_IN = HERE.parent / "support" / "stand_in.py"
SHORTCUTS_PORTAL = HERE.parent / "support" / "global_shortcuts_portal.py"
WAYLAND_SOCKET = "wayland-larkmoor"
OPENBOX_CONFIG = HERE / "openbox-rc.xml"
MAIN_PORT = 443
SECOND_PORT = 8443

# Waiting limits: generous, because a loaded CI machine may be slow; they bound a hang, they are no goals.
START_TIMEOUT = 30.0
REPORT_TIMEOUT = 30.0
EXIT_TIMEOUT = 15.0
POLL_INTERVAL = 0.1
# Variables by which xdg-open picks a desktop environment's opener instead of reading the desktop entries.
DESKTOP_ENVIRONMENT_HINTS = ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER")


@dataclasses.dataclass
class Config:
    shell: Path
    stand_in_dir: Path
    artifacts: Path
    binaries: dict[str, Path]
    display: str = "x11"  # or "wayland": see the module's description


CONFIG: Config | None = None


def config() -> Config:
    if CONFIG is None:
        raise RuntimeError("harness.main() has not parsed the command line")
    return CONFIG


def binary(name: str) -> Path:
    """A further executable passed with --binary NAME=PATH (for example a shell built with other settings)."""
    binaries = config().binaries
    if name not in binaries:
        raise KeyError(f"no --binary {name}=PATH given; known: {sorted(binaries)}")
    return binaries[name]


# --- processes -------------------------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Process:
    """A process as /proc shows it. The start time tells a process from a later one that reuses its pid."""

    pid: int
    ppid: int
    pgid: int
    state: str
    start: int
    name: str

    @property
    def gone(self) -> bool:
        now = read_process(self.pid)
        return now is None or now.start != self.start or now.state in ("Z", "X")


def read_process(pid: int) -> Process | None:
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            text = stat.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    # The name sits in parentheses and may itself contain spaces and parentheses.
    name = text[text.index("(") + 1 : text.rindex(")")]
    fields = text[text.rindex(")") + 2 :].split()
    return Process(pid=pid, ppid=int(fields[1]), pgid=int(fields[2]), state=fields[0], start=int(fields[19]),
                   name=name)


def all_processes() -> list[Process]:
    processes = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            process = read_process(int(entry))
            if process is not None:
                processes.append(process)
    return processes


def descendants_of(pid: int) -> list[Process]:
    children: dict[int, list[Process]] = {}
    for process in all_processes():
        children.setdefault(process.ppid, []).append(process)
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child.pid)
    return found


def living(processes) -> list[Process]:
    return [process for process in processes if not process.gone]


def signal_group(pgid: int, signum: int) -> None:
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(pgid, signum)


def stop_process(popen: subprocess.Popen, grace: float = 3.0) -> None:
    """Ends a process started in its own process group, and that group: politely first, then for sure."""
    if popen.poll() is None:
        signal_group(popen.pid, signal.SIGTERM)
        try:
            popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    signal_group(popen.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        popen.wait(grace)


def run_tool(*argv: str, timeout: float = 10.0) -> subprocess.CompletedProcess:
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, check=False)


def wait_until(condition: Callable[[], object], timeout: float, on_tick: Callable[[], None] | None = None):
    """Polls condition until it returns something true, which it returns; None when the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        if on_tick is not None:
            on_tick()
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL_INTERVAL)


def read_line(stream, timeout: float) -> str:
    """The first line a child prints, or what it printed before it closed the pipe or the time ran out."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([stream], [], [], remaining)[0]:
            break
        chunk = os.read(stream.fileno(), 256)
        if not chunk:
            break
        data += chunk
    return data.decode("utf-8", "replace").strip()


def tail(path: Path, lines: int = 40) -> str:
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return "(nothing)"
    return "\n".join(text.splitlines()[-lines:]) or "(empty)"


def on_wayland() -> bool:
    return config().display == "wayland"


def connected_peers(socket_path: Path) -> set[int]:
    """Inodes of the client ends of every connection a server accepted on its Unix socket, from ss: the
    server's end carries the socket's path, the client's end only the inode that ss gives as its peer."""
    out = subprocess.run(["ss", "-x", "-n", "-a"], capture_output=True, text=True, check=True).stdout
    peers = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[1] == "ESTAB" and fields[4] == str(socket_path):
            peers.add(int(fields[7]))
    return peers


def socket_inodes(pid: int) -> set[int]:
    inodes = set()
    with contextlib.suppress(FileNotFoundError, ProcessLookupError):
        for fd in Path(f"/proc/{pid}/fd").iterdir():
            with contextlib.suppress(OSError):
                target = os.readlink(fd)
                if target.startswith("socket:["):
                    inodes.add(int(target[len("socket:["):-1]))
    return inodes


def json_lines(path: Path) -> list[dict]:
    """The records of a file of one JSON value a line that another process appends to; none while it is
    missing."""
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        return []
    # Only whole lines: the writer may be halfway through the last one.
    return [json.loads(line) for line in text[: text.rfind("\n") + 1].splitlines() if line.strip()]


def port_holders() -> str:
    """Who listens on the stand-in's ports, for the message when the stand-in cannot (often a stand-in that
    someone started by hand, or scripts/run)."""
    if shutil.which("ss") is None:
        return ""
    ports = re.compile(rf":({MAIN_PORT}|{SECOND_PORT})\s")
    lines = [line for line in run_tool("ss", "-Hltnp").stdout.splitlines() if ports.search(line)]
    return "\nlistening there now:\n" + "\n".join(lines) if lines else ""


# --- X11 ---------------------------------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self) -> tuple[float, float]:
        return self.x + self.width / 2, self.y + self.height / 2


def _xwininfo_geometry(*target: str) -> Geometry:
    out = run_tool("xwininfo", *target)
    if out.returncode != 0:
        raise RuntimeError(f"xwininfo {' '.join(target)} failed: {out.stderr.strip()}")

    def field(label: str) -> int:
        match = re.search(rf"^\s*{re.escape(label)}:\s*(-?\d+)", out.stdout, re.MULTILINE)
        if match is None:
            raise RuntimeError(f"xwininfo printed no {label!r}:\n{out.stdout}")
        return int(match.group(1))

    return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def screen_geometry() -> Geometry:
    return _xwininfo_geometry("-root")


def window_names(pattern: str, *, visible_only: bool = False) -> list[int]:
    """Ids of the windows whose name matches the regular expression."""
    argv = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", pattern]
    out = run_tool(*argv)
    return [int(line) for line in out.stdout.split()]


@dataclasses.dataclass(frozen=True)
class Window:
    """A client's top-level window (not the window manager's frame around it)."""

    id: int

    @property
    def hex_id(self) -> str:
        return f"0x{self.id:x}"

    def title(self) -> str:
        out = run_tool("xdotool", "getwindowname", str(self.id))
        if out.returncode != 0:
            raise RuntimeError(f"xdotool getwindowname {self.id} failed: {out.stderr.strip()}")
        return out.stdout.rstrip("\n")

    def geometry(self) -> Geometry:
        """Where the client area is on the screen, and its size, without the window manager's decoration."""
        return _xwininfo_geometry("-id", self.hex_id)

    def viewable(self) -> bool:
        """Mapped and on the screen: not minimised, not hidden."""
        out = run_tool("xwininfo", "-id", self.hex_id)
        return re.search(r"Map State:\s*IsViewable", out.stdout) is not None

    def hidden(self) -> bool:
        """Still there but not on the screen (minimised or hidden). A window whose client died is gone, not
        hidden: the X server destroys it with the connection."""
        out = run_tool("xwininfo", "-id", self.hex_id)
        return out.returncode == 0 and re.search(r"Map State:\s*IsViewable", out.stdout) is None

    def minimum_size(self) -> tuple[int, int] | None:
        """The program-specified minimum size from WM_NORMAL_HINTS, or None when the window sets none."""
        out = run_tool("xprop", "-id", self.hex_id, "WM_NORMAL_HINTS")
        match = re.search(r"program specified minimum size:\s*(\d+) by (\d+)", out.stdout)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def wm_class(self) -> tuple[str, ...]:
        """WM_CLASS: the instance name, then the class name."""
        out = run_tool("xprop", "-id", self.hex_id, "WM_CLASS")
        return tuple(re.findall(r'"([^"]*)"', out.stdout))

    def close(self) -> None:
        """Asks the window to close the way a user's click on its close button does (WM_DELETE_WINDOW)."""
        out = run_tool("wmctrl", "-i", "-c", self.hex_id)
        if out.returncode != 0:
            raise RuntimeError(f"wmctrl -c {self.hex_id} failed: {out.stderr.strip()}")


def page_point(window: Window, viewport: Sequence[float], rect: Sequence[float], scale: float = 1.0) -> tuple[int, int]:
    """The screen point at the centre of `rect` ([left, top, width, height] in CSS pixels of a page whose
    viewport is `viewport`). The web view fills the window below its menu bar, so its top-left corner is as
    far from the window's bottom-right corner as the viewport is large."""
    left, top, width, height = rect
    view_width, view_height = viewport
    if not (0 <= left and left + width <= view_width and 0 <= top and top + height <= view_height):
        raise AssertionError(f"{list(rect)} is not inside the viewport {list(viewport)}")
    geometry = window.geometry()
    origin_x = geometry.x + geometry.width - view_width * scale
    origin_y = geometry.y + geometry.height - view_height * scale
    return round(origin_x + (left + width / 2) * scale), round(origin_y + (top + height / 2) * scale)


def click_at(x: int, y: int, keys: Sequence[str] = ()) -> None:
    """A primary-button click at a screen point, with the keys held."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=10)
    argv = ["xdotool"]
    for key in keys:
        argv += ["keydown", key]
    argv += ["click", "1"]
    for key in reversed(keys):
        argv += ["keyup", key]
    subprocess.run(argv, check=True, timeout=10)


class MapWatcher:
    """Records every window created or mapped on the screen while it runs (xev on the root window's
    substructure), so that even a window shown for an instant is noticed."""

    def __init__(self, log: Path) -> None:
        self.log = log
        self._output = open(log, "w", encoding="utf-8")
        self.popen = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=self._output,
                                      stderr=subprocess.DEVNULL, start_new_session=True)

    def events(self, kind: str) -> list[int]:
        text = self.log.read_text(encoding="utf-8", errors="replace")
        return [int(match, 16) for match in re.findall(rf"^{kind} event, .*? window (0x[0-9a-f]+)", text, re.MULTILINE)]

    def stop(self) -> None:
        stop_process(self.popen, grace=1.0)
        self._output.close()


# --- the things a test starts ----------------------------------------------------------------------------------

class StandIn:
    def __init__(self, popen: subprocess.Popen, reports: Path, log: Path) -> None:
        self.popen = popen
        self.reports_file = reports
        self.log = log

    def reports(self) -> list[dict]:
        return json_lines(self.reports_file)


class Shell:
    """One run of a shell binary in its own process group, with its output in files. It keeps a record of every
    process that descends from it (WebKit's helpers among them), so that the test can check they end and the
    harness can end them when the shell does not."""

    def __init__(self, binary: Path, args: list[str], output_stem: Path, env: dict, *,
                 expect_exit: bool = False, wayland_socket: Path | None = None) -> None:
        self.binary = binary
        self.expect_exit = expect_exit
        self.wayland_socket = wayland_socket
        self.x11 = "DISPLAY" in env
        self.stdout_path = output_stem.with_name(output_stem.name + ".stdout")
        self.stderr_path = output_stem.with_name(output_stem.name + ".stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen([str(binary), *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                          env=env, start_new_session=True)
        self.pid = self.popen.pid
        self.seen: dict[tuple[int, int], Process] = {}
        self.observe()

    def observe(self) -> None:
        """Adds the shell's current descendants to the record. Called on every poll while a test waits."""
        if self.popen.poll() is None:
            for process in descendants_of(self.pid):
                self.seen[(process.pid, process.start)] = process

    @property
    def descendants(self) -> list[Process]:
        return list(self.seen.values())

    def running(self) -> bool:
        return self.popen.poll() is None

    def stdout(self) -> str:
        return self.stdout_path.read_text(encoding="utf-8", errors="replace")

    def stderr(self) -> str:
        return self.stderr_path.read_text(encoding="utf-8", errors="replace")

    def leftovers(self) -> list[Process]:
        """Processes of the shell that still live: recorded descendants, and anything in its process group."""
        left = {(p.pid, p.start): p for p in living(self.descendants)}
        if self.popen.poll() is not None:
            for process in all_processes():
                if process.pgid == self.pid and process.state not in ("Z", "X"):
                    left[(process.pid, process.start)] = process
        return list(left.values())

    def is_wayland_client(self) -> bool:
        return self.wayland_socket is not None and bool(
            connected_peers(self.wayland_socket) & socket_inodes(self.pid))

    def wait_window(self, timeout: float = START_TIMEOUT) -> Window | None:
        """The shell's visible top-level window named "Larkmoor" (the client window, not the WM's frame); on
        Wayland, once the shell is the compositor's client, nothing."""
        if not self.x11:
            def connected():
                if not self.running():
                    raise AssertionError(f"{self.binary.name} exited with {self.popen.returncode} before it "
                                         f"connected to the compositor; stderr:\n{tail(self.stderr_path)}")
                return self.is_wayland_client()

            if not wait_until(connected, timeout, self.observe):
                raise AssertionError(f"pid {self.pid} did not connect to the compositor within {timeout:.0f} s")
            return None

        def find():
            out = run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid),
                           "--name", "^Larkmoor$")
            ids = [int(line) for line in out.stdout.split()]
            if not ids and not self.running():
                raise AssertionError(f"{self.binary.name} exited with {self.popen.returncode} before showing a "
                                     f"window; stderr:\n{tail(self.stderr_path)}")
            return ids

        ids = wait_until(find, timeout, self.observe)
        if not ids:
            raise AssertionError(f"no visible window named 'Larkmoor' of pid {self.pid} within {timeout:.0f} s; "
                                 f"stderr:\n{tail(self.stderr_path)}")
        if len(ids) > 1:
            raise AssertionError(f"{len(ids)} visible windows named 'Larkmoor' for one shell: {ids}")
        return Window(ids[0])

    def wait_exit(self, timeout: float = EXIT_TIMEOUT) -> int | None:
        """The exit status, or None if the shell still runs when the time is up."""
        deadline = time.monotonic() + timeout
        while self.running() and time.monotonic() < deadline:
            self.observe()
            time.sleep(POLL_INTERVAL)
        return self.popen.poll()

    def stop(self) -> None:
        self.observe()
        stop_process(self.popen)
        for process in living(self.descendants):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(process.pid, signal.SIGKILL)


class Session:
    """Everything one test starts, stopped again on exit. See the module's description."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.directory = config().artifacts / re.sub(r"[^A-Za-z0-9_.-]+", "_", name)
        # Where the test opens the stand-in's gated downloads (open_gate).
        self.gates = self.directory / "gates"
        self.stand_in: StandIn | None = None
        self.shells: list[Shell] = []
        self._stack = contextlib.ExitStack()
        self._runtime: Path | None = None
        self.bus_address = ""
        self.wayland_socket: Path | None = None
        self.portal: subprocess.Popen | None = None
        self._exec_links: Path | None = None

    def __enter__(self) -> Session:
        require_display()
        shutil.rmtree(self.directory, ignore_errors=True)
        self.directory.mkdir(parents=True)
        try:
            self._ensure_window_manager()
            self._start_bus()
            if on_wayland():
                self.start_compositor()
                self.start_shortcuts_portal()
        except BaseException:
            self._stack.close()
            raise
        return self

    def exec_path(self, path: Path) -> Path:
        """`path`, or where it has characters that xdg-open cannot take (a checkout in "~/my work"), a link to
        it under the same name in a folder of this session's under the temporary folder: xdg-open's generic
        launcher splits Exec lines, and the lists of folders it searches, on spaces and takes no quotes."""
        if re.fullmatch(r"[A-Za-z0-9_./+-]+", str(path)):
            return path
        if self._exec_links is None:
            self._exec_links = Path(tempfile.mkdtemp(prefix="larkmoor-exec-"))
            self._stack.callback(shutil.rmtree, self._exec_links, ignore_errors=True)
        folder = self._exec_links / str(len(list(self._exec_links.iterdir())))
        folder.mkdir()
        (folder / path.name).symlink_to(path)
        return folder / path.name

    def __exit__(self, exc_type, exc, traceback) -> None:
        try:
            if exc_type is not None:
                self._keep_evidence(exc)
        finally:
            self._stack.close()
            self._forget_accessibility_bus()
        if exc_type is None:
            # Only now has every shell ended and its output been written out whole.
            for shell in self.shells:
                glib_criticals.check(shell.stderr_path, on_wayland() or shell.wayland_socket is not None)

    def _forget_accessibility_bus(self) -> None:
        """An accessibility bus that a shell of this session started names its socket on the X root window, and
        the socket went with the session's runtime directory: a later session's AT-SPI client would find that
        name and be ended by libatspi when it cannot connect, so the name goes too."""
        if self._runtime is None or "DISPLAY" not in os.environ:
            return
        named = run_tool("xprop", "-root", "AT_SPI_BUS")
        if named.returncode == 0 and str(self._runtime) in named.stdout:
            run_tool("xprop", "-root", "-remove", "AT_SPI_BUS")

    # -- window manager --

    def _ensure_window_manager(self) -> None:
        if run_tool("wmctrl", "-m").returncode == 0:
            return
        log = open(self.directory / "openbox.log", "wb")
        self._stack.callback(log.close)
        popen = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(OPENBOX_CONFIG)],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        self._stack.callback(stop_process, popen)
        if not wait_until(lambda: popen.poll() is not None or run_tool("wmctrl", "-m").returncode == 0,
                          START_TIMEOUT) or popen.poll() is not None:
            raise RuntimeError(f"openbox did not start:\n{tail(self.directory / 'openbox.log')}")

    # -- Wayland --

    def start_compositor(self) -> None:
        """A headless weston (no input devices, no X server of its own) on a socket in the session's runtime
        directory."""
        runtime = Path(self.user_environment()["XDG_RUNTIME_DIR"])
        socket = runtime / WAYLAND_SOCKET
        log = open(self.directory / "weston.log", "wb")
        self._stack.callback(log.close)
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        environment["XDG_RUNTIME_DIR"] = str(runtime)
        popen = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={WAYLAND_SOCKET}",
                                  "--idle-time=0", "--use-pixman"], stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=log, env=environment, start_new_session=True)
        self._stack.callback(stop_process, popen)
        if not wait_until(lambda: popen.poll() is not None or socket.is_socket(), START_TIMEOUT) \
                or popen.poll() is not None:
            raise RuntimeError(f"weston did not start:\n{tail(self.directory / 'weston.log')}")
        self.wayland_socket = socket

    def start_shortcuts_portal(self) -> subprocess.Popen:
        """The stand-in GlobalShortcuts portal on the session bus (tests/support/global_shortcuts_portal.py),
        recording into portal.jsonl, the desktop's settings in portal-settings.json."""
        self.portal_record = self.directory / "portal.jsonl"
        self.portal_record.write_text("")
        self.portal_settings = self.directory / "portal-settings.json"
        log = open(self.directory / "portal.stderr", "wb")
        self._stack.callback(log.close)
        popen = subprocess.Popen(["/usr/bin/python3", "-B", str(SHORTCUTS_PORTAL), "--record",
                                  str(self.portal_record), "--settings", str(self.portal_settings)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                 env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address},
                                 start_new_session=True)
        self._stack.callback(stop_process, popen)
        self._stack.callback(popen.stdout.close)
        self._stack.callback(popen.stdin.close)
        line = read_line(popen.stdout, START_TIMEOUT)
        if line != "portal ready":
            raise RuntimeError(f"the portal did not start (said {line!r}):\n{tail(self.directory / 'portal.stderr')}")
        self.portal = popen
        return popen

    def portal_calls(self, method: str) -> list[dict]:
        return [c for c in json_lines(self.portal_record) if c["method"] == method]

    def tell_portal(self, command: str) -> None:
        """One command of the stand-in portal's, once it has carried it out."""
        word = f"({command.split()[0]})"
        done = len(self.portal_calls(word)) + 1
        self.portal.stdin.write(command + "\n")
        self.portal.stdin.flush()
        if not wait_until(lambda: len(self.portal_calls(word)) >= done, REPORT_TIMEOUT, self._observe_shells):
            raise AssertionError(f"the portal did not carry out {command!r}")

    # -- session bus --

    def _start_bus(self) -> None:
        """A D-Bus session bus of the session's own, its socket in the session's runtime directory: no name a
        shell, a watcher or a handed-over launch owns can meet one of another test. The services it starts get
        that runtime directory too: an accessibility bus that a web process asks for then keeps its socket there,
        instead of in the runner's ~/.cache/at-spi/bus_<display>, which the runner's own accessibility bus uses
        and which the session's would remove when it ends."""
        runtime = self.user_environment()["XDG_RUNTIME_DIR"]
        log = open(self.directory / "dbus-daemon.log", "wb")
        self._stack.callback(log.close)
        popen = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                                  f"--address=unix:dir={runtime}"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=log, start_new_session=True,
                                 env={**os.environ, "XDG_RUNTIME_DIR": runtime})
        self._stack.callback(stop_process, popen)
        self._stack.callback(popen.stdout.close)
        address = read_line(popen.stdout, START_TIMEOUT)
        if not address.startswith("unix:"):
            raise RuntimeError(f"dbus-daemon did not start (said {address!r}):\n{tail(self.directory / 'dbus-daemon.log')}")
        self.bus_address = address

    # -- stand-in --

    def start_stand_in(self, scenario: str | None = None, commands: Path | None = None,
                       cert_dir: Path | None = None) -> StandIn:
        """Starts the stand-in on ports 443 and 8443 with an empty reports file, and waits until it listens; with
        cert_dir, it shows the certificate there (localhost.pem, localhost.key) instead of the one the shell
        trusts."""
        if self.stand_in is not None:
            raise RuntimeError("one stand-in per session")
        reports = self.directory / "reports.jsonl"
        reports.write_text("")
        log = self.directory / "stand-in.stderr"
        argv = [sys.executable, str(STAND_IN), "--cert-dir", str(cert_dir or config().stand_in_dir),
                "--port", str(MAIN_PORT), "--second-port", str(SECOND_PORT), "--reports", str(reports), "--verbose",
                "--gates", str(self.gates)]
        if scenario:
            argv += ["--scenario", scenario]
        if commands:
            argv += ["--commands", str(commands)]
        with open(log, "wb") as err:
            popen = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                     start_new_session=True)
        self._stack.callback(stop_process, popen)
        self._stack.callback(popen.stdout.close)
        line = read_line(popen.stdout, START_TIMEOUT)
        if line != "stand-in ready":
            raise RuntimeError(f"the stand-in did not start (said {line!r}):\n{tail(log)}{port_holders()}")
        self.stand_in = StandIn(popen, reports, log)
        return self.stand_in

    def open_gate(self, gate: str, attempt: int, word: str) -> None:
        """Lets attempt `attempt` of the stand-in's gated download `gate` go on: "finish" sends the rest of it,
        "break" breaks its connection off."""
        self.gates.mkdir(exist_ok=True)
        partial = self.gates / f".{gate}-{attempt}"
        partial.write_text(word, encoding="utf-8")
        partial.rename(self.gates / f"{gate}-{attempt}")  # whole or not at all

    # -- shells --

    def start_shell(self, binary: Path | None = None, args: Sequence[str] = (), env: dict | None = None, *,
                    expect_exit: bool = False, accessible: bool = False) -> Shell:
        """Starts the shell (or another binary given with --binary) with the extra environment, without waiting
        for anything. expect_exit marks a run that is meant to end on its own (a second launch handing its
        arguments to the running shell): its exit fails no wait. Only an accessible shell talks to the
        accessibility bus (which the test itself must start, by asking AT-SPI for the desktop first); it uses
        the runner's session bus rather than the session's."""
        binary = Path(binary or config().shell)
        environment = {**os.environ, "NO_AT_BRIDGE": "1", **self.user_environment(), **(env or {})}
        if accessible:
            # The test's own AT-SPI client found the accessibility bus through the runner's session bus, once
            # per process; an accessible shell must look for it there too.
            del environment["NO_AT_BRIDGE"]
            if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
                environment["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        if self.wayland_socket is not None and on_wayland():
            environment.pop("DISPLAY", None)
            environment["WAYLAND_DISPLAY"] = WAYLAND_SOCKET
        else:
            # A runner on a Wayland desktop of its own must not hand it to the shell.
            environment.pop("WAYLAND_DISPLAY", None)
        return self._add_shell(binary, args, environment, expect_exit)

    def start_shell_on_desktop(self, *, x11: bool, env: dict | None = None, args: Sequence[str] = (),
                               expect_exit: bool = False) -> Shell:
        """The shell with the compositor's WAYLAND_DISPLAY (start_compositor first), and the X server's
        DISPLAY only when `x11`: a Wayland desktop with or without XWayland."""
        environment = {**os.environ, "NO_AT_BRIDGE": "1", **self.user_environment(), "WAYLAND_DISPLAY": WAYLAND_SOCKET,
                       **(env or {})}
        if not x11:
            environment.pop("DISPLAY", None)
        return self._add_shell(Path(config().shell), args, environment, expect_exit)

    def _add_shell(self, binary: Path, args: Sequence[str], environment: dict, expect_exit: bool) -> Shell:
        runs = sum(1 for shell in self.shells if shell.binary == binary)
        stem = binary.name if runs == 0 else f"{binary.name}.{runs + 1}"
        wayland = self.wayland_socket if "WAYLAND_DISPLAY" in environment else None
        shell = Shell(binary, list(args), self.directory / stem, environment, expect_exit=expect_exit,
                      wayland_socket=wayland)
        self._stack.callback(shell.stop)
        self.shells.append(shell)
        return shell

    def user_environment(self) -> dict[str, str]:
        """A user of the session's own: home and XDG data, config and cache directories inside the session's
        directory, so that a shell keeps its website data there and nothing of the runner's is read or left
        behind, and a runtime directory (0700) of the session's, so that nothing an earlier run left there
        (the tray icon) is taken for this run's. Every shell of the session shares them, as launches of one
        user do. The runtime directory is short-named under /tmp, where sockets fit, and goes with the
        session."""
        if self._runtime is None:
            self._runtime = Path(tempfile.mkdtemp(prefix="larkmoor-e2e-"))
            self._stack.callback(shutil.rmtree, self._runtime, ignore_errors=True)
        home = self.directory / "home"
        env = {"HOME": str(home), "XDG_DATA_HOME": str(home / ".local" / "share"),
               "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache"),
               "XDG_RUNTIME_DIR": str(self._runtime)}
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            Path(env[name]).mkdir(parents=True, exist_ok=True)
        return env

    def xdg_open(self, url: str, entry_name: str, entry: str, env: dict | None = None) -> None:
        """Registers the desktop entry as the session's user's handler of the URL's scheme and opens the URL
        with xdg-open as a desktop without an opener of its own does (by the entries); fails unless xdg-open
        ends with 0 in time."""
        user = {**self.user_environment(), **(env or {})}
        applications = Path(user["XDG_DATA_HOME"]) / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / entry_name).write_text(entry, encoding="utf-8")
        scheme = url.split(":", 1)[0]
        (Path(user["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
            f"[Default Applications]\nx-scheme-handler/{scheme}={entry_name}\n", encoding="utf-8")

        environment = {k: v for k, v in os.environ.items() if k not in DESKTOP_ENVIRONMENT_HINTS}
        environment.update(user, NO_AT_BRIDGE="1")
        for folders in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            environment[folders] = str(self.exec_path(Path(user[folders])))
        log = self.directory / "xdg-open.log"
        with open(log, "wb") as output:
            # Its own process group: a shell it started that did not hand over and stayed is ended with it.
            opener = subprocess.Popen(["xdg-open", url], env=environment, stdin=subprocess.DEVNULL, stdout=output,
                                      stderr=output, start_new_session=True)
        try:
            status = opener.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            status = None
        finally:
            stop_process(opener)
        if status != 0:
            raise AssertionError(f"xdg-open {url} did not exit 0 in time ({status}):\n{tail(log)}")

    def watch_maps(self) -> MapWatcher:
        watcher = MapWatcher(self.directory / "xev.log")
        self._stack.callback(watcher.stop)
        # xev reports nothing until it has selected the events; give it that moment before the test acts.
        wait_until(lambda: watcher.popen.poll() is not None or os.path.getsize(watcher.log) > 0, 0.5)
        return watcher

    def _observe_shells(self) -> None:
        for shell in self.shells:
            shell.observe()

    def wait_for_report(self, predicate: Callable[[dict], bool], what: str = "a matching report",
                        timeout: float = REPORT_TIMEOUT) -> dict:
        """The first report that matches; fails when none comes in time or when a shell dies meanwhile (one
        started with expect_exit may)."""
        if self.stand_in is None:
            raise RuntimeError("start_stand_in() first")

        def find():
            for record in self.stand_in.reports():
                if predicate(record):
                    return record
            for shell in self.shells:
                if not shell.expect_exit and not shell.running():
                    raise AssertionError(f"{shell.binary.name} exited with {shell.popen.returncode} while waiting "
                                         f"for {what}; stderr:\n{tail(shell.stderr_path)}")
            return None

        record = wait_until(find, timeout, self._observe_shells)
        if record is None:
            seen = "\n".join(json.dumps(r, sort_keys=True) for r in self.stand_in.reports()) or "(no reports)"
            raise AssertionError(f"no {what} within {timeout:.0f} s; reports so far:\n{seen}")
        return record

    # -- evidence --

    def screenshot(self, name: str = "screen") -> Path | None:
        path = self.directory / f"{name}.png"
        out = run_tool("import", "-window", "root", str(path), timeout=30)
        return path if out.returncode == 0 else None

    def _keep_evidence(self, exc) -> None:
        shot = self.screenshot("failure")
        lines = [f"--- {self.name} failed: {type(exc).__name__}; evidence in {self.directory}"]
        if shot:
            lines.append(f"screenshot: {shot}")
        for shell in self.shells:
            lines.append(f"{shell.binary.name} stderr (last lines):\n{tail(shell.stderr_path)}")
        if self.stand_in:
            lines.append(f"stand-in log (last lines):\n{tail(self.stand_in.log, 20)}")
        print("\n".join(lines), file=sys.stderr, flush=True)


class ShellTestCase(unittest.TestCase):
    maxDiff = None

    def session(self) -> Session:
        return Session(self.id().split(".", 1)[-1])


# --- entry point -------------------------------------------------------------------------------------------------

REQUIRED_TOOLS = ("xdotool", "xwininfo", "xprop", "xev", "wmctrl", "openbox", "import")


def require_display() -> None:
    if not os.environ.get("DISPLAY"):
        print("FAILED: no X display (DISPLAY is not set). Run the e2e tests under Xvfb, as scripts/test does:\n"
              '  NO_AT_BRIDGE=1 xvfb-run -a -s "-noreset -screen 0 1920x1080x24" dbus-run-session -- '
              "ctest --preset local -L e2e", flush=True)
        sys.exit(1)


def _raise_on_sigterm(signum, frame):
    # Whoever ends a run early (a person, a timeout wrapper) usually sends SIGTERM: unwinding runs every
    # Session's cleanup, so nothing the test started outlives it.
    raise SystemExit(f"stopped by signal {signum}")


def main() -> None:
    global CONFIG
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True, type=Path)
    parser.add_argument("--stand-in-dir", required=True, type=Path)
    parser.add_argument("--artifacts", required=True, type=Path)
    parser.add_argument("--binary", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--display", choices=("x11", "wayland"), default="x11")
    args, rest = parser.parse_known_args()

    require_display()
    missing = [tool for tool in REQUIRED_TOOLS if shutil.which(tool) is None]
    if missing:
        sys.exit(f"e2e: missing {', '.join(missing)}; scripts/setup installs them")
    if not (args.stand_in_dir / "localhost.pem").is_file():
        sys.exit(f"e2e: no stand-in certificate in {args.stand_in_dir} (made when the local preset is configured)")

    binaries = {}
    for item in args.binary:
        name, _, path = item.partition("=")
        binaries[name] = Path(path)
    CONFIG = Config(shell=args.shell, stand_in_dir=args.stand_in_dir, artifacts=args.artifacts, binaries=binaries,
                    display=args.display)
    signal.signal(signal.SIGTERM, _raise_on_sigterm)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
