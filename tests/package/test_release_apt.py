#!/usr/bin/env python3
"""The Debian package as a user gets it from the maker's apt repository (tests/package/release_builds): 0.1.0
installed with apt-get from the published repository, then 0.2.0 published, and apt-get update and upgrade
bring it through the source the package installed itself; the installed shell, started against the stand-in,
says 0.2.0 in its container descriptor. A source the user disabled stays disabled across that upgrade. A
repository signed with another key, or whose InRelease was changed after signing, is refused and nothing is
installed.

Started by CTest under tests/support/isolated, with --binary releases=DIR naming release_builds' folder.
"""

from __future__ import annotations

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import harness  # noqa: E402
import release_support as support  # noqa: E402

START_PAGE = "https://localhost/app"


def start_page_load(record: dict) -> bool:
    return record.get("kind") == "load" and record.get("inFrame") is False and record.get("href") == START_PAGE


class AptRepository(harness.ShellTestCase):
    def setUp(self):
        self.releases = harness.binary("releases")
        scratch = tempfile.TemporaryDirectory(prefix="larkmoor-apt-")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        self.publication = support.Publication(self.scratch)
        self.addCleanup(self.publication.close)
        self.system = support.DebianSystem(self.scratch / "root")
        self.keyring = self.releases / "v1/apt/larkmoor-archive-keyring.pgp"

    def apt_get(self, *args: str) -> subprocess.CompletedProcess:
        done = self.system.apt_get(*args)
        self.assertEqual(0, done.returncode, f"apt-get {' '.join(args)}:\n{done.stdout}\n{done.stderr}")
        return done

    def install_first_release(self) -> None:
        """0.1.0 from the repository, found through a source the user added by hand."""
        self.publication.serve(self.releases / "v1")
        self.system.add_source("by-hand", support.repository_source(self.keyring))
        self.apt_get("update")
        self.apt_get("install", "larkmoor")
        self.assertEqual("0.1.0", self.system.installed_version())

    def test_upgrade_through_the_packages_own_source(self):
        self.install_first_release()
        root = self.system.root
        # The package brought the repository's key and its source.
        self.assertEqual(self.keyring.read_bytes(), (root / support.KEYRING).read_bytes())
        installed_source = (root / support.SOURCES).read_text()
        self.assertIn(f"URIs: {support.ORIGIN}/apt\n", installed_source)
        self.assertIn(f"Signed-By: /{support.KEYRING}\n", installed_source)
        self.assertIn(f"/{support.SOURCES}", self.system.conffiles())

        # From here on only the package's own source, its keyring read inside this system (apt here runs
        # without a chroot, so the absolute path would name the machine's).
        self.system.remove_source("by-hand")
        (root / support.SOURCES).write_text(
            installed_source.replace(f"Signed-By: /{support.KEYRING}", f"Signed-By: {root / support.KEYRING}"))
        self.publication.serve(self.releases / "v2")
        self.apt_get("update")
        self.apt_get("upgrade")
        self.assertEqual("0.2.0", self.system.installed_version())

        with self.session() as session:
            session.start_stand_in()
            runtime = tempfile.mkdtemp(prefix="larkmoor-apt-")
            self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
            session.start_shell(binary=root / "opt/larkmoor/larkmoor", env={"XDG_RUNTIME_DIR": runtime})
            record = session.wait_for_report(start_page_load, "the start page's load report")
            self.assertEqual({"product": "Larkmoor", "version": "0.2.0", "channel": "unsigned"}, record["container"])

    def test_a_disabled_source_stays_disabled(self):
        self.install_first_release()
        source = self.system.root / support.SOURCES
        disabled = source.read_text() + "Enabled: no\n"
        source.write_text(disabled)
        self.publication.serve(self.releases / "v2")
        self.apt_get("update")
        self.apt_get("upgrade")
        self.assertEqual("0.2.0", self.system.installed_version())
        self.assertEqual(disabled, source.read_text(), "the upgrade put the disabled source back")

    def test_a_repository_apt_cannot_trust_is_refused(self):
        other_home = self.scratch / "gnupg"
        other_home.mkdir(mode=0o700)
        gpg = ["gpg", "--homedir", str(other_home), "--batch", "--quiet"]
        subprocess.run([*gpg, "--import", str(self.releases / "keys/other.sec")], check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["gpgconf", "--homedir", str(other_home), "--kill", "all"])

        def signed_by_another_key(dists: Path) -> None:
            subprocess.run([*gpg, "--yes", "--clearsign", "--output", str(dists / "InRelease"),
                            str(dists / "Release")], check=True, capture_output=True)

        def changed_after_signing(dists: Path) -> None:
            # A mirror that swaps the index for another: the signed text names other hashes than its signature.
            text = (dists / "InRelease").read_text()
            line = next(line for line in text.splitlines() if "main/binary-" in line)
            digest = line.split()[0]
            changed = digest[:-1] + ("0" if digest[-1] != "0" else "1")
            (dists / "InRelease").write_text(text.replace(line, line.replace(digest, changed), 1))

        for name, spoil in (("signed by another key", signed_by_another_key),
                            ("InRelease changed after signing", changed_after_signing)):
            with self.subTest(name):
                published = self.scratch / name.replace(" ", "-")
                shutil.copytree(self.releases / "v1", published)
                spoil(published / "apt/dists/stable")
                self.publication.serve(published)
                system = support.DebianSystem(self.scratch / f"root-{published.name}")
                system.add_source("by-hand", support.repository_source(self.keyring))
                update = system.apt_get("update")
                self.assertNotEqual(0, update.returncode, update.stdout)
                self.assertRegex(update.stdout + update.stderr,
                                 r"NO_PUBKEY|BADSIG|not signed|signatures were invalid|Hash Sum mismatch")
                install = system.apt_get("install", "larkmoor")
                self.assertNotEqual(0, install.returncode, install.stdout)
                self.assertIsNone(system.installed_version())
                self.assertFalse((system.root / "opt/larkmoor").exists())


if __name__ == "__main__":
    harness.main()
