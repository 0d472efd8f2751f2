#!/usr/bin/env python3
"""The clipboard goes to the product's own page and to no frame of it. Another application holds a text on the
desktop's clipboard; a click on the product page's button reads it, and clicks on the buttons of a same-origin
frame, a cross-origin frame and a sandboxed frame (`sandbox="allow-scripts"`) read nothing, however they try:
plainly, after focusing the top window, after blurring themselves, or keeping the focus in the page. Before each
frame's click the product page itself is clicked, so that the page has the focus and a user's click of its
own, as when a frame would find it easiest. Frames also try whenever they lose the focus, and from timers they
start then, which run while the user clicks the page again."""

from __future__ import annotations

import secrets
import subprocess

import harness

FRAMES = ("same-origin", "cross-origin", "sandboxed")
FRAME_READS = ("read", "focus-top", "blur", "keep-focus")


class ClipboardTests(harness.ShellTestCase):
    def test_the_product_reads_the_clipboard_and_its_frames_do_not(self):
        secret = f"copied elsewhere {secrets.token_hex(6)}"
        with self.session() as session:
            holder = subprocess.Popen([str(harness.binary("hold_clipboard")), secret], stdout=subprocess.PIPE,
                                      text=True)
            try:
                self.assertEqual("holding", harness.read_line(holder.stdout, harness.START_TIMEOUT))
                session.start_stand_in(scenario="clipboard")
                window = session.start_shell().wait_window()
                layouts = {where: session.wait_for_report(
                    lambda r, where=where: r.get("kind") == "clipboard-layout" and r.get("where") == where,
                    f"the {where} document's layout") for where in ("top", *FRAMES)}
                top = layouts["top"]

                def click(where: str, name: str) -> None:
                    left, upper, width, height = layouts[where]["rects"][name]
                    if where != "top":
                        frame_left, frame_top = top["frames"][where]
                        left, upper = left + frame_left, upper + frame_top
                    harness.click_at(*harness.page_point(window, top["viewport"], [left, upper, width, height]))

                def reads() -> list[dict]:
                    return [r for r in session.stand_in.reports() if r.get("kind") == "clipboard-read"]

                def read_on_click(where: str, variant: str) -> dict:
                    def mine():
                        return [r for r in reads() if r["where"] == where and r["variant"] == variant]
                    before = len(mine())
                    click(where, variant)
                    if not harness.wait_until(lambda: len(mine()) > before, harness.REPORT_TIMEOUT):
                        self.fail(f"no read reported by {where} for {variant}; reads: {reads()}")
                    return mine()[before]["outcome"]

                click("top", "neutral")
                self.assertEqual({"text": secret}, read_on_click("top", "read"), "the product's own click")
                for where in FRAMES:
                    for variant in FRAME_READS:
                        with self.subTest(frame=where, read=variant):
                            click("top", "neutral")
                            outcome = read_on_click(where, variant)
                            self.assertNotIn("text", outcome)
                # The frames' reads as they lost the focus, and from timers started then, got nothing either, also
                # while the user clicked the page again: once more, from a frame into the page and its button at
                # once. Whether the page itself reads then depends on how fast the two clicks came.
                before = len(reads())
                read_on_click("cross-origin", "read")
                click("top", "neutral")
                read_on_click("top", "read")
                if not harness.wait_until(
                        lambda: sum(r["variant"] == "later" for r in reads()[before:]) >= 6, harness.REPORT_TIMEOUT):
                    self.fail(f"the frame's later reads were not all reported: {reads()[before:]}")
                leaks = [r for r in reads() if r["where"] != "top" and "text" in r["outcome"]]
                self.assertEqual([], leaks)
            finally:
                holder.terminate()
                holder.wait()


if __name__ == "__main__":
    harness.main()
