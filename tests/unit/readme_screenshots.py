#!/usr/bin/env python3
"""The README's screenshots are the pictures scripts/screenshots makes: every picture it names is a PNG in
docs/screenshots, every picture there is named by it, and the script remakes exactly those, so a picture added,
renamed or dropped on one side only fails.

    readme_screenshots.py --root DIR
"""

from __future__ import annotations

import argparse
import re
import struct
import subprocess
import sys
import unittest
from pathlib import Path

ARGS: argparse.Namespace
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
NAMED = re.compile(r"\]\((docs/screenshots/[^)\s]+)\)")


def section(readme: str, title: str) -> str:
    """The text of one second-level section, without its heading."""
    match = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", readme, re.MULTILINE | re.DOTALL)
    if match is None:
        raise AssertionError(f"README.md has no section {title!r}")
    return match.group(1)


def png_size(path: Path) -> tuple[int, int]:
    """The width and height from the IHDR chunk, which a PNG's signature is always followed by."""
    head = path.read_bytes()[:24]
    if len(head) < 24 or head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class ReadmeScreenshotsTests(unittest.TestCase):
    def setUp(self) -> None:
        self.root = ARGS.root
        self.named = NAMED.findall(section((self.root / "README.md").read_text(encoding="utf-8"), "Screenshots"))

    def test_every_named_picture_is_a_png_of_a_window(self):
        self.assertTrue(self.named, "the Screenshots section names no picture")
        for name in self.named:
            with self.subTest(name):
                width, height = png_size(self.root / name)
                self.assertGreaterEqual(min(width, height), 200, f"{name} is {width}x{height}")

    def test_the_readme_names_what_the_script_makes_and_nothing_else(self):
        listed = subprocess.run([sys.executable, "-B", str(self.root / "scripts" / "screenshots"), "--list"],
                                capture_output=True, text=True, timeout=30, check=True).stdout
        made = sorted(f"docs/screenshots/{line.split(':', 1)[0]}.png" for line in listed.splitlines() if line)
        kept = sorted(str(path.relative_to(self.root)) for path in (self.root / "docs" / "screenshots").iterdir())
        self.assertEqual(sorted(self.named), made)
        self.assertEqual(sorted(self.named), kept)
        self.assertEqual(len(self.named), len(set(self.named)), "a picture named twice")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, type=Path)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
