#!/usr/bin/env python3
"""What scripts/release publishes and what it refuses to. The 0.2.0 package names the repository as its
source, with its keyring, as conffile and file, says 0.2.0 wherever a version appears, and lintian finds no
error or warning in it. Refused, each refusal said by name and with nothing written: each refusal said by name and with nothing written: a key file the
repository would hold, a signing key other than the one the package or the published repository trusts, an
updater key other than the build's, a file published before with other content, a version older than one
published. Publishing the same release again changes nothing.

    test_release_outputs.py --source DIR --build DIR --releases DIR

--build is release_builds' build directory (at 0.2.0), --releases its folder.
"""

from __future__ import annotations

import argparse
import base64
import gzip
import hashlib
import re
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS: argparse.Namespace


def tree_digest(folder: Path) -> dict[str, str]:
    return {str(path.relative_to(folder)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in sorted(folder.rglob("*")) if path.is_file()}


class PublishedPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = next((ARGS.releases / "v2/apt/pool/main/l/larkmoor").glob("larkmoor_0.2.0_*.deb"))
        scratch = tempfile.TemporaryDirectory(prefix="larkmoor-published-")
        cls.addClassCleanup(scratch.cleanup)
        cls.root = Path(scratch.name)
        subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.root)], check=True)
        cls.control = Path(scratch.name + ".control")
        subprocess.run(["dpkg-deb", "-e", str(cls.deb), str(cls.control)], check=True)
        cls.addClassCleanup(shutil.rmtree, cls.control, ignore_errors=True)

    def test_it_names_the_repository_with_its_keyring(self):
        self.assertEqual((ARGS.releases / "keys/keyring.pgp").read_bytes(),
                         (self.root / "usr/share/keyrings/larkmoor-archive-keyring.pgp").read_bytes())
        source = (self.root / "etc/apt/sources.list.d/larkmoor.sources").read_text()
        fields = dict(line.split(": ", 1) for line in source.splitlines() if line and not line.startswith("#"))
        self.assertEqual({"Types": "deb", "URIs": "http://127.0.0.1:8780/apt", "Suites": "stable",
                          "Components": "main", "Signed-By": "/usr/share/keyrings/larkmoor-archive-keyring.pgp"},
                         fields)
        self.assertEqual(["/etc/apparmor.d/larkmoor", "/etc/apt/sources.list.d/larkmoor.sources"],
                         (self.control / "conffiles").read_text().split())

    def test_it_says_its_version_everywhere(self):
        self.assertIn("\nVersion: 0.2.0\n", (self.control / "control").read_text())
        self.assertEqual("0.2.0\n", (self.root / "opt/larkmoor/.version").read_text())
        changelog = gzip.decompress((self.root / "usr/share/doc/larkmoor/changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith("larkmoor (0.2.0) stable;"), changelog[:80])
        self.assertIn("larkmoor (0.1.0) stable;", changelog, "the history is gone")
        metainfo = (self.root / "usr/share/metainfo/com.halvex.larkmoor.metainfo.xml").read_text()
        self.assertEqual(["0.2.0", "0.1.0"], re.findall(r'<release version="([^"]+)"', metainfo))
        manual = gzip.decompress((self.root / "usr/share/man/man1/larkmoor.1.gz").read_bytes()).decode()
        self.assertIn('"Larkmoor 0.2.0"', manual.splitlines()[0])

    def test_lintian_finds_no_errors_or_warnings(self):
        out = subprocess.run(["lintian", "--fail-on", "error,warning", str(self.deb)], capture_output=True, text=True,
                             timeout=300)
        problems = [line for line in out.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual([], problems, out.stdout + out.stderr)
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)


class ReleaseRefusals(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="larkmoor-refusals-")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        self.keys = ARGS.releases / "keys"
        self.env = {**os.environ, "LARKMOOR_MINISIGN_SECRET_KEY": str(self.keys / "updater.sec"),
                    "LARKMOOR_APT_SECRET_KEY": str(self.keys / "apt.sec"),
                    "LARKMOOR_DOWNLOAD_URL": "http://127.0.0.1:8780/"}

    def published(self, name: str) -> Path:
        """A copy of what is published after 0.2.0."""
        folder = self.scratch / name
        shutil.copytree(ARGS.releases / "v2", folder)
        return folder

    def release(self, out: Path, build: Path | None = None, **env: str) -> subprocess.CompletedProcess:
        return subprocess.run([str(ARGS.source / "scripts/release"), str(build or ARGS.build), str(out)],
                              env={**self.env, **env}, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=300)

    def test_each_refusal_says_why_and_writes_nothing(self):
        def other_repository_key(out: Path) -> None:
            shutil.copy(self.keys / "other.pgp", out / "apt/larkmoor-archive-keyring.pgp")

        def changed_signature(out: Path) -> None:
            signature = next((out / "archives").glob("larkmoor-0.2.0-*.tar.gz.minisig"))
            signature.write_text(signature.read_text().replace("trusted comment: ", "trusted comment: x"))

        def newer_published(out: Path) -> None:
            shutil.copy(out / "updates/linux/0.2.0", out / "updates/linux/0.3.0")

        cases = [
            ("a key the repository holds", None, {"LARKMOOR_MINISIGN_SECRET_KEY": str(ARGS.source / "README.md")},
             "LARKMOOR_MINISIGN_SECRET_KEY lies in the repository's tree"),
            ("a repository key the package does not trust", None,
             {"LARKMOOR_APT_SECRET_KEY": str(self.keys / "other.sec")}, "LARKMOOR_APT_KEYRING is not the public key of the signing key"),
            ("a published repository of another key", other_repository_key, {}, "is signed with another key"),
            ("a published file with other content", changed_signature, {}, "exists already with other content"),
            ("a version older than one published", newer_published, {}, "0.3.0 is published already"),
        ]
        for name, spoil, env, said in cases:
            with self.subTest(name):
                if name == "a key the repository holds" and not (ARGS.source / ".git").exists():
                    continue  # an exported tree has no git to commit a key with
                out = self.published(name.replace(" ", "-"))
                if spoil:
                    spoil(out)
                before = tree_digest(out)
                done = self.release(out, **env)
                self.assertNotEqual(0, done.returncode, done.stdout)
                self.assertIn(said, done.stderr)
                self.assertEqual(before, tree_digest(out), "a refused release wrote something")

    def test_an_updater_key_that_is_not_the_builds_is_refused_before_anything_is_built(self):
        # A build's settings only: the refusal comes before the build is packaged.
        build = self.scratch / "build"
        build.mkdir()
        pubkey = base64.b64encode((self.keys / "updater.pub").read_bytes()).decode()
        (build / "CMakeCache.txt").write_text(
            f"LARKMOOR_VERSION:STRING=0.3.0\nLARKMOOR_PROFILE:STRING=local\nLARKMOOR_UPDATER_PUBKEY:STRING={pubkey}\n"
            f"LARKMOOR_APT_KEYRING:FILEPATH={self.keys / 'keyring.pgp'}\n"
            "LARKMOOR_APT_REPOSITORY:STRING=http://127.0.0.1:8780/apt\n")
        other = self.scratch / "other-updater"
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", f"{other}.pub", "-s", f"{other}.sec"], check=True,
                       capture_output=True)
        refused = "LARKMOOR_MINISIGN_SECRET_KEY is not the pair of the build's LARKMOOR_UPDATER_PUBKEY"
        out = self.published("other-updater-key")
        before = tree_digest(out)
        done = self.release(out, build=build, LARKMOOR_MINISIGN_SECRET_KEY=f"{other}.sec")
        self.assertNotEqual(0, done.returncode, done.stdout)
        self.assertIn(refused, done.stderr)
        self.assertNotIn("package:", done.stdout + done.stderr, "the build was packaged before the refusal")
        self.assertEqual(before, tree_digest(out))
        # The build's own pair gets past the check (and then fails: this build directory holds no build).
        done = self.release(out, build=build)
        self.assertNotEqual(0, done.returncode, done.stdout)
        self.assertNotIn(refused, done.stderr)
        self.assertEqual(before, tree_digest(out))

    def test_publishing_a_release_again_changes_no_published_file(self):
        out = self.published("again")
        before = tree_digest(out)
        done = self.release(out)
        self.assertEqual(0, done.returncode, done.stderr)
        after = tree_digest(out)
        # The repository's indices are made and signed again (Release carries the day); the rest stays.
        changed = {name for name in before if before[name] != after.get(name)}
        self.assertEqual(set(before), set(after))
        self.assertLessEqual(changed, {"apt/dists/stable/Release", "apt/dists/stable/InRelease"})


def main() -> None:
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--releases", required=True, type=Path)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
