#!/usr/bin/env python3
"""The Debian package unpacked into a scratch root (dpkg -x) and used as a user would: it starts against the
loopback stand-in and shows the product page, its desktop entry hands larkmoor:// links from xdg-open to the
running shell and names the window's class, and sign-in survives a close and a relaunch.

Every test runs the shell as a user of its own (home, XDG and runtime directories inside the test's session),
so nothing of the runner's (or of an earlier run) is read or left behind. Started by CTest like the e2e tests (see tests/e2e/harness.py), with
--binary packages=DIR naming where scripts/package put the packages.
"""

from __future__ import annotations

import os
import re
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import harness  # noqa: E402
import package_layout as layout  # noqa: E402

START_PAGE = "https://localhost/app"


def load_of(href: str):
    return lambda r: r.get("kind") == "load" and r.get("inFrame") is False and r.get("href") == href


def start_page_request(r: dict) -> bool:
    return r.get("kind") == "request" and r.get("path") == "/app"


class InstalledPackage(harness.ShellTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="larkmoor-installed-")
        cls.root = Path(cls.scratch.name) / "root"
        layout.unpack_deb(harness.binary("packages") / layout.deb_name(), cls.root)
        cls.shell = cls.root / "opt/larkmoor/larkmoor"
        # What /usr/bin/larkmoor would be on an installed system (the package's link is absolute).
        cls.bin = Path(cls.scratch.name) / "bin"
        cls.bin.mkdir()
        (cls.bin / "larkmoor").symlink_to(cls.shell)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def user_environment(self, session: harness.Session) -> dict:
        """The session's own user (home and XDG directories), with a runtime directory of its own too, and the
        packaged shell on PATH as an installed one would be. The runtime directory is short-named under /tmp,
        as a desktop's /run/user/UID is short: the engine's sandbox names sockets inside it."""
        runtime = tempfile.mkdtemp(prefix="larkmoor-package-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        return {**session.user_environment(), "XDG_RUNTIME_DIR": runtime,
                "PATH": f"{session.exec_path(self.bin)}{os.pathsep}{os.environ.get('PATH', '')}"}

    def start(self, session, env) -> tuple[harness.Shell, harness.Window]:
        shell = session.start_shell(binary=self.shell, env=env)
        window = shell.wait_window()
        return shell, window

    def test_starts_and_shows_the_product_page(self):
        with self.session() as session:
            session.start_stand_in()
            env = self.user_environment(session)
            shell, window = self.start(session, env)
            session.wait_for_report(load_of(START_PAGE), "the start page's load report")
            self.assertNotIn("without the engine's sandbox", shell.stderr())
            self.assertEqual("Larkmoor", window.title())
            self.assertTrue(window.viewable())

            # The entry promises the window's class, so that a desktop ties the window to the entry.
            entry = (self.root / f"usr/share/applications/{layout.APPLICATION_ID}.desktop").read_text()
            startup_class = re.search(r"^StartupWMClass=(.*)$", entry, re.MULTILINE)
            self.assertIsNotNone(startup_class, "the desktop entry names no StartupWMClass")
            wm_class = window.wm_class()
            self.assertEqual(startup_class.group(1), wm_class[-1] if wm_class else None, wm_class)

    def test_xdg_open_hands_a_link_to_the_running_shell(self):
        with self.session() as session:
            session.start_stand_in()
            env = self.user_environment(session)
            self.start(session, env)
            session.wait_for_report(load_of(START_PAGE), "the start page's load report")

            # The entry as the package installs it; its Exec finds the shell on PATH.
            entry = f"{layout.APPLICATION_ID}.desktop"
            session.xdg_open("larkmoor://app/installed", entry,
                             (self.root / "usr/share/applications" / entry).read_text(encoding="utf-8"), env)
            session.wait_for_report(load_of("https://localhost/app/installed"), "the linked page's load report")

    def test_sign_in_survives_a_close_and_a_relaunch(self):
        with self.session() as session:
            stand_in = session.start_stand_in()
            env = self.user_environment(session)
            shell, window = self.start(session, env)
            first = session.wait_for_report(start_page_request, "the start page's request")
            self.assertEqual("", first["cookie"], "the first launch of a new user already had a cookie")
            issued = first.get("issued")
            self.assertTrue(issued, first)
            session.wait_for_report(load_of(START_PAGE), "the start page's load report")

            window.close()
            self.assertEqual(0, shell.wait_exit(), "the shell did not end with 0 after its window closed")
            profile = Path(env["XDG_DATA_HOME"]) / layout.APPLICATION_ID
            self.assertEqual(0o700, profile.stat().st_mode & 0o777)
            self.assertEqual(0o700, (Path(env["XDG_CACHE_HOME"]) / layout.APPLICATION_ID).stat().st_mode & 0o777)
            self.assertTrue((profile / "cookies.sqlite").is_file(), sorted(p.name for p in profile.iterdir()))

            self.start(session, env)
            requests = lambda: [r for r in stand_in.reports() if start_page_request(r)]  # noqa: E731
            self.assertTrue(harness.wait_until(lambda: len(requests()) >= 2, harness.REPORT_TIMEOUT),
                            "the relaunched shell did not ask for the start page")
            self.assertIn(f"stand_in_session={issued}", requests()[1]["cookie"])


if __name__ == "__main__":
    harness.main()
