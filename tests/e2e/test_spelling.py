#!/usr/bin/env python3
"""Spell checking in a page's text field, in the language of the user's locale: a right click on a misspelt word
offers corrections in the page's context menu, one on a word spelt right offers none. The menu is read the way
assistive technology reads it (AT-SPI)."""

from __future__ import annotations

import subprocess
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import harness  # noqa: E402
from accessibility import accessible_application, require_accessibility_bus  # noqa: E402

NOTES_URL = "https://localhost/app/notes"
DICTIONARY = Path("/usr/share/hunspell/en_US.dic")
# The engine's own entries for a misspelt word, below its corrections.
SPELLING_ENTRIES = ("Ignore Spelling", "Learn Spelling")


def english_locale() -> dict[str, str]:
    """American English for the shell: the locale itself where it is installed, else the language alone (GLib
    reads LANGUAGE first, so C.UTF-8 with LANGUAGE=en_US gives the languages en_US, en)."""
    installed = harness.run_tool("locale", "-a").stdout.split()
    if "en_US.utf8" in installed:
        return {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8", "LANGUAGE": ""}
    return {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LANGUAGE": "en_US"}


def children(node) -> list:
    found = []
    for index in range(node.get_child_count()):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def focused_field(node):
    """The focused editable accessible inside the page (the notes field), depth first."""
    for child in children(node):
        try:
            states = child.get_state_set()
        except GLib.Error:
            continue
        if states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.EDITABLE):
            return child
        found = focused_field(child)
        if found is not None:
            return found
    return None


def context_menu_entries(application) -> list[str] | None:
    """The entries of the popup menu the application shows, separators as "---"; None while it shows none."""
    for window in children(application):
        if window.get_role() != Atspi.Role.WINDOW:
            continue
        for menu in children(window):
            if menu.get_role() == Atspi.Role.MENU and menu.get_child_count() > 0:
                return ["---" if entry.get_role() == Atspi.Role.SEPARATOR else entry.get_name()
                        for entry in children(menu)]
    return None


def press(*keys: str) -> None:
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


class SpellingTests(harness.ShellTestCase):
    def test_corrections_for_a_misspelt_word_and_none_for_a_right_one(self):
        self.assertTrue(DICTIONARY.is_file(), f"no {DICTIONARY}: scripts/setup installs hunspell-en-us")
        require_accessibility_bus()
        with self.session() as session:
            session.start_stand_in("notes")
            shell = session.start_shell(accessible=True, env=english_locale())
            shell.wait_window()
            session.wait_for_report(lambda r: r.get("kind") == "load" and r.get("href") == NOTES_URL,
                                    "the notes page's load report")
            application = harness.wait_until(lambda: accessible_application(shell.pid), harness.START_TIMEOUT,
                                             shell.observe)
            self.assertIsNotNone(application, "the shell does not show itself to assistive technology")
            field = harness.wait_until(lambda: focused_field(application), harness.REPORT_TIMEOUT)
            self.assertIsNotNone(field, "no focused text field in the notes page")
            extents = field.get_extents(Atspi.CoordType.SCREEN)
            # The word is typed at the field's start, so a point a little inside its top-left corner is on it.
            word_point = (str(extents.x + 20), str(extents.y + 10))

            cases = [("recieve", "receive"), ("receive", None)]
            for word, correction in cases:
                with self.subTest(word):
                    press("ctrl+a", "BackSpace")
                    subprocess.run(["xdotool", "type", "--delay", "30", word], check=True)
                    session.wait_for_report(lambda r: r.get("kind") == "edit" and r.get("value") == word,
                                            f"the field reading {word!r}")
                    subprocess.run(["xdotool", "mousemove", *word_point, "click", "3"], check=True)
                    entries = harness.wait_until(lambda: context_menu_entries(application),
                                                 harness.REPORT_TIMEOUT)
                    self.assertIsNotNone(entries, f"no context menu after a right click on {word!r}")
                    press("Escape")
                    harness.wait_until(lambda: context_menu_entries(application) is None, harness.REPORT_TIMEOUT)
                    # The corrections come first, above the engine's own spelling entries; the editing entries
                    # follow.
                    self.assertIn("Cut", entries)
                    offered = entries[: entries.index("---")] if SPELLING_ENTRIES[0] in entries else []
                    if correction is None:
                        self.assertEqual([], offered, entries)
                        self.assertFalse(set(SPELLING_ENTRIES) & set(entries), entries)
                    else:
                        self.assertIn(correction, offered, entries)
                        self.assertTrue(set(SPELLING_ENTRIES) <= set(entries), entries)


if __name__ == "__main__":
    harness.main()
