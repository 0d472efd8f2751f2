#!/usr/bin/env python3
"""The tray icon as a desktop panel sees it: a StatusNotifierItem on the session bus with a com.canonical.dbusmenu
menu of three entries, each of which does its job in the one main window when a panel reports a click on it.

A stand-in StatusNotifierWatcher (sni_watcher.py) runs before the shell, so that the shell's app indicator
exports itself over D-Bus instead of falling back to an XEmbed icon."""

from __future__ import annotations

import contextlib
import dataclasses
import re
import subprocess
from pathlib import Path

import harness
import sni_watcher

ORIGIN = "https://localhost"
MAIN_URL = f"{ORIGIN}/app"
PANEL_URL = f"{ORIGIN}/app?panel=pelto"
ENTRIES = ["Abrir Larkmoor", "PELTO", "Cerrar"]

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
# Bounds a D-Bus call to a shell that hangs; no goal.
CALL_TIMEOUT = 10.0
# Long enough for a navigation the shell should not have made to report itself on a loaded machine.
CONTROL_LINK, CONTROL_PAGE = "larkmoor://app/control", "https://localhost/app/control"
LINGER_TIMEOUT = 10.0
DECOY_NAME = "larkmoor-e2e-decoy"


def session_bus(session):
    """A connection of the test's own to the session's bus."""
    import dbus.bus

    return dbus.bus.BusConnection(session.bus_address)


# --- pages and windows -------------------------------------------------------------------------------------------

def top_loads(session) -> list[str]:
    return [r["href"] for r in session.stand_in.reports() if r.get("kind") == "load" and r.get("inFrame") is False]


def wait_for_load_after(session, mark: int, href: str) -> None:
    """Waits for a load of href among the top-level loads that came after the first mark ones."""

    def arrived():
        for shell in session.shells:
            shell.observe()
            if not shell.running() and not shell.expect_exit:
                raise AssertionError(f"the shell exited with {shell.popen.returncode} while waiting for {href}; "
                                     f"stderr:\n{harness.tail(shell.stderr_path)}")
        return href in top_loads(session)[mark:]

    if not harness.wait_until(arrived, harness.REPORT_TIMEOUT):
        raise AssertionError(f"no new load of {href} within {harness.REPORT_TIMEOUT:.0f} s; loads since the click: "
                             f"{top_loads(session)[mark:]}")


def active_window() -> int | None:
    out = harness.run_tool("xdotool", "getactivewindow")
    return int(out.stdout) if out.returncode == 0 and out.stdout.strip().isdigit() else None


def stacking_order() -> list[int]:
    """The managed windows, bottom first, as the window manager stacks them."""
    out = harness.run_tool("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(match, 16) for match in re.findall(r"0x[0-9a-f]+", out.stdout)]


def visible_windows_of(pid: int) -> list[int]:
    out = harness.run_tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid))
    return sorted(int(line) for line in out.stdout.split())


@contextlib.contextmanager
def decoy_window(directory: Path):
    """Another client's window over the whole screen, active, so that bringing the shell forward is visible."""
    screen = harness.screen_geometry()
    with open(directory / "decoy.log", "wb") as log:
        popen = subprocess.Popen(["xev", "-name", DECOY_NAME, "-geometry", f"{screen.width}x{screen.height}+0+0"],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    try:
        ids = harness.wait_until(lambda: harness.window_names(f"^{DECOY_NAME}$", visible_only=True),
                                 harness.START_TIMEOUT)
        if not ids:
            raise RuntimeError("the decoy window did not appear")
        harness.run_tool("xdotool", "windowactivate", "--sync", str(ids[0]))
        yield ids[0]
    finally:
        harness.stop_process(popen, grace=1.0)


# --- the tray item -----------------------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class MenuEntry:
    id: int
    properties: dict
    children: int

    @property
    def label(self) -> str:
        return str(self.properties.get("label", ""))

    def summary(self) -> dict:
        """What a panel shows of the entry, with each absent property at the default a panel assumes for it."""
        props = self.properties
        return {
            "label": self.label,
            "type": str(props.get("type", "standard")),
            "enabled": bool(props.get("enabled", True)),
            "visible": bool(props.get("visible", True)),
            "shortcut": [[str(key) for key in combination] for combination in props.get("shortcut", [])],
            "toggle-type": str(props.get("toggle-type", "")),
            "children": self.children,
        }


class TrayItem:
    def __init__(self, bus, registration: sni_watcher.Registration) -> None:
        self.bus = bus
        self.bus_name = registration.bus_name
        self.path = registration.path

    def call(self, path: str, interface: str, method: str, signature: str, args: list):
        return self.bus.call_blocking(self.bus_name, path, interface, method, signature, args, timeout=CALL_TIMEOUT)

    def owner_pid(self) -> int:
        return int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetConnectionUnixProcessID", "s", [self.bus_name], timeout=CALL_TIMEOUT))

    def properties(self) -> dict:
        return dict(self.call(self.path, PROPERTIES_INTERFACE, "GetAll", "s", [ITEM_INTERFACE]))

    def menu_path(self) -> str:
        return str(self.call(self.path, PROPERTIES_INTERFACE, "Get", "ss", [ITEM_INTERFACE, "Menu"]))

    def menu(self) -> list[MenuEntry]:
        _revision, (_root, _root_properties, children) = self.call(self.menu_path(), MENU_INTERFACE, "GetLayout",
                                                                   "iias", [0, -1, []])
        return [MenuEntry(int(child[0]), dict(child[1]), len(child[2])) for child in children]

    def click(self, label: str) -> None:
        """Reports a click on the entry with that label, as a panel does when the user picks it."""
        import dbus

        matches = [entry.id for entry in self.menu() if entry.label == label]
        if len(matches) != 1:
            raise AssertionError(f"{len(matches)} menu entries labelled {label!r}: {self.menu()}")
        self.call(self.menu_path(), MENU_INTERFACE, "Event", "isvu",
                  [matches[0], "clicked", dbus.Int32(0), dbus.UInt32(0)])


@dataclasses.dataclass
class Running:
    session: harness.Session
    shell: harness.Shell
    window: harness.Window
    item: TrayItem
    extras: contextlib.ExitStack


class TrayTests(harness.ShellTestCase):
    @contextlib.contextmanager
    def running_shell(self, session_name: str | None = None, env_of=None):
        """A shell at its start page with its tray item registered; the watcher outlives the session's cleanup,
        so the shell never sees its host vanish while it runs. env_of(session), when given, makes the shell's
        extra environment."""
        with contextlib.ExitStack() as extras, \
                (harness.Session(session_name) if session_name else self.session()) as session:
            watcher = extras.enter_context(sni_watcher.running(session.directory, session.bus_address))
            bus = session_bus(session)
            session.start_stand_in()
            shell = session.start_shell(env=env_of(session) if env_of else None)
            window = shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == MAIN_URL,
                                    "the start page's load report")

            def registered():
                if not watcher.running():
                    raise AssertionError(f"the watcher ended:\n{harness.tail(watcher.log)}")
                if not shell.running():
                    raise AssertionError(f"the shell exited with {shell.popen.returncode}")
                return watcher.registrations()

            registrations = harness.wait_until(registered, harness.START_TIMEOUT, shell.observe)
            self.assertTrue(registrations, "the shell registered no StatusNotifierItem with the watcher")
            self.assertEqual(1, len(registrations), registrations)
            item = TrayItem(bus, registrations[0])
            self.assertEqual(shell.pid, item.owner_pid(), f"{registrations[0]} is not the shell's")
            yield Running(session, shell, window, item, extras)

    # -- what a panel shows --

    def test_item_is_an_active_application_status_icon(self):
        with self.running_shell() as run:
            properties = run.item.properties()
            self.assertEqual(("ApplicationStatus", "Active"),
                             (str(properties.get("Category")), str(properties.get("Status"))))
            pixmaps = properties.get("IconPixmap", [])
            if not pixmaps:
                name = str(properties.get("IconName", ""))
                self.assertTrue(name, f"neither an icon name nor a pixmap: {properties}")
                theme_path = Path(str(properties.get("IconThemePath", "")))
                candidates = [theme_path / f"{name}.{ext}" for ext in ("png", "svg")]
                found = [path for path in candidates if path.is_file()]
                self.assertTrue(found, f"no file for icon {name!r} in {theme_path}")
                if found[0].suffix == ".png":
                    self.assertEqual(b"\x89PNG\r\n\x1a\n", found[0].read_bytes()[:8], found[0])

    def test_icon_stays_out_of_a_runtime_folder_that_is_not_the_shells(self):
        # A "larkmoor" folder in the runtime directory that others may write to, or a link to elsewhere: the
        # shell writes its icon into a private folder of its own instead, and nothing into these.
        cases = {
            "open to others": lambda folder, elsewhere: (folder.mkdir(), folder.chmod(0o777)),
            "a link": lambda folder, elsewhere: folder.symlink_to(elsewhere, target_is_directory=True),
        }
        for index, (name, make) in enumerate(cases.items()):
            with self.subTest(name):
                layout = {}

                def env_of(session):
                    runtime = session.directory / "runtime"
                    runtime.mkdir(mode=0o700)
                    elsewhere = session.directory / "elsewhere"
                    elsewhere.mkdir()
                    make(runtime / "larkmoor", elsewhere)
                    layout.update(folder=runtime / "larkmoor", elsewhere=elsewhere)
                    return {"XDG_RUNTIME_DIR": str(runtime)}

                with self.running_shell(f"{self.id().split('.', 1)[-1]}.{index}", env_of) as run:
                    properties = run.item.properties()
                    theme_path = Path(str(properties.get("IconThemePath", "")))
                    name_of_icon = str(properties.get("IconName", ""))
                    self.assertTrue((theme_path / f"{name_of_icon}.png").is_file(), properties)
                    self.assertNotEqual(layout["folder"].resolve(), theme_path.resolve())
                    self.assertEqual(0o700, theme_path.stat().st_mode & 0o777)
                    self.assertEqual([], list(layout["elsewhere"].iterdir()))
                    if not layout["folder"].is_symlink():
                        self.assertEqual([], list(layout["folder"].iterdir()))

    def test_menu_has_the_three_plain_entries_in_order(self):
        with self.running_shell() as run:
            def plain(label):
                return {"label": label, "type": "standard", "enabled": True, "visible": True, "shortcut": [],
                        "toggle-type": "", "children": 0}

            self.assertEqual([plain(label) for label in ENTRIES], [entry.summary() for entry in run.item.menu()])

    # -- what the entries do --

    NAVIGATIONS = [
        # (entries clicked first, each waited for, minimise before the last click, last click, page it loads)
        ([], False, "PELTO", PANEL_URL),
        ([], True, "PELTO", PANEL_URL),
        (["PELTO"], False, "Abrir Larkmoor", MAIN_URL),
        (["PELTO"], True, "Abrir Larkmoor", MAIN_URL),
    ]
    FIRST_LOADS = {"PELTO": PANEL_URL, "Abrir Larkmoor": MAIN_URL}

    def test_entries_load_their_page_in_the_main_window_and_bring_it_forward(self):
        for index, (before, minimise, entry, expected) in enumerate(self.NAVIGATIONS):
            name = f"{self.id().split('.', 1)[-1]}.{index}"
            with self.subTest(before=before, minimise=minimise, entry=entry), self.running_shell(name) as run:
                session, window = run.session, run.window
                for earlier in before:
                    mark = len(top_loads(session))
                    run.item.click(earlier)
                    wait_for_load_after(session, mark, self.FIRST_LOADS[earlier])

                decoy = run.extras.enter_context(decoy_window(session.directory))
                # The checks after the click can only fail if the shell's window starts behind and unfocused.
                self.assertTrue(harness.wait_until(lambda: active_window() == decoy, harness.START_TIMEOUT),
                                "the decoy window could not take the focus from the shell's")
                order = stacking_order()
                self.assertLess(order.index(window.id), order.index(decoy), f"stacking, bottom first: {order}")
                if minimise:
                    harness.run_tool("xdotool", "windowminimize", "--sync", str(window.id))
                    self.assertTrue(harness.wait_until(lambda: window.hidden(), harness.START_TIMEOUT),
                                    "the window could not be minimised")

                mark = len(top_loads(session))
                run.item.click(entry)
                wait_for_load_after(session, mark, expected)
                self.assertTrue(harness.wait_until(lambda: window.viewable(), harness.REPORT_TIMEOUT),
                                "the main window is not on the screen after the click")
                self.assertTrue(harness.wait_until(lambda: active_window() == window.id, harness.REPORT_TIMEOUT),
                                f"the active window is {active_window()}, not the shell's {window.id}")
                order = stacking_order()
                self.assertGreater(order.index(window.id), order.index(decoy), f"stacking, bottom first: {order}")

                # A link handed over after the click loads after anything the click made: once it has, the
                # click's loads are all in.
                handover = session.start_shell(args=[CONTROL_LINK], expect_exit=True)
                self.assertEqual(0, handover.wait_exit())
                wait_for_load_after(session, mark, CONTROL_PAGE)
                self.assertEqual([expected, CONTROL_PAGE], top_loads(session)[mark:])
                self.assertEqual([window.id], visible_windows_of(run.shell.pid))

    def test_cerrar_ends_the_shell_and_all_its_processes(self):
        with self.running_shell() as run:
            shell = run.shell
            shell.observe()
            helpers = sorted({p.name for p in shell.descendants if p.name.startswith("WebKit")})
            # Without the helpers in the record, the check below could not notice one that stays behind.
            self.assertTrue(helpers, f"no WebKit helper among the shell's processes: {shell.descendants}")

            run.item.click("Cerrar")
            status = shell.wait_exit()
            self.assertIsNotNone(status, "the shell still runs after Cerrar")
            self.assertEqual(0, status, f"stderr:\n{harness.tail(shell.stderr_path)}")
            self.assertTrue(harness.wait_until(lambda: not shell.leftovers(), LINGER_TIMEOUT),
                            f"still running after the shell ended: {shell.leftovers()}")
            self.assertEqual([], harness.window_names("^Larkmoor$"))


if __name__ == "__main__":
    harness.main()
