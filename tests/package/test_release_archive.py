#!/usr/bin/env python3
"""The archive kind as a user gets it from the maker's releases (tests/package/release_builds): the 0.1.0 archive
unpacked, then updated by the updater from the update endpoint as scripts/release laid it out for 0.2.0, and
started again, when it says 0.2.0 in its container descriptor. A manifest whose archive was changed after
signing is refused and leaves the installation as it was.

No page of the shell may call the updater, so the updater runs in engine_host, which grants its commands to a
test page (tests/engine/pages/release_update.html), with the installation as its bundle and the shell's identity.
Started by CTest under tests/support/isolated, with --binary releases=DIR and --binary engine_host=PATH.
"""

from __future__ import annotations

import base64
import hashlib
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import harness  # noqa: E402
import release_support as support  # noqa: E402

START_PAGE = "https://localhost/app"
APPLICATION_ID = "com.halvex.larkmoor"


def archive_name(version: str) -> str:
    return f"larkmoor-{version}-{platform.machine()}.tar.gz"


def start_page_load(record: dict) -> bool:
    return record.get("kind") == "load" and record.get("inFrame") is False and record.get("href") == START_PAGE


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


class ArchiveUpdate(harness.ShellTestCase):
    def setUp(self):
        self.releases = harness.binary("releases")
        scratch = tempfile.TemporaryDirectory(prefix="larkmoor-archive-")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        self.publication = support.Publication(self.scratch)
        self.addCleanup(self.publication.close)
        # As a user unpacks it.
        (self.scratch / "unpacked").mkdir()
        subprocess.run(["tar", "-xzf", str(self.releases / "v1/archives" / archive_name("0.1.0")), "-C",
                        str(self.scratch / "unpacked")], check=True)
        self.installation = self.scratch / "unpacked/larkmoor"

    def update(self, expect: str) -> None:
        """engine_host's page checks the endpoint and downloads and installs what it offers; `expect` is what
        the page must see ("installed" or "refused")."""
        settings = {"endpoints": [f"{support.ORIGIN}/updates/{{{{target}}}}/{{{{current_version}}}}"],
                    "pubkey": base64.b64encode((self.releases / "keys/updater.pub").read_bytes()).decode(),
                    "dangerousInsecureTransportProtocol": True}
        env = {**os.environ, "NO_AT_BRIDGE": "1", "LARKMOOR_TEST_UPDATER_SETTINGS": json.dumps(settings),
               "LARKMOOR_TEST_BUNDLE": str(self.installation)}
        run = subprocess.run([str(harness.binary("engine_host")), "--page", f"release_update.html?expect={expect}",
                              "--identifier", APPLICATION_ID], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(0, run.returncode, f"engine_host:\n{run.stdout}\n{run.stderr}")

    def test_the_manifests_offer_the_archive_to_the_archive_kind_only(self):
        # A shell of the Debian kind asks for linux-<arch>-deb, then linux-<arch>: neither is there, so its
        # updater is never offered an archive, and apt alone updates the package.
        for version in ("0.1.0", "0.2.0", "latest"):
            with self.subTest(version):
                manifest = json.loads((self.releases / "v2/updates/linux" / version).read_text())
                self.assertEqual("0.2.0", manifest["version"])
                entry = manifest["platforms"].pop(f"linux-{platform.machine()}-app")
                self.assertEqual({}, manifest["platforms"])
                self.assertEqual(f"{support.ORIGIN}/archives/{archive_name('0.2.0')}", entry["url"])
                self.assertEqual((self.releases / "v2/archives" / f"{archive_name('0.2.0')}.minisig").read_bytes(),
                                 base64.b64decode(entry["signature"]))

    def test_a_tampered_archive_is_refused_and_the_published_one_installed(self):
        before = digest(self.installation / "larkmoor")
        self.assertEqual("0.1.0\n", (self.installation / ".version").read_text())

        tampered = self.scratch / "tampered"
        shutil.copytree(self.releases / "v2", tampered)
        archive = tampered / "archives" / archive_name("0.2.0")
        data = bytearray(archive.read_bytes())
        data[len(data) // 2] ^= 0x01
        archive.write_bytes(bytes(data))
        self.publication.serve(tampered)
        self.update("refused")
        self.assertEqual("0.1.0\n", (self.installation / ".version").read_text())
        self.assertEqual(before, digest(self.installation / "larkmoor"))

        self.publication.serve(self.releases / "v2")
        self.update("installed")
        self.assertEqual("0.2.0\n", (self.installation / ".version").read_text())
        self.assertEqual(APPLICATION_ID + "\n", (self.installation / ".bundle-id").read_text())
        self.assertNotEqual(before, digest(self.installation / "larkmoor"))

        with self.session() as session:
            session.start_stand_in()
            session.start_shell(binary=self.installation / "larkmoor")
            record = session.wait_for_report(start_page_load, "the start page's load report")
            self.assertEqual({"product": "Larkmoor", "version": "0.2.0", "channel": "unsigned"}, record["container"])


if __name__ == "__main__":
    harness.main()
