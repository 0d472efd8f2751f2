#!/usr/bin/env python3
"""Super+K, anywhere on the desktop: the main window comes forward and its page gets exactly one
"halvex:command-palette" event per press."""

import subprocess
import time

import harness
import key_presses

# Longer than the X server's repeat delay (660 ms by default), so a held key repeats several times.
HOLD = 2.0


def palette_reports(session) -> list[dict]:
    return [r for r in session.stand_in.reports() if r.get("kind") == "command-palette"]


def wait_for_palette_count(session, count: int) -> None:
    session.wait_for_report(lambda r: r.get("kind") == "command-palette" and r.get("count") == count,
                            f"command-palette event number {count}")


class CommandPaletteShortcutTests(harness.ShellTestCase):
    def start(self, session):
        session.start_stand_in()
        shell = session.start_shell()
        window = shell.wait_window()
        session.wait_for_report(lambda r: r.get("kind") == "load", "the start page's load report")
        return window

    def test_each_press_gives_exactly_one_event(self):
        with self.session() as session:
            self.start(session)
            for press in (1, 2):
                subprocess.run(["xdotool", "key", "super+k"], check=True)
                wait_for_palette_count(session, press)
            time.sleep(1.0)
            self.assertEqual([1, 2], [r["count"] for r in palette_reports(session)])

    def test_a_held_combination_gives_one_event(self):
        # K is held long enough for the X server to repeat it several times, and each hold checks that it did: a
        # hold without repeats would prove nothing. In the second press Super is let go before K, which must
        # still end the press: the plain press after both counts again.
        presses = [
            # (steps: xdotool action, keys, pause after it; whether K is held)
            ([("keydown", "super+k", HOLD), ("keyup", "k", 0.1), ("keyup", "super", 0.1)], True),
            ([("keydown", "super", 0.1), ("keydown", "k", HOLD), ("keyup", "super", 0.1), ("keyup", "k", 0.1)],
             True),
            ([("key", "super+k", 0.1)], False),
        ]
        with self.session() as session:
            self.start(session)
            with key_presses.watching("k") as k_key:
                for number, (steps, held) in enumerate(presses, start=1):
                    for action, keys, pause in steps:
                        subprocess.run(["xdotool", action, keys], check=True)
                        time.sleep(pause)
                    seen = k_key.presses_until_release()
                    self.assertEqual("press", seen[0] if seen else None, f"press {number}: K's presses {seen}")
                    if held:
                        self.assertGreaterEqual(len(seen), 2, f"press {number}: K did not repeat while held")
                        self.assertEqual(["press repeat"] * (len(seen) - 1), seen[1:], f"press {number}")
                    wait_for_palette_count(session, number)
            time.sleep(1.0)
            self.assertEqual([1, 2, 3], [r["count"] for r in palette_reports(session)])

    def test_a_minimised_window_is_restored_before_the_event(self):
        with self.session() as session:
            window = self.start(session)
            subprocess.run(["xdotool", "windowminimize", "--sync", str(window.id)], check=True)
            subprocess.run(["xdotool", "key", "super+k"], check=True)
            wait_for_palette_count(session, 1)
            self.assertTrue(window.viewable())

    def test_the_request_to_come_forward_carries_the_press_time(self):
        """Window managers that keep the window with the newest input in front compare times: the shell asks to
        be activated as an application (source 1) with the key press's time, not with no time at all."""
        with self.session() as session:
            window = self.start(session)
            watcher = subprocess.Popen([str(harness.binary("watch_activation"))], stdout=subprocess.PIPE, text=True)
            try:
                ready, since = watcher.stdout.readline().split()
                self.assertEqual("watching", ready)
                subprocess.run(["xdotool", "key", "super+k"], check=True)
                wait_for_palette_count(session, 1)
                request = watcher.stdout.readline().split()
                self.assertEqual(str(window.id), request[0], f"activation request {request}")
                self.assertEqual("1", request[1], "source: an application")
                # The press came after the watcher started; any earlier time is not the press's.
                self.assertGreaterEqual(int(request[2]), int(since), "the press's time")
            finally:
                watcher.kill()
                watcher.wait()

    def test_a_combination_held_by_another_client_stops_the_start(self):
        with self.session() as session:
            holder = subprocess.Popen([str(harness.binary("grab_super_k"))], stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual("grabbed", holder.stdout.readline().strip())
                session.start_stand_in()
                shell = session.start_shell(expect_exit=True)
                status = shell.wait_exit()
                self.assertNotEqual(0, status)
                self.assertIn("Failed to setup app: ", shell.stderr())
            finally:
                holder.kill()
                holder.wait()


if __name__ == "__main__":
    harness.main()
