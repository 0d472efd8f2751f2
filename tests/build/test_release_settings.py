#!/usr/bin/env python3
"""The release profile refuses to configure while a host setting is left empty or names a stand-in, a version
that is not major.minor.patch, or half of the apt source's settings, and says which setting; the same settings with real hosts configure. Each case configures the project afresh in a
scratch directory; the refusal comes before anything is looked for, so a case takes a few seconds.

    test_release_settings.py --source DIR [--generator NAME]
"""

from __future__ import annotations

import argparse
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS: argparse.Namespace

REAL_HOSTS = {
    "LARKMOOR_SERVICE_HOST": "app.example.com",
    "LARKMOOR_API_HOST": "api.example.com",
    "LARKMOOR_STAGING_API_HOST": "api-staging.example.com",
    "LARKMOOR_FONT_STYLESHEET_HOST": "fonts.example.net",
    "LARKMOOR_FONT_FILE_HOST": "fonts-files.example.net",
    "LARKMOOR_APP_HOSTING_DOMAIN": "hosting.example.org",
    "LARKMOOR_OBJECT_STORAGE_DOMAIN": "storage.example.org",
    "LARKMOOR_SECOND_OBJECT_STORAGE_DOMAIN": "storage-two.example.org",
}


def configure(settings: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory(prefix="larkmoor-release-") as build:
        argv = ["cmake", "-S", str(ARGS.source), "-B", build, "-G", ARGS.generator, "-DLARKMOOR_PROFILE=release"]
        argv += [f"-D{name}={value}" for name, value in settings.items()]
        return subprocess.run(argv, capture_output=True, text=True, timeout=300, check=False)


class ReleaseSettings(unittest.TestCase):
    def test_each_placeholder_is_refused_by_name(self):
        cases = [
            ("LARKMOOR_SERVICE_HOST", ""),
            ("LARKMOOR_SERVICE_HOST", "localhost"),
            ("LARKMOOR_API_HOST", ""),
            ("LARKMOOR_API_HOST", "api.localhost"),
            ("LARKMOOR_STAGING_API_HOST", "api-staging.localhost"),
            ("LARKMOOR_FONT_FILE_HOST", "127.0.0.1"),
            ("LARKMOOR_SECOND_OBJECT_STORAGE_DOMAIN", ""),
            ("LARKMOOR_UPDATER_ENDPOINT", "https://localhost/desktop/updates/{{target}}/{{current_version}}"),
            ("LARKMOOR_UPDATER_ENDPOINT", "http://updates.example.com/{{target}}"),
            # apt and the updater must order versions alike: plain major.minor.patch only.
            ("LARKMOOR_VERSION", "0.2"),
            ("LARKMOOR_VERSION", "0.2.0-rc.1"),
            ("LARKMOOR_VERSION", '0.2.0"'),
            # The package's apt source needs both the repository and its keyring.
            ("LARKMOOR_APT_REPOSITORY", "https://apt.example.com/larkmoor"),
            ("LARKMOOR_APT_KEYRING", "/nonexistent/keyring.pgp"),
        ]
        for name, value in cases:
            with self.subTest(name=name, value=value):
                out = configure({**REAL_HOSTS, name: value})
                self.assertNotEqual(0, out.returncode, out.stdout)
                self.assertIn(name, out.stderr)

    def test_real_hosts_configure(self):
        out = configure(REAL_HOSTS)
        self.assertEqual(0, out.returncode, out.stderr)
        self.assertIn("Larkmoor profile release: service host app.example.com", out.stdout)


def main() -> None:
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--generator", default="Ninja")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
