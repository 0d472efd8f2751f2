"""What the release tests share: the published folders of tests/package/release_builds served on loopback, and
a Debian system of the test's own that apt installs packages into.

The system is a folder, not a chroot: apt-get reads a configuration of the folder's own (APT_CONFIG: its own
sources, lists, caches and keyrings, none of the machine's hooks), and dpkg installs into it with --instdir and
--admindir, running the maintainer scripts without a chroot (they see DPKG_ROOT). Its package database starts as
a copy of the machine's, which is the system the test build was made on: the package's dependencies (the
engine, GTK) count as installed, and the installed shell runs on the machine's libraries as it would on a user's
system. That takes a second, where a Debian root made by debootstrap takes minutes per run.
"""

from __future__ import annotations

import functools
import http.server
import os
import subprocess
import threading
from pathlib import Path

# The origin release_builds published for; the tests run in a network namespace of their own
# (tests/support/isolated), where the port is theirs.
PORT = 8780
ORIGIN = f"http://127.0.0.1:{PORT}"
KEYRING = "usr/share/keyrings/larkmoor-archive-keyring.pgp"
SOURCES = "etc/apt/sources.list.d/larkmoor.sources"


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class Publication:
    """Serves one published folder at ORIGIN; `serve` switches to another (a newer release) in place."""

    def __init__(self, scratch: Path) -> None:
        self.link = scratch / "served"
        handler = functools.partial(_QuietHandler, directory=str(self.link))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def serve(self, folder: Path) -> None:
        fresh = self.link.with_name("served.new")
        fresh.unlink(missing_ok=True)
        fresh.symlink_to(folder.resolve())
        os.replace(fresh, self.link)

    def close(self) -> None:
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class DebianSystem:
    """An empty system under `root` whose package database knows the machine's packages."""

    def __init__(self, root: Path) -> None:
        self.root = root
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers",
                       "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "etc/apt/sources.list.d",
                       "etc/apt/apt.conf.d", "etc/apt/preferences.d", "etc/apt/trusted.gpg.d", "var/log/apt"):
            (root / folder).mkdir(parents=True, exist_ok=True)
        status = Path("/var/lib/dpkg/status").read_bytes()
        (root / "var/lib/dpkg/status").write_bytes(status)
        (root / "var/lib/dpkg/available").touch()
        # None of the machine's packages has a file here: empty file lists say so (without them dpkg warns
        # about each one).
        names = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package}\\n"], capture_output=True,
                               text=True, check=True).stdout.split()
        for name in names:
            (root / f"var/lib/dpkg/info/{name}.list").touch()
        self.config = root / "apt.conf"
        self.config.write_text(f'''Dir "{root}/";
Dir::State::status "{root}/var/lib/dpkg/status";
Dir::Etc::main "{root}/etc/apt/apt.conf";
Dir::Etc::parts "{root}/etc/apt/apt.conf.d";
APT::Sandbox::User "root";
APT::Install-Recommends "false";
Acquire::Languages "none";
DPkg::Use-Pty "false";
DPkg::Options {{ "--instdir={root}"; "--admindir={root}/var/lib/dpkg"; "--force-script-chrootless";
                 "--log={root}/var/log/dpkg.log"; }};
''')

    def apt_get(self, *args: str) -> subprocess.CompletedProcess:
        env = {**os.environ, "APT_CONFIG": str(self.config), "DEBIAN_FRONTEND": "noninteractive", "LC_ALL": "C"}
        return subprocess.run(["apt-get", "-q", "-y", *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def add_source(self, name: str, text: str) -> None:
        (self.root / "etc/apt/sources.list.d" / f"{name}.sources").write_text(text)

    def remove_source(self, name: str) -> None:
        (self.root / "etc/apt/sources.list.d" / f"{name}.sources").unlink()

    def installed_version(self, package: str = "larkmoor") -> str | None:
        shown = subprocess.run(["dpkg-query", f"--admindir={self.root}/var/lib/dpkg", "-W", "-f",
                                "${db:Status-Status} ${Version}", package], capture_output=True, text=True)
        if shown.returncode != 0:
            return None
        status, _, version = shown.stdout.partition(" ")
        return version if status == "installed" else None

    def conffiles(self, package: str = "larkmoor") -> list[str]:
        shown = subprocess.run(["dpkg-query", f"--admindir={self.root}/var/lib/dpkg", "-W", "-f", "${Conffiles}",
                                package], capture_output=True, text=True, check=True)
        return [line.split()[0] for line in shown.stdout.splitlines() if line.strip()]


def repository_source(keyring: Path) -> str:
    """A source for the served repository, as a user would add it by hand, with the keyring it is signed by."""
    return f"Types: deb\nURIs: {ORIGIN}/apt\nSuites: stable\nComponents: main\nSigned-By: {keyring}\n"
