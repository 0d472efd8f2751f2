#!/usr/bin/env python3
"""The menu bar at the top of the main window, read and driven the way assistive technology does it (AT-SPI),
and its shortcuts typed on the keyboard (xdotool)."""

from __future__ import annotations

import re
import subprocess

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, require_accessibility_bus  # noqa: E402

SEPARATOR = ("---", "")
# Each entry: (label, key binding as AT-SPI gives it: "mnemonic;the menu's mnemonic:the entry's;accelerator").
MENUS = [
    ("Larkmoor", [("About Larkmoor", ""), SEPARATOR, ("Hide Larkmoor", ";;<Primary>h"), SEPARATOR,
                  ("Quit Larkmoor", ";;<Primary>q")]),
    ("File", [("Close Window", "l;<Alt>f:l;<Primary>w")]),
    ("Edit", [("Undo", ";;<Primary>z"), ("Redo", ";;<Primary><Shift>z"), SEPARATOR,
              ("Cut", "t;<Alt>e:t;<Primary>x"), ("Copy", "c;<Alt>e:c;<Primary>c"),
              ("Paste", "p;<Alt>e:p;<Primary>v"), ("Select All", "a;<Alt>e:a;<Primary>a")]),
    ("View", [("Toggle Full Screen", ";;F11")]),
    # Below the window's own entries, the open windows.
    ("Window", [("Minimize", "m;<Alt>w:m;<Primary>m"), ("Zoom", ""), SEPARATOR,
                ("Close Window", "l;<Alt>w:l;<Primary>w"), SEPARATOR, ("Larkmoor", "")]),
    # A menu with no entries of its own shows one that cannot be chosen, as GTK applications do.
    ("Help", [("(Empty)", "")]),
]
NOTES_URL = "https://localhost/app/notes"
TEXT = "hello world"


# --- AT-SPI ------------------------------------------------------------------------------------------------------

def descendants(node, role: Atspi.Role):
    """The native widgets' accessibles of that role; the page's own are skipped, as they come and go with each
    navigation."""
    found = []
    for index in range(node.get_child_count()):
        try:
            child = node.get_child_at_index(index)
            child_role = child.get_role() if child is not None else None
        except GLib.Error:
            continue
        if child_role == role:
            found.append(child)
        if child_role not in (None, Atspi.Role.DOCUMENT_WEB):
            found.extend(descendants(child, role))
    return found


def children(node) -> list:
    return [node.get_child_at_index(index) for index in range(node.get_child_count())]


def key_binding(node) -> str:
    return Atspi.Action.get_key_binding(node, 0) if Atspi.Action.get_n_actions(node) > 0 else ""


def read_menus(menu_bar) -> list:
    menus = []
    for menu in children(menu_bar):
        entries = []
        for entry in children(menu):
            entries.append(SEPARATOR if entry.get_role() == Atspi.Role.SEPARATOR
                           else (entry.get_name(), key_binding(entry)))
        menus.append((menu.get_name(), entries))
    return menus


class MenuBar:
    def __init__(self, node) -> None:
        self.node = node

    def entry(self, menu_name: str, label: str):
        for menu in children(self.node):
            if menu.get_name() == menu_name:
                for entry in children(menu):
                    if entry.get_name() == label and entry.get_role() != Atspi.Role.SEPARATOR:
                        return entry
        raise AssertionError(f"no entry {label!r} in menu {menu_name!r}: {read_menus(self.node)}")

    def choose(self, menu_name: str, label: str) -> None:
        """Activates the entry as a screen reader's user does, without opening the menu on the screen."""
        entry = self.entry(menu_name, label)
        if not Atspi.Action.do_action(entry, 0):
            raise AssertionError(f"{menu_name} > {label} refused its action")


# --- the window as the window manager sees it --------------------------------------------------------------------

def net_wm_state(window: harness.Window) -> set[str]:
    out = harness.run_tool("xprop", "-id", window.hex_id, "_NET_WM_STATE")
    return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out.stdout))


def fullscreen(window) -> bool:
    return "_NET_WM_STATE_FULLSCREEN" in net_wm_state(window)


def maximised(window) -> bool:
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= net_wm_state(window)


def showing(node) -> bool:
    """Whether the entry is on the screen now (asked again, not from the AT-SPI client's cache)."""
    node.clear_cache()
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def press(*keys: str) -> None:
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


class MenuBarTests(harness.ShellTestCase):
    def start(self, session, scenario: str | None = None):
        require_accessibility_bus()
        session.start_stand_in(scenario)
        shell = session.start_shell(accessible=True)
        window = shell.wait_window()
        session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")

        def find_menu_bar():
            application = accessible_application(shell.pid)
            bars = descendants(application, Atspi.Role.MENU_BAR) if application is not None else []
            return bars[0] if bars else None

        node = harness.wait_until(find_menu_bar, harness.START_TIMEOUT, shell.observe)
        self.assertIsNotNone(node, "the shell shows no menu bar to assistive technology")
        return shell, window, MenuBar(node)

    def wait(self, condition, what: str) -> None:
        self.assertTrue(harness.wait_until(condition, harness.REPORT_TIMEOUT), what)

    def test_menus_entries_and_shortcuts_in_order(self):
        with self.session() as session:
            _shell, window, bar = self.start(session)
            self.assertEqual(MENUS, read_menus(bar.node))
            if window is None:
                return  # Wayland: no client's size is seen from outside
            # The bar sits inside the window, above a web view that keeps the inner size.
            geometry = window.geometry()
            self.assertEqual(1280, geometry.width)
            self.assertGreater(geometry.height, 832)

    def test_alt_and_a_titles_letter_open_its_menu_and_an_empty_menu_lets_the_keyboard_go_on(self):
        with self.session() as session:
            _shell, _window, bar = self.start(session)
            close = bar.entry("File", "Close Window")
            self.assertFalse(showing(close))
            press("alt+f")
            self.wait(lambda: showing(close), "Alt+F did not open the File menu")
            press("Escape")
            self.wait(lambda: not showing(close), "Escape did not close the File menu")

            # Help has nothing to choose: the keyboard still moves on from it, to the menu before it.
            empty = bar.entry("Help", "(Empty)")
            self.assertFalse(empty.get_state_set().contains(Atspi.StateType.SENSITIVE), "the stand-in can be chosen")
            press("alt+h")
            self.wait(lambda: showing(empty), "Alt+H did not open the Help menu")
            press("Left")
            minimize = bar.entry("Window", "Minimize")
            self.wait(lambda: showing(minimize) and not showing(empty), "Left did not move from Help to Window")
            press("Escape")
            self.wait(lambda: not showing(minimize), "Escape did not close the Window menu")

    def test_quitting_and_closing_end_the_shell(self):
        cases = [
            ("ctrl+q", lambda bar: press("ctrl+q")),
            ("ctrl+w", lambda bar: press("ctrl+w")),
            ("Quit Larkmoor", lambda bar: bar.choose("Larkmoor", "Quit Larkmoor")),
            ("File > Close Window", lambda bar: bar.choose("File", "Close Window")),
            ("Window > Close Window", lambda bar: bar.choose("Window", "Close Window")),
        ]
        for index, (name, act) in enumerate(cases):
            with self.subTest(name), harness.Session(f"{self.id().split('.', 1)[-1]}.{index}") as session:
                shell, _window, bar = self.start(session)
                act(bar)
                status = shell.wait_exit()
                self.assertEqual(0, status, f"stderr:\n{harness.tail(shell.stderr_path)}")

    def test_window_entries_change_the_window_and_back(self):
        cases = [
            # (name, act, the state it brings, whether acting again undoes it)
            ("F11", lambda bar: press("F11"), fullscreen, True),
            ("View > Toggle Full Screen", lambda bar: bar.choose("View", "Toggle Full Screen"), fullscreen, True),
            ("Window > Zoom", lambda bar: bar.choose("Window", "Zoom"), maximised, True),
            ("ctrl+m", lambda bar: press("ctrl+m"), lambda w: w.hidden(), False),
            ("Window > Minimize", lambda bar: bar.choose("Window", "Minimize"), lambda w: w.hidden(), False),
            ("ctrl+h", lambda bar: press("ctrl+h"), lambda w: w.hidden(), False),
        ]
        for index, (name, act, state, toggles) in enumerate(cases):
            with self.subTest(name), harness.Session(f"{self.id().split('.', 1)[-1]}.{index}") as session:
                _shell, window, bar = self.start(session)
                self.assertFalse(state(window), f"{name}: the window starts in the state already")
                act(bar)
                self.wait(lambda: state(window), f"{name} did not change the window: {net_wm_state(window)}")
                if toggles:
                    act(bar)
                    self.wait(lambda: not state(window), f"{name} again did not undo it: {net_wm_state(window)}")

    def test_about_box_names_the_application_and_its_version(self):
        with self.session() as session:
            shell, _window, bar = self.start(session)
            bar.choose("Larkmoor", "About Larkmoor")

            def about_box():
                application = accessible_application(shell.pid)
                boxes = [frame for frame in children(application) if frame.get_name() == "About Larkmoor"]
                return boxes[0] if boxes else None

            box = harness.wait_until(about_box, harness.REPORT_TIMEOUT)
            self.assertIsNotNone(box, "no About box appeared")
            texts = {label.get_name() for label in descendants(box, Atspi.Role.LABEL)}
            self.assertTrue({"Larkmoor", "0.1.0"} <= texts, texts)
            buttons = {button.get_name() for button in descendants(box, Atspi.Role.PUSH_BUTTON)}
            self.assertFalse(buttons & {"Credits", "License"}, buttons)

    def test_edit_shortcuts_and_entries_work_in_a_text_field(self):
        with self.session() as session:
            _shell, _window, bar = self.start(session, "notes")
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == NOTES_URL,
                                    "the notes page's load report")
            edits = 0

            def expect(value: str, after: str) -> None:
                nonlocal edits

                def arrived():
                    seen = [r["value"] for r in session.stand_in.reports() if r.get("kind") == "edit"][edits:]
                    return value in seen

                self.assertTrue(harness.wait_until(arrived, harness.REPORT_TIMEOUT),
                                f"after {after} the field never read {value!r}; edits: "
                                f"{[r['value'] for r in session.stand_in.reports() if r.get('kind') == 'edit']}")
                edits = len([r for r in session.stand_in.reports() if r.get("kind") == "edit"])

            subprocess.run(["xdotool", "type", "--delay", "30", TEXT], check=True)
            expect(TEXT, "typing")
            steps = [
                ("ctrl+a ctrl+x", lambda: press("ctrl+a", "ctrl+x"), ""),
                ("ctrl+v", lambda: press("ctrl+v"), TEXT),
                ("ctrl+z", lambda: press("ctrl+z"), ""),
                ("ctrl+shift+z", lambda: press("ctrl+shift+z"), TEXT),
                ("Select All, Cut", lambda: (bar.choose("Edit", "Select All"), bar.choose("Edit", "Cut")), ""),
                ("Paste", lambda: bar.choose("Edit", "Paste"), TEXT),
                ("Undo", lambda: bar.choose("Edit", "Undo"), ""),
                ("Redo", lambda: bar.choose("Edit", "Redo"), TEXT),
                ("Select All, Copy, Paste twice",
                 lambda: (bar.choose("Edit", "Select All"), bar.choose("Edit", "Copy"), bar.choose("Edit", "Paste"),
                          bar.choose("Edit", "Paste")), TEXT + TEXT),
            ]
            for name, act, value in steps:
                act()
                expect(value, name)
            # The page saw the shortcut keys before the menu bar did, so a page may keep one for itself.
            keys = {(r["code"], r["shift"]) for r in session.stand_in.reports() if r.get("kind") == "key"}
            self.assertTrue({("KeyA", False), ("KeyX", False), ("KeyV", False), ("KeyZ", False), ("KeyZ", True)}
                            <= keys, keys)


if __name__ == "__main__":
    harness.main()
