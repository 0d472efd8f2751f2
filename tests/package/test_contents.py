#!/usr/bin/env python3
"""What scripts/package made: the archive and the Debian package hold exactly the installation layout, Debian's
checkers accept them, and the packaging marker reads "deb" only in the Debian package's copy of the shell.

    test_contents.py --packages DIR --marker-tool PATH --build-shell PATH
"""

from __future__ import annotations

import argparse
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

import package_layout as layout

ARGS: argparse.Namespace


def run(*argv: str, timeout: float = 120) -> subprocess.CompletedProcess:
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, check=False)


def marker_of(binary: Path) -> str:
    out = run(str(ARGS.marker_tool), "read", str(binary))
    if out.returncode != 0:
        raise AssertionError(f"installer_marker read {binary} failed: {out.stderr.strip()}")
    return out.stdout.strip()


def desktop_entry(path: Path) -> dict[str, str]:
    entry = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        key, sep, value = line.partition("=")
        if sep and not line.startswith("#"):
            entry[key] = value
    return entry


class PackageContents(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="larkmoor-package-")
        cls.deb = ARGS.packages / layout.deb_name()
        cls.archive = ARGS.packages / layout.ARCHIVE
        cls.root = Path(cls.scratch.name) / "deb"
        layout.unpack_deb(cls.deb, cls.root)
        cls.unpacked_archive = Path(cls.scratch.name) / "archive"
        cls.unpacked_archive.mkdir()
        subprocess.run(["tar", "-xzf", str(cls.archive), "-C", str(cls.unpacked_archive)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_debian_package_holds_exactly_the_layout(self):
        files = {str(path.relative_to(self.root)) for path in self.root.rglob("*")
                 if path.is_file() or path.is_symlink()}
        self.assertEqual(layout.DEB_FILES, files)
        link = self.root / "usr/bin/larkmoor"
        self.assertEqual("/opt/larkmoor/larkmoor", str(link.readlink()))
        listing = run("dpkg-deb", "--contents", str(self.deb)).stdout
        owners = set(re.findall(r"^\S+\s+(\S+)\s", listing, re.MULTILINE))
        self.assertEqual({"root/root"}, owners)

    def test_the_archive_holds_the_same_installation_directory_as_its_one_folder(self):
        with tarfile.open(self.archive) as archive:
            names = set(archive.getnames())
            owners = {(member.uid, member.gid) for member in archive.getmembers()}
        self.assertEqual({"larkmoor"} | {f"larkmoor/{name}" for name in layout.BUNDLE | layout.BUNDLE_FOLDERS}, names)
        self.assertEqual({(0, 0)}, owners)
        for bundle in (self.unpacked_archive / "larkmoor", self.root / "opt/larkmoor"):
            with self.subTest(bundle=str(bundle)):
                self.assertEqual(f"{layout.APPLICATION_ID}\n", (bundle / ".bundle-id").read_text(encoding="utf-8"))
                self.assertEqual(f"{layout.VERSION}\n", (bundle / ".version").read_text(encoding="utf-8"))
                self.assertTrue((bundle / "larkmoor").stat().st_mode & 0o111, "the shell is not executable")
                # The catalog beside the shell is the Spanish one, compiled.
                texts = run("msgunfmt", str(bundle / "locale/es/LC_MESSAGES/larkmoor.mo")).stdout
                self.assertIn('msgid "Allow"\nmsgstr "Permitir"', texts)

    def test_control_fields_and_computed_dependencies(self):
        fields = dict(re.findall(r"^(\S+): (.*)$", run("dpkg-deb", "--field", str(self.deb)).stdout, re.MULTILINE))
        self.assertEqual(("larkmoor", layout.VERSION), (fields.get("Package"), fields.get("Version")))
        depends = fields.get("Depends", "")
        # Computed from the binary's libraries: the engine and the toolkit, with versions from their symbols. Debian 13
        # renamed the libraries that its 64-bit time_t transition rebuilt ("libgtk-3-0t64").
        # The updater's libraries, which it opens when it first runs rather than linking them, are named too.
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libayatana-appindicator3-1", "libc6", "libcurl4",
                        "libarchive13", "libsodium23"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)}(t64)?( |,|$)", depends)
        # The updater asks for administrator rights through pkexec; without it updates fail, the shell still runs.
        # The engine sandboxes its web processes with bubblewrap and xdg-dbus-proxy; without them pages run
        # unsandboxed. The spell checker takes the dictionaries of the languages the shell speaks, English and
        # Spanish; with neither installed it checks in whichever language is.
        self.assertEqual("pkexec, bubblewrap, xdg-dbus-proxy, hunspell-en-us, hunspell-es", fields.get("Recommends"))

    def test_only_the_debian_package_marks_its_shell_as_a_deb(self):
        self.assertEqual("deb", marker_of(self.root / "opt/larkmoor/larkmoor"))
        self.assertEqual("app", marker_of(self.unpacked_archive / "larkmoor/larkmoor"))
        self.assertEqual("app", marker_of(ARGS.build_shell))

    def test_the_desktop_entry_and_metainfo_validate(self):
        entry_path = self.root / f"usr/share/applications/{layout.APPLICATION_ID}.desktop"
        out = run("desktop-file-validate", str(entry_path))
        # It exits 0 after mere hints too; those are worth fixing, so any output fails.
        self.assertEqual((0, ""), (out.returncode, (out.stdout + out.stderr).strip()))
        entry = desktop_entry(entry_path)
        self.assertEqual("larkmoor %U", entry.get("Exec"))
        self.assertEqual(layout.APPLICATION_ID, entry.get("Icon"))
        self.assertIn("x-scheme-handler/larkmoor", entry.get("MimeType", "").split(";"))

        metainfo = self.root / f"usr/share/metainfo/{layout.APPLICATION_ID}.metainfo.xml"
        out = run("appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo))
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        text = metainfo.read_text(encoding="utf-8")
        self.assertIn(f'<launchable type="desktop-id">{layout.APPLICATION_ID}.desktop</launchable>', text)
        self.assertIn(f'<release version="{layout.VERSION}"', text)

    def test_the_apparmor_profile_parses(self):
        # AppArmor 4 (Debian 13, Ubuntu 24.04) knows the profile's abi and its userns rule; Debian 12's 3.0 knows
        # neither, and a system without AppArmor has no parser at all.
        parser = shutil.which("apparmor_parser") or next(
            (p for p in ("/sbin/apparmor_parser", "/usr/sbin/apparmor_parser") if Path(p).exists()), None)
        if parser is None or not Path("/etc/apparmor.d/abi/4.0").exists():
            self.skipTest("no AppArmor 4 parser here")
        profile = self.root / "etc/apparmor.d/larkmoor"
        self.assertIn("profile larkmoor /opt/larkmoor/larkmoor", profile.read_text(encoding="utf-8"))
        out = run(parser, "--skip-kernel-load", "--skip-cache", "--quiet", str(profile))
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)

    def test_lintian_finds_no_errors_or_warnings(self):
        out = run("lintian", "--fail-on", "error,warning", str(self.deb), timeout=300)
        problems = [line for line in out.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual([], problems, out.stdout + out.stderr)
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)


def main() -> None:
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--packages", required=True, type=Path)
    parser.add_argument("--marker-tool", required=True, type=Path)
    parser.add_argument("--build-shell", required=True, type=Path)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
