"""The sieve that fails a test on the shell's GLib criticals: what it lets through and what it does not."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import glib_criticals  # noqa: E402

SEAT = "(larkmoor:7): Gdk-CRITICAL **: 21:51:39.943: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"
MENU = ("(larkmoor:7): Gtk-CRITICAL **: 21:51:39.943: gtk_accessible_get_widget: "
        "assertion 'GTK_IS_ACCESSIBLE (accessible)' failed")
OURS = "(larkmoor:7): GLib-GObject-CRITICAL **: 21:51:40.001: g_object_unref: assertion 'G_IS_OBJECT (object)' failed"
HELPER = "(larkmoor_bad_main_url:8): Gtk-CRITICAL **: 21:51:40.001: gtk_widget_show: assertion 'GTK_IS_WIDGET (w)' failed"
ENGINE = "(WebKitWebProcess:9): GLib-CRITICAL **: 21:51:40.002: g_source_remove: assertion 'tag > 0' failed"
WARNING = "(larkmoor:7): Gtk-WARNING **: 21:51:40.003: Theme parsing error"


class SieveTests(unittest.TestCase):
    def test_what_fails_a_test(self):
        cases = [
            ("a critical of the shell's own", [OURS], True, [OURS]),
            ("another binary of the shell's", [HELPER], False, [HELPER]),
            ("the missing seat of a headless compositor", [SEAT], True, []),
            ("the missing seat where the display is X11", [SEAT], False, [SEAT]),
            ("GTK's menu accessibility, on either display", [MENU, MENU], False, []),
            ("the engine's own processes", [ENGINE], False, []),
            ("warnings and other output", [WARNING, "plain text"], False, []),
            ("a critical among known ones", [SEAT, OURS, MENU], True, [OURS]),
        ]
        for name, lines, wayland, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, glib_criticals.unexplained("\n".join(lines) + "\n", wayland))


if __name__ == "__main__":
    unittest.main()
